// The player's settings file: what the text means (a table of files that
// read and of files that do not), the folder the environment names, a file
// that cannot be read set aside byte for byte with one line while the game
// starts with the defaults, odd entries in its place, and writing it only
// when something changed; then the start's choices from the command line
// and the file together, as the game's start makes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLineArguments.h"
#include "OddEntries.h"
#include "app/LaunchSettings.h"
#include "core/Settings.h"

using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

settings::Values values(bool soundOn, bool fullscreen, int width, int height, bool helpShown) {
    settings::Values v;
    v.soundOn = soundOn;
    v.fullscreen = fullscreen;
    v.width = width;
    v.height = height;
    v.helpShown = helpShown;
    return v;
}

struct ReadCase {
    const char* text;
    settings::Values expected;
};

TEST(SettingsText, ReadsWhatThePlayerSetAndSkipsCommentsAndLaterKeys) {
    const ReadCase cases[] = {
        {"", settings::Values()},
        {"sound = off\nfullscreen = on\nwindow = 800 600\nhelp = on\n", values(false, true, 800, 600, true)},
        {"  # a comment\n\nsound=off\r\n\twindow =  1 16384  \n", values(false, false, 1, 16384, false)},
        // A later version's key (the ghost, the render scale) is skipped.
        {"ghost = on\nscale = 0.5\nfullscreen = on\n", values(true, true, 0, 0, false)},
        // The last of a repeated key wins.
        {"sound = off\nsound = on\n", values(true, false, 0, 0, false)},
    };
    for (const ReadCase& c : cases) {
        settings::Values read = values(false, true, 5, 5, true);
        std::string why;
        ASSERT_TRUE(settings::parse(c.text, read, why)) << c.text << ": " << why;
        EXPECT_EQ(read, c.expected) << c.text;
    }
}

TEST(SettingsText, AFileThatIsNotSettingsIsRefusedWithTheLine) {
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n";
    const char* const garbage[] = {
        "sound off\n",            // no '='
        "sound = maybe\n",        // not on or off
        "fullscreen = ON\n",      // words are lower case
        "window = 800\n",         // one number
        "window = 800 600 32\n",  // three
        "window = 0 600\n",       // not a size
        "window = 800 16385\n",   // over the limit
        "window = -800 600\n",    // negative
        "= on\n",                 // no key
        "Sound = off\n",          // not a key this game writes
        "two words = on\n",
        "\x7f"
        "ELF\x02 fullscreen = on\n",       // a binary's bytes before an '='
        "help = on\nrandom bytes here\n",  // a good line, then not
        png,                               // not text at all
    };
    for (const char* text : garbage) {
        // The picture's bytes go on past its first zero byte.
        const std::string bytes(text, text == png ? sizeof png - 1 : std::strlen(text));
        settings::Values read;
        std::string why;
        EXPECT_FALSE(settings::parse(bytes, read, why)) << text;
        EXPECT_FALSE(why.empty()) << text;
        EXPECT_EQ(read, settings::Values()) << "a refused file changed the values: " << text;
    }
    std::string why;
    settings::Values read;
    settings::parse("# ok\nsound = off\nnonsense\n", read, why);
    EXPECT_EQ(why, "line 3 is not a setting");
}

TEST(SettingsText, WhatIsWrittenReadsBackTheSame) {
    for (const settings::Values& v : {settings::Values(), values(false, true, 640, 360, true),
                                      values(true, false, 0, 0, true), values(false, false, 16384, 1, false)}) {
        settings::Values read = values(true, true, 9, 9, false);
        std::string why;
        ASSERT_TRUE(settings::parse(settings::format(v), read, why)) << settings::format(v);
        EXPECT_EQ(read, v) << settings::format(v);
    }
}

TEST(SettingsText, TheFolderFollowsTheXdgRules) {
    EXPECT_EQ(settings::folderFor("/x/config", "/home/p"), "/x/config/quillmere");
    EXPECT_EQ(settings::folderFor("relative/config", "/home/p"), "/home/p/.config/quillmere");
    EXPECT_EQ(settings::folderFor("", "/home/p"), "/home/p/.config/quillmere");
    EXPECT_EQ(settings::folderFor(nullptr, "/home/p"), "/home/p/.config/quillmere");
    EXPECT_EQ(settings::folderFor(nullptr, ""), "");
    EXPECT_EQ(settings::folderFor(nullptr, nullptr), "");
}

