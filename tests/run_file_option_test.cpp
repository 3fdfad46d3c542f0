// --ghost FILE and --replay FILE (also with '='): the file is taken from
// the argument after the option whatever it looks like, never read as a
// window size or an option, and an option without a file is answered
// before the game starts.
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CommandLineArguments.h"
#include "app/CommandLine.h"

namespace {

using cmdline::Arguments;
using ::testing::HasSubstr;

TEST(RunFileOptions, TheFileIsTakenAndNeverASizeOrAnOption) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* ghost;               // null: none
        const char* replay;              // null: none
        std::vector<std::string> sizes;  // what the size is read from; one alone is none
    };
    const Case cases[] = {
        {{"--ghost", "friend.qreplay"}, -1, "friend.qreplay", nullptr, {}},
        {{"--ghost=friend.qreplay", "800", "600"}, -1, "friend.qreplay", nullptr, {"800", "600"}},
        {{"--replay", "best.qreplay", "800", "600"}, -1, nullptr, "best.qreplay", {"800", "600"}},
        {{"800", "600", "--replay=r", "--ghost", "g"}, -1, "g", "r", {"800", "600"}},
        // A file named like a size or an option is still the file.
        {{"--ghost", "800", "640", "480"}, -1, "800", nullptr, {"640", "480"}},
        {{"--ghost", "--help"}, -1, "--help", nullptr, {}},
        // A number left over after the option's file is no size alone.
        {{"--ghost", "--ghost", "x"}, 2, nullptr, nullptr, {}},
        {{"--ghost", "800", "600"}, 2, nullptr, nullptr, {}},
        {{"--ghost", "a", "--ghost=b", "--replay", "c", "--replay", "d"}, -1, "b", "d", {}},  // the last one counts
        {{"--ghost"}, 2, nullptr, nullptr, {}},
        {{"--replay="}, 2, nullptr, nullptr, {}},
        {{"--ghost", ""}, 2, nullptr, nullptr, {}},
        {{"--ghostly=x"}, 2, nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        Arguments a(c.args);
        std::string name;
        for (const std::string& s : c.args) name += s + " ";
        SCOPED_TRACE(name);
        std::ostringstream out, err;
        const LaunchOptions options = a.read(out, err);
        EXPECT_EQ(options.exitCode, c.code);
        EXPECT_EQ(out.str(), "");
        if (c.code == 2) {
            EXPECT_THAT(err.str(), HasSubstr("quillmere: "));
            continue;
        }
        ASSERT_EQ(options.exitCode, -1);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(options.ghostFile ? std::string(options.ghostFile) : "(none)", c.ghost ? c.ghost : "(none)");
        EXPECT_EQ(options.replayFile ? std::string(options.replayFile) : "(none)", c.replay ? c.replay : "(none)");
        ASSERT_EQ(options.sizeGiven, c.sizes.size() == 2);
        if (options.sizeGiven) {
            EXPECT_TRUE(options.widthRead && options.heightRead);
            EXPECT_EQ(std::to_string(options.width), c.sizes[0]);
            EXPECT_EQ(std::to_string(options.height), c.sizes[1]);
        }
    }
}

// `quillmere --ghost 800 600` meant a size and forgot the file: the line
// says what became of the 800.
TEST(RunFileOptions, ANumberLeftAloneAfterTheFileSaysWhatTheOptionTook) {
    std::ostringstream out, err;
    EXPECT_EQ(Arguments({"--ghost", "800", "600"}).read(out, err).exitCode, 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("quillmere: '600' alone is no window size: give a width and a height (--ghost took "
                              "'800' as its value)\nUsage: quillmere",
                              0),
              0u)
        << err.str();
}

TEST(RunFileOptions, TheUsageNamesThem) {
    EXPECT_THAT(usageText(), HasSubstr("--ghost FILE"));
    EXPECT_THAT(usageText(), HasSubstr("--replay FILE"));
}

}  // namespace
