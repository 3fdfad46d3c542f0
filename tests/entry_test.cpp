// The entry point: command-line sizes, the GL error lines, and the real
// binary opening its window and ending on Escape or a close request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "GameProcess.h"
#include "app/Loop.h"

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct SizeCase {
    const char* text;
    bool ok;
    int value;
};

TEST(CommandLine, SizeArgumentsReadLikeStreamExtraction) {
    const SizeCase cases[] = {
        {"800", true, 800},
        {"800x600", true, 800},  // stops at the first character that cannot continue
        {"  640", true, 640},    // leading white space skipped
        {"-5", true, -5},
        {"+12", true, 12},
        {"0", true, 0},
        {"2147483647", true, INT_MAX},
        {"abc", false, 0},
        {"", false, 0},
        {"x800", false, 0},
        {"99999999999", false, 0},  // does not fit an int
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
    };
    for (const SizeCase& c : cases) {
        int value = 12345;
        EXPECT_EQ(parseSizeArgument(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << "\" must leave the size alone on failure";
    }
}

TEST(GlErrors, EachCodeHasItsLine) {
    const std::pair<GLenum, const char*> table[] = {
        {0x0500, "GL: enum argument out of range.\n"},
        {0x0501, "GL: Numeric argument out of range.\n"},
        {0x0502, "GL: Operation illegal in current state.\n"},
        {0x0505, "GL: Not enough memory left to execute command.\n"},
        {0x0506, "GL: Framebuffer object is not complete.\n"},
        {0x0503, "GL: Unknown error.\n"},
        {0x0504, "GL: Unknown error.\n"},
        {0x1234, "GL: Unknown error.\n"},
    };
    for (const auto& [code, line] : table) {
        ::testing::internal::CaptureStderr();
        reportGlError(code);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line) << std::hex << code;
    }
    ::testing::internal::CaptureStderr();
    reportGlError(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

// Fatal argument errors end the process at once when nobody can press a key.
TEST(Binary, BadSizesFailWithTheirMessage) {
    const BadArgs cases[] = {
        {{"abc", "600"}, "ERROR: Could not parse first command line argument\n"},
        {{"abc", "def"}, "ERROR: Could not parse first command line argument\n"},  // second never read
        {{"800", "abc"}, "ERROR: Could not parse second command line argument\n"},
        {{"99999999999", "600"}, "ERROR: Could not parse first command line argument\n"},
        {{"800", "99999999999"}, "ERROR: Could not parse second command line argument\n"},
        // Sizes that parse but that no window can have.
        {{"-5", "600"}, "ERROR: Could not create window\n"},
        {{"0", "0"}, "ERROR: Could not create window\n"},
        {{"16385", "100"}, "ERROR: Could not create window\n"},
        {{"2147483647", "2147483647"}, "ERROR: Could not create window\n"},
    };
    for (const BadArgs& c : cases) {
        GameProcess game(QUILLMERE_EXE, c.args, QUILLMERE_BINARY_DIR);
        EXPECT_EQ(game.waitExit(20000), 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(game.err, c.message);
        EXPECT_THAT(game.out, HasSubstr(std::string("you are executing '") + QUILLMERE_EXE + "'\n"));
        EXPECT_THAT(game.out, Not(HasSubstr("Press any key")));
        EXPECT_THAT(game.out, Not(HasSubstr("new debug drawser object")));
    }
}

TEST(Binary, OpensTheWindowAndEndsOnEscape) {
    GameProcess game(QUILLMERE_EXE, {"320", "240", "extra", "ignored"}, QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
    EXPECT_TRUE(game.waitForOutput("320 240\n", 5000));
    EXPECT_THAT(game.out, HasSubstr("you are executing '"));
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Still running after a while: the loop keeps presenting.
    game.pump(1000);
    EXPECT_FALSE(game.exited) << game.err;
    // A short tap, even one that begins and ends within a frame.
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(20000), 0) << game.err;
}

TEST(Binary, DefaultSizeWithoutArgumentsAndEndsOnCloseRequest) {
    GameProcess game(QUILLMERE_EXE, {"640"}, QUILLMERE_BINARY_DIR);  // one argument: defaults
    ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    game.pump(500);
    EXPECT_THAT(game.out, Not(HasSubstr("you are executing")));
    game.requestClose();
    EXPECT_EQ(game.waitExit(20000), 0) << game.err;
}

}  // namespace