class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmere-settings-XXXXXX").string();
        root = fs::canonical(mkdtemp(pattern.data()));
        folder = root / "config/quillmere";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string text(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    fs::path root, folder;
    std::ostringstream log;
};

TEST_F(SettingsFolder, NoFileGivesTheDefaultsSilentlyAndASaveMakesTheFolder) {
    settings::SettingsFile file(folder.string(), log);
    EXPECT_EQ(file.values(), settings::Values());
    EXPECT_EQ(log.str(), "");
    // Nothing changed: nothing written.
    ASSERT_TRUE(file.save(settings::Values()));
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));

    ASSERT_TRUE(file.save(values(false, true, 800, 600, false)));
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    settings::SettingsFile again(folder.string(), log);
    EXPECT_EQ(again.values(), values(false, true, 800, 600, false));
    EXPECT_EQ(log.str(), "");
}

TEST_F(SettingsFolder, AFileThatCannotBeReadIsSetAsideByteForByteAndTheGameStartsWithTheDefaults) {
    fs::create_directories(folder);
    const std::string garbage = std::string("sound = off\n") + "\x01\x02 not settings\xff\n";
    oddentries::writeFile(folder / "settings.ini", garbage);
    oddentries::writeFile(folder / "settings.bad", "an earlier one");
    settings::SettingsFile file(folder.string(), log);
    EXPECT_EQ(file.values(), settings::Values());
    EXPECT_EQ(log.str(), "Settings: " + (folder / "settings.ini").string() +
                             " cannot be read (line 2 is not a setting), moved aside to " +
                             (folder / "settings.bad.1").string() + "; starting with the defaults\n");
    EXPECT_EQ(text(folder / "settings.bad.1"), garbage);
    EXPECT_EQ(text(folder / "settings.bad"), "an earlier one");
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));
    // What the player sets next is kept in a new file.
    ASSERT_TRUE(file.save(values(true, true, 0, 0, false)));
    EXPECT_THAT(text(folder / "settings.ini"), HasSubstr("fullscreen = on\n"));
}

class SettingsOddEntry : public SettingsFolder, public ::testing::WithParamInterface<oddentries::OddEntry> {};

TEST_P(SettingsOddEntry, IsNeverReadThroughAndNeverOverwritten) {
    fs::create_directories(folder);
    GetParam().make(folder / "settings.ini", FileKind::Settings);
    settings::SettingsFile file(folder.string(), log);
    EXPECT_EQ(file.values(), settings::Values());
    const std::string reason = oddentries::oddReason(GetParam(), FileKind::Settings);
    if (reason == "empty file") {
        // Empty is the same as none.
        EXPECT_EQ(log.str(), "");
    } else {
        EXPECT_THAT(log.str(), HasSubstr("cannot be read (" + reason + "), moved aside to "));
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "settings.bad")));
    }
    ASSERT_TRUE(file.save(values(false, false, 0, 0, false)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / "settings.ini")));
    EXPECT_THAT(text(folder / "settings.ini"), HasSubstr("sound = off\n"));
}

INSTANTIATE_TEST_SUITE_P(Entries, SettingsOddEntry, ::testing::ValuesIn(oddentries::oddEntries),
                         [](const ::testing::TestParamInfo<oddentries::OddEntry>& info) { return info.param.name; });

TEST_F(SettingsFolder, AFolderThatCannotBeMadeIsOneLineAndTheGamePlaysOn) {
    oddentries::writeFile(root / "config", "a file where the folder would be");
    settings::SettingsFile file(folder.string(), log);
    EXPECT_FALSE(file.save(values(false, false, 0, 0, false)));
    // One line at the start says that nothing is kept; the save says no more.
    EXPECT_THAT(log.str(), HasSubstr("keeping nothing\n"));
    const std::string lines = log.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_EQ(text(root / "config"), "a file where the folder would be");
}

// The command line and the settings file together, through the game's own
// reader of each: what the start asks for, and what is in the file after a
// game in which the player changed `changes`.
struct LaunchCase {
    const char* name;
    const char* file;  // null: no settings file
    std::vector<std::string> args;
    StartChoices start;
    void (*changes)(PlayerChoices& now);
    // What the file holds afterwards; null: byte for byte what it held (or
    // still no file at all).
    const char* after;
};

void nothing(PlayerChoices&) {}
void everything(PlayerChoices& now) {
    now.muted = !now.muted;
    now.fullscreen = !now.fullscreen;
    now.helpShown = !now.helpShown;
    now.width = 700;
    now.height = 300;
}

