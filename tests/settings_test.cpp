// The player's settings file: what the text means (a table of files that
// read, and of lines that do not, each named and skipped while the others
// hold), what a save changes in it (the game's values on their own lines,
// nothing else), the folder the environment names, a file that is not text
// set aside byte for byte with one line while the game starts with the
// defaults, odd entries in its place, a full disk, and writing it only when
// something changed; then the start's choices from the command line and
// the file together, as the game's start makes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CommandLineArguments.h"
#include "OddEntries.h"
#include "app/LaunchSettings.h"
#include "core/PlayerFiles.h"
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
        // A byte-order mark (an editor's UTF-8) is read past.
        {"\xEF\xBB\xBFsound = off\nhelp = on", values(false, false, 0, 0, true)},
    };
    for (const ReadCase& c : cases) {
        const settings::Parsed parsed = settings::parse(c.text);
        EXPECT_TRUE(parsed.text) << c.text;
        EXPECT_EQ(parsed.notes, std::vector<std::string>()) << c.text;
        EXPECT_EQ(parsed.values, c.expected) << c.text;
    }
}

TEST(SettingsText, ALineThatCannotBeReadIsNamedAndSkippedAndTheOthersHold) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"sound off", "not key = value: 'sound off'"},
        {"sound = maybe", "sound takes on or off, not 'maybe'"},
        {"fullscreen = ON", "fullscreen takes on or off, not 'ON'"},  // words are lower case
        {"window = 800", "window takes a width and a height from 1 to 16384, not '800'"},
        {"window = 800 600 32", "window takes a width and a height"},
        {"window = 0 600", "window takes a width and a height"},
        {"window = 800 16385", "window takes a width and a height"},
        {"window = 99999 99999", "not '99999 99999'"},
        {"window = -5 0", "not '-5 0'"},
        {"window = 1e9 2", "not '1e9 2'"},
        {"= on", "no key before the '='"},
        {"Sound = off", "not a key: 'Sound'"},
        {"two words = on", "not a key: 'two words'"},
        {"\x7f"
         "ELF\x02 fullscreen = on",
         "not a key: '\\x7fELF\\x02 fullscreen'"},  // a binary's bytes, shown escaped
        {"\xEF\xBB\xBF# a second mark is no mark", "not key = value"},
    };
    for (const auto& c : cases) {
        // The bad line between two good ones: both hold.
        const std::string text = std::string("sound = off\n") + c.line + "\nhelp = on\n";
        const settings::Parsed parsed = settings::parse(text);
        EXPECT_TRUE(parsed.text) << c.line;
        EXPECT_EQ(parsed.values, values(false, false, 0, 0, true)) << c.line;
        ASSERT_EQ(parsed.notes.size(), 1u) << c.line;
        EXPECT_EQ(parsed.notes[0].rfind("line 2 skipped (", 0), 0u) << parsed.notes[0];
        EXPECT_THAT(parsed.notes[0], HasSubstr(c.why));
        EXPECT_EQ(parsed.notes[0].find('\n'), std::string::npos) << parsed.notes[0];
    }
    // A value that cannot be read leaves the key as it was before it.
    EXPECT_EQ(settings::parse("window = 640 360\nwindow = 99999 99999\n").values, values(true, false, 640, 360, false));
    // A file with a zero byte is not text at all: nothing of it is read.
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\nsound = off\n";
    const settings::Parsed picture = settings::parse(std::string(png, sizeof png - 1));
    EXPECT_FALSE(picture.text);
    EXPECT_EQ(picture.values, settings::Values());
}

TEST(SettingsText, WhatIsWrittenReadsBackTheSame) {
    for (const settings::Values& v : {settings::Values(), values(false, true, 640, 360, true),
                                      values(true, false, 0, 0, true), values(false, false, 16384, 1, false)}) {
        const settings::Parsed parsed = settings::parse(settings::format(v));
        EXPECT_TRUE(parsed.notes.empty()) << settings::format(v);
        EXPECT_EQ(parsed.values, v) << settings::format(v);
    }
}

