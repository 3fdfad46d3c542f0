// Names as the console shows them (shownName, core/Console): whatever a
// file's name or a file's words hold, a line stays one line and nothing in
// it reaches the terminal as a control sequence; every other character,
// UTF-8 included, is shown as it is.
#include <string>

#include <gtest/gtest.h>

#include "core/Console.h"

namespace {

TEST(ShownName, ControlCharactersAreEscapedAndTheRestIsLeftAlone) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"/home/p/.local/share/quillmere/records.txt", "/home/p/.local/share/quillmere/records.txt"},
        {"with spaces and 'quotes' \\ too", "with spaces and 'quotes' \\ too"},
        {"two\nlines", "two\\nlines"},
        {"cr\r tab\t", "cr\\r tab\\t"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"bell\a del\x7f", "bell\\x07 del\\x7f"},
        // UTF-8 is shown as it is: accents, other scripts, emoji.
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8f\x81",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8f\x81"},
        // The C1 controls (U+0080 to U+009F; U+009B is a terminal's CSI).
        {"c1\xc2\x9b"
         "2J",
         "c1\\xc2\\x9b2J"},
        {"nbsp\xc2\xa0ok", "nbsp\xc2\xa0ok"},
        // Bytes that are not UTF-8: a raw CSI, a lone continuation, a cut
        // sequence, an over-long slash, a surrogate.
        {"raw\x9b"
         "2J",
         "raw\\x9b2J"},
        {"lone\x80", "lone\\x80"},
        {"cut\xe6\x97", "cut\\xe6\\x97"},
        {"over\xc0\xaf", "over\\xc0\\xaf"},
        {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(shownName(c.name), c.shown) << c.shown;
}

TEST(ShownName, EveryByteOnItsOwnGivesOnePrintableLine) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = shownName(std::string("a") + static_cast<char>(byte) + "b");
        for (char c : shown) {
            const auto u = static_cast<unsigned char>(c);
            EXPECT_TRUE(u >= 0x20 && u != 0x7f && u < 0x80) << "byte " << byte << " shown as " << shown;
        }
    }
}

}  // namespace