StartChoices choices(bool sized, int width, int height, bool fullscreen, bool muted, bool helpShown) {
    return {sized, width, height, fullscreen, muted, helpShown};
}

const char* const everythingKept = "sound = off\nfullscreen = on\nwindow = 900 400\nhelp = on\n";

TEST_F(SettingsFolder, TheCommandLineWinsOverTheKeptSettingsAndNoSettingsNeitherReadsNorWrites) {
    const LaunchCase cases[] = {
        {"the kept settings", everythingKept, {}, choices(true, 900, 400, true, true, true), nothing, nullptr},
        {"a size on the command line over the kept one and its fullscreen",
         everythingKept,
         {"800", "600"},
         choices(true, 800, 600, false, true, true),
         nothing,
         nullptr},
        {"a size no window can have still wins: the window refuses it",
         everythingKept,
         {"-5", "600"},
         choices(true, -5, 600, false, true, true),
         nothing,
         nullptr},
        {"--mute over the sound kept on",
         "sound = on\nwindow = 900 400\n",
         {"--mute"},
         choices(true, 900, 400, false, true, false),
         nothing,
         nullptr},
        {"what the player changed is kept, the command line's size and --mute are not",
         "sound = on\nwindow = 900 400\n",
         {"--mute", "800", "600"},
         choices(true, 800, 600, false, true, false),
         [](PlayerChoices& now) { now.helpShown = true; },
         "sound = on\nfullscreen = off\nwindow = 900 400\nhelp = on\n"},
        {"a new size and everything else changed",
         everythingKept,
         {},
         choices(true, 900, 400, true, true, true),
         everything,
         "sound = on\nfullscreen = off\nwindow = 700 300\nhelp = off\n"},
        {"no file: the defaults, and what changed is kept",
         nullptr,
         {},
         choices(false, 0, 0, false, false, false),
         everything,
         "sound = off\nfullscreen = on\nwindow = 700 300\nhelp = on\n"},
        {"--no-settings: the defaults, nothing written",
         everythingKept,
         {"--no-settings"},
         choices(false, 0, 0, false, false, false),
         everything,
         nullptr},
        {"--no-settings with a size and no file: no file made",
         nullptr,
         {"--no-settings", "640", "360"},
         choices(true, 640, 360, false, false, false),
         everything,
         nullptr},
        {"--no-settings: a file that is not settings is not even read, so not set aside",
         "\x7f"
         "ELF fullscreen = sideways\n",
         {"--no-settings"},
         choices(false, 0, 0, false, false, false),
         everything,
         nullptr},
    };
    for (const LaunchCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        const fs::path file = folder / settings::FileName;
        if (c.file) {
            fs::create_directories(folder);
            oddentries::writeFile(file, c.file);
        }
        log.str("");
        cmdline::Arguments arguments(c.args);
        const LaunchOptions options = arguments.read();
        ASSERT_EQ(options.exitCode, -1);

        {
            LaunchSettings launch(options, folder.string(), log);
            const StartChoices& start = launch.start();
            EXPECT_EQ(start.sized, c.start.sized);
            EXPECT_EQ(start.width, c.start.width);
            EXPECT_EQ(start.height, c.start.height);
            EXPECT_EQ(start.fullscreen, c.start.fullscreen);
            EXPECT_EQ(start.muted, c.start.muted);
            EXPECT_EQ(start.helpShown, c.start.helpShown);
            EXPECT_EQ(launch.kept(), !options.noSettings);

            // The game carries the choices out; the window without a size
            // is the game's default.
            PlayerChoices now{start.muted, start.fullscreen, start.helpShown, start.sized ? start.width : 1600,
                              start.sized ? start.height : 900};
            launch.begin(now);
            c.changes(now);
            EXPECT_TRUE(launch.finish(now)) << log.str();
        }

        if (!c.after && c.file) {
            EXPECT_EQ(text(file), c.file);
            EXPECT_FALSE(fs::exists(folder / settings::AsideName)) << "nothing set aside";
        } else if (!c.after) {
            EXPECT_FALSE(fs::exists(folder)) << "nothing made";
        } else {
            settings::Values written, expected;
            std::string why;
            ASSERT_TRUE(settings::parse(text(file), written, why)) << why;
            ASSERT_TRUE(settings::parse(c.after, expected, why)) << why;
            EXPECT_EQ(written, expected) << text(file);
        }
        EXPECT_EQ(log.str(), "");
    }
}

}  // namespace