// A save changes the game's values on their own lines and nothing else.
TEST(SettingsText, AnUpdateChangesOnlyTheValuesThatChanged) {
    const settings::Values before = values(false, false, 800, 600, false);
    const struct {
        const char* text;
        settings::Values after;
        const char* expected;
        bool dropped;
    } cases[] = {
        // Comments, a later version's keys, the order and the spacing of
        // what did not change all stay.
        {"# mine\nvolume = 7\nsound = off\n  window=800 600\n", values(true, false, 800, 600, false),
         "# mine\nvolume = 7\nsound = on\n  window=800 600\n", false},
        // Windows line ends and a byte-order mark stay too.
        {"\xEF\xBB\xBFsound = off\r\n# mine\r\n", values(true, false, 800, 600, false),
         "\xEF\xBB\xBFsound = on\r\n# mine\r\n", false},
        // A key the file does not have goes at the end (after a last line
        // without its newline).
        {"sound = off\n# mine", values(false, false, 800, 600, true), "sound = off\n# mine\nhelp = on\n", false},
        {"", values(false, true, 800, 600, false), "fullscreen = on\n", false},
        {"\xEF\xBB\xBF", values(false, true, 800, 600, false),
         "\xEF\xBB\xBF"
         "fullscreen = on\n",
         false},
        // Of a repeated key, the line that counted (the last) changes.
        {"sound = on\nsound = off\n", values(true, false, 800, 600, false), "sound = on\nsound = on\n", false},
        // A line of the game's key that could not be read takes the value;
        // one that could be read wins over it.
        {"window = 99999 99999\n# mine\n", values(false, false, 1024, 768, false), "window = 1024 768\n# mine\n", true},
        {"window = 800 600\nwindow = 99999 99999\n", values(false, false, 1024, 768, false),
         "window = 1024 768\nwindow = 99999 99999\n", false},
        // A line that is no setting at all is never touched.
        {"nonsense\nsound = off\n", values(true, false, 800, 600, false), "nonsense\nsound = on\n", false},
        // Nothing changed: the same bytes.
        {"\xEF\xBB\xBF sound=off \n\n#x", before, "\xEF\xBB\xBF sound=off \n\n#x", false},
    };
    for (const auto& c : cases) {
        const settings::Edit edit = settings::updated(c.text, before, c.after);
        EXPECT_EQ(edit.text, c.expected) << c.text;
        EXPECT_EQ(edit.droppedUnread, c.dropped) << c.text;
        // What was written reads back as the values asked for, where the
        // file had said them.
        const settings::Parsed back = settings::parse(edit.text);
        if (c.after.soundOn != before.soundOn) {
            EXPECT_EQ(back.values.soundOn, c.after.soundOn) << edit.text;
        }
        if (c.after.width != before.width) {
            EXPECT_EQ(back.values.width, c.after.width) << edit.text;
        }
        if (c.after.helpShown != before.helpShown) {
            EXPECT_EQ(back.values.helpShown, c.after.helpShown) << edit.text;
        }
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

TEST_F(SettingsFolder, ABadLineIsNamedTheRestHoldsAndASaveKeepsThePlayersLines) {
    fs::create_directories(folder);
    const std::string mine = "\xEF\xBB\xBFsound = off\n# mine\nwindow = 99999 99999\nvolume = 7\n";
    oddentries::writeFile(folder / "settings.ini", mine);
    settings::SettingsFile file(folder.string(), log);
    EXPECT_EQ(file.values(), values(false, false, 0, 0, false)) << "the sound off, the default size";
    EXPECT_EQ(log.str(), "Settings: " + (folder / "settings.ini").string() +
                             ": line 3 skipped (window takes a width and a height from 1 to 16384, not "
                             "'99999 99999')\n");
    EXPECT_FALSE(fs::exists(folder / "settings.bad")) << "nothing moved aside";

    // M: only the sound's line changes.
    log.str("");
    ASSERT_TRUE(file.save(values(true, false, 0, 0, false)));
    EXPECT_EQ(text(folder / "settings.ini"), "\xEF\xBB\xBFsound = on\n# mine\nwindow = 99999 99999\nvolume = 7\n");
    EXPECT_EQ(log.str(), "");
    EXPECT_TRUE(file.failure().empty());

    // A size of the game's own replaces the bad line; the file as it was is
    // kept first, byte for byte.
    ASSERT_TRUE(file.save(values(true, false, 1024, 768, false)));
    EXPECT_EQ(text(folder / "settings.ini"), "\xEF\xBB\xBFsound = on\n# mine\nwindow = 1024 768\nvolume = 7\n");
    EXPECT_EQ(text(folder / "settings.bad"), "\xEF\xBB\xBFsound = on\n# mine\nwindow = 99999 99999\nvolume = 7\n");
    EXPECT_THAT(log.str(), HasSubstr("the file as it was, with the lines that could not be read, is kept in " +
                                     (folder / "settings.bad").string()));
}

TEST_F(SettingsFolder, AFileFullOfOtherTextNamesAFewLinesAndHowManyMore) {
    fs::create_directories(folder);
    std::string notes;
    for (int i = 0; i < 12; ++i) notes += "Line " + std::to_string(i) + " of someone's notes\n";
    oddentries::writeFile(folder / "settings.ini", notes + "sound = off\n");
    settings::SettingsFile file(folder.string(), log);
    EXPECT_FALSE(file.values().soundOn);
    const std::string lines = log.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << lines;
    EXPECT_THAT(lines, HasSubstr(": line 5 skipped (not key = value: 'Line 4 of someone's notes')\n"));
    EXPECT_THAT(lines, HasSubstr(": 7 more lines skipped\n"));
}

TEST_F(SettingsFolder, AFileThatIsNotTextIsSetAsideByteForByteAndTheGameStartsWithTheDefaults) {
    fs::create_directories(folder);
    const std::string garbage = std::string("sound = off\n") + std::string("\x01\0\x02 not settings\xff\n", 17);
    oddentries::writeFile(folder / "settings.ini", garbage);
    oddentries::writeFile(folder / "settings.bad", "an earlier one");
    settings::SettingsFile file(folder.string(), log);
    EXPECT_EQ(file.values(), settings::Values());
    EXPECT_EQ(log.str(), "Settings: " + (folder / "settings.ini").string() +
                             " cannot be read (not text), moved aside to " + (folder / "settings.bad.1").string() +
                             "; starting with the defaults\n");
    EXPECT_EQ(text(folder / "settings.bad.1"), garbage);
    EXPECT_EQ(text(folder / "settings.bad"), "an earlier one");
    EXPECT_FALSE(fs::exists(folder / "settings.ini"));
    // What the player sets next is kept in a new file.
    ASSERT_TRUE(file.save(values(true, true, 0, 0, false)));
    EXPECT_THAT(text(folder / "settings.ini"), HasSubstr("fullscreen = on\n"));
}

TEST_F(SettingsFolder, ASaveWritesIntoTheFileAsItIsNowSoAnotherGamesChangeStays) {
    settings::SettingsFile mine(folder.string(), log);
    settings::SettingsFile theirs(folder.string(), log);
    ASSERT_TRUE(theirs.save(values(true, false, 0, 0, true)));  // F1 in the other game
    ASSERT_TRUE(mine.save(values(false, false, 0, 0, false)));  // M in this one
    settings::SettingsFile next(folder.string(), log);
    EXPECT_EQ(next.values(), values(false, false, 0, 0, true));
    EXPECT_EQ(log.str(), "");
}

// A full disk: the write fails, the file stays as it was, and the player's
// words say why (the screen shows them).
ssize_t diskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

TEST_F(SettingsFolder, ASaveOnAFullDiskIsOneLineAndSaysWhyInThePlayersWords) {
    fs::create_directories(folder);
    oddentries::writeFile(folder / "settings.ini", "# mine\nsound = on\n");
    settings::SettingsFile file(folder.string(), log);
    playerfiles::writeCall = diskFull;
    const bool saved = file.save(values(false, false, 0, 0, false));
    playerfiles::writeCall = nullptr;
    EXPECT_FALSE(saved);
    EXPECT_EQ(file.failure(), "no space left on the disk");
    EXPECT_EQ(log.str(), "Settings not saved to " + (folder / "settings.ini").string() + ": No space left on device\n");
    EXPECT_EQ(text(folder / "settings.ini"), "# mine\nsound = on\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "no temporary file left";
    // Room again: the next save goes through and the words are gone.
    ASSERT_TRUE(file.save(values(false, false, 0, 0, false)));
    EXPECT_TRUE(file.failure().empty());
    EXPECT_EQ(text(folder / "settings.ini"), "# mine\nsound = off\n");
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
            const settings::Parsed written = settings::parse(text(file));
            const settings::Parsed expected = settings::parse(c.after);
            ASSERT_TRUE(written.notes.empty() && written.text) << text(file);
            ASSERT_TRUE(expected.notes.empty() && expected.text) << c.after;
            EXPECT_EQ(written.values, expected.values) << text(file);
        }
        EXPECT_EQ(log.str(), "");
    }
}

}  // namespace
