// The best-times file: what is kept of each kind of content (and what is
// reported), files that are not records moved aside with their bytes
// intact, two games writing the same file, folders that cannot be made or
// written, and the ten-best cut.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileTrials.h"
#include "OddEntries.h"
#include "core/FileGate.h"
#include "core/PlayerFiles.h"
#include "core/Records.h"
#include "core/RunClock.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps every byte for the exact comparisons. A file that cannot be opened reads as an
// empty string, so tests that care whether a file is there ask fs::exists as well.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on. Old content is cut off, and a link is followed to its
// target.
void writeFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Counts line ends, so a last line without one is not counted.
size_t lineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Directory iteration has no fixed order; sorting lets the tests compare against an exact list,
// which must itself be written in sorted order.
std::vector<std::string> entriesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using filetrials::asSomeoneWhoCannotWriteThere;
using filetrials::FileSizeLimit;

// The default date turns up again in the expected file texts, so changing it here means changing
// those too.
records::Entry run(double seconds, const char* date = "2026-12-16 16:08:10") { return {seconds, date}; }

// Each test gets a fresh directory of its own. Only root is made; folder is left out so that a
// test can start as on a first run, or call seed to begin with a file in place.
class RecordsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmere-records-XXXXXX").string();
        // mkdtemp overwrites the six X's in place, which is why the pattern is a mutable string
        // and not a temporary.
        root = mkdtemp(pattern.data());
        folder = root / "quillmere";
    }
    void TearDown() override {
        std::error_code ignored;
        // Gives the owner full rights on root again, as a test may have narrowed them, and removal
        // needs write permission there. Errors are ignored so that cleaning up cannot fail a test.
        fs::permissions(root, fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    fs::path file() const { return folder / records::FileName; }
    void seed(const std::string& text) {
        fs::create_directories(folder);
        writeFile(file(), text);
    }

    fs::path root, folder;
    // RecordsFile reports to this stream. Tests empty it between steps so that a later check sees
    // only what the later step said.
    std::ostringstream log;
};

const std::string header = std::string(records::Header) + "\n";

// One row of the start-up table: the file's text and what reading it must give. When movedAside is
// true, the test also expects the same bytes under the aside name and no records file left.
struct Content {
    const char* name;
    std::string text;
    size_t kept;           // entries read
    double fastest;        // the first of them (when any)
    const char* reported;  // part of the log; "" when nothing is said
    bool movedAside;
};

// Each file as found at start-up.
TEST_F(RecordsFolder, EachKindOfContentKeepsWhatCanBeReadAndSaysWhatCannot) {
    std::string eleven = header;
    // The times fall from 50.5 to 40.5, so the last line is the fastest and the first one, 50.5,
    // must be dropped. The day is 1 + i % 9, which stays a single digit after the literal 0: i = 9
    // gives 01 again.
    for (int i = 0; i < 11; ++i)
        eleven += std::to_string(50 - i) + ".5 2026-12-0" + std::to_string(1 + i % 9) + " 10:00:00\n";
    const std::string good = "41.27 2026-12-16 16:08:10\n";
    const Content contents[] = {
        {"no file at all", "", 0, 0.0, "", false},
        {"empty", "\n", 0, 0.0, "", false},
        {"the header only", header, 0, 0.0, "", false},
        {"one line", header + good, 1, 41.27, "", false},
        {"eleven lines: the ten fastest", eleven, 10, 40.5, "", false},
        {"no header, as a person may write it", "  12.5\t2026-01-02 03:04:05  \n", 1, 12.5, "", false},
        {"garbage",
         "\x7f"
         "ELF binary or \x01\x02 a picture\n"
         "more\n",
         0, 0.0, "moved aside to", true},
        {"NUL bytes", std::string("41.27 2026-12-16 16:08:10\n\0\0\0", 29), 0, 0.0, "not a text file", true},
        {"only a NaN", "nan 2026-12-16 16:08:10\n", 0, 0.0, "moved aside to", true},
        {"a NaN among good lines", header + "nan 2026-12-16 16:08:10\n" + good, 1, 41.27,
         "skipped line 2: the time is not a finite number", false},
        {"a negative time", header + good + "-3.5 2026-12-16 16:08:10\n", 1, 41.27,
         "skipped line 3: the time is not above zero", false},
        {"a zero time", header + "0 2026-12-16 16:08:10\n" + good, 1, 41.27, "not above zero", false},
        {"a time that rounds to zero milliseconds", header + "0.0004 2026-12-16 16:08:10\n" + good, 1, 41.27,
         "not above zero", false},
        {"a time of a week", header + "604800 2026-12-16 16:08:10\n" + good, 1, 41.27, "the time is over a day", false},
        {"an infinite time", header + "inf 2026-12-16 16:08:10\n" + good, 1, 41.27, "not a finite number", false},
        {"words for a time", header + "fast 2026-12-16 16:08:10\n" + good, 1, 41.27, "not a time: 'fast'", false},
        {"a line of 64 KiB", header + std::string(1 << 16, '7') + "\n" + good, 1, 41.27,
         "skipped line 2: too long (65536 characters)", false},
        {"over the records' budget of 1 MiB", header + good + std::string(1 << 20, '#'), 0, 0.0,
         "is too large to be a records file; moved aside to", true},
        {"a date that does not parse", header + "30.1 yesterday\n" + good, 1, 41.27, "not a date: 'yesterday'", false},
        {"the 30th of February", header + "30.1 2026-02-30 10:00:00\n" + good, 1, 41.27, "not a date", false},
        {"no date", header + "30.1\n" + good, 1, 41.27, "not a date", false},
        {"Windows line ends", "# best\r\n41.27 2026-12-16 16:08:10\r\n39 2026-12-17 09:00:00\r\n", 2, 39.0, "", false},
        {"no line end at the end", header + good + "39.5 2026-12-17 09:00:00", 2, 39.5, "", false},
    };
    for (const Content& content : contents) {
        SCOPED_TRACE(content.name);
        std::error_code ignored;
        // Removing the whole folder also removes a file set aside by the previous row, which would
        // otherwise satisfy or upset the check on the aside name.
        fs::remove_all(folder, ignored);
        // In the "no file at all" row the folder is missing too, and the times must still count as
        // kept.
        if (std::string(content.name) != "no file at all") seed(content.text);
        log.str("");

        const records::RecordsFile kept(folder.string(), log);
        EXPECT_TRUE(kept.kept());
        // An ASSERT, because the checks below call front() and index the list, which needs the
        // size to be right.
        ASSERT_EQ(kept.best().size(), content.kept) << log.str();
        if (content.kept > 0) {
            EXPECT_DOUBLE_EQ(kept.best().front().seconds, content.fastest);
        }
        for (size_t i = 1; i < kept.best().size(); ++i)
            EXPECT_LE(kept.best()[i - 1].seconds, kept.best()[i].seconds) << "fastest first";
        // HasSubstr accepts any log when the expected part is empty, so silence has to be compared
        // exactly.
        if (content.reported[0] == '\0') {
            EXPECT_EQ(log.str(), "");
        } else {
            EXPECT_THAT(log.str(), HasSubstr(content.reported));
        }
        // Checked in both directions: a file that stays in place must not leave a copy under the
        // aside name either.
        EXPECT_EQ(fs::exists(folder / records::AsideName), content.movedAside) << log.str();
        if (content.movedAside) {
            EXPECT_EQ(readFile(folder / records::AsideName), content.text) << "the bytes set aside are intact";
            EXPECT_FALSE(fs::exists(file())) << "a new file starts";
            EXPECT_EQ(lineCount(log.str()), 1u) << "one line says so: " << log.str();
        }
    }
}

TEST_F(RecordsFolder, AFileThatIsNotRecordsIsNeverOverwrittenNorAnEarlierOneSetAside) {
    fs::create_directories(folder);
    const std::string earlier = "the file set aside last week\n";
    writeFile(folder / records::AsideName, earlier);
    const std::string garbage = "<html>\n<body>not my times</body>\n";
    writeFile(file(), garbage);

    records::RecordsFile kept(folder.string(), log);
    // The aside name is already taken, so the next free numbered name is used and the earlier file
    // stays as it was.
    EXPECT_THAT(log.str(), HasSubstr("moved aside to " + (folder / "records.bad.1").string()));
    EXPECT_EQ(readFile(folder / records::AsideName), earlier);
    EXPECT_EQ(readFile(folder / "records.bad.1"), garbage);

    // The next run starts a new file beside them.
    EXPECT_TRUE(kept.add(run(61.5)));
    EXPECT_EQ(readFile(file()), header + "61.500 2026-12-16 16:08:10\n");
    EXPECT_EQ(readFile(folder / "records.bad.1"), garbage);

    // A file spoilt while the game runs is set aside at the next write too.
    writeFile(file(), garbage);
    log.str("");
    // The result says whether the time is a new best, not whether it was saved: 70 is slower than
    // the 61.5 this game remembers, so it is false although the write succeeds.
    EXPECT_FALSE(kept.add(run(70.0)));
    EXPECT_THAT(log.str(), HasSubstr("records.bad.2"));
    EXPECT_EQ(readFile(folder / "records.bad.2"), garbage);
    // The spoilt file no longer held 61.5, so that time came from the game's own list. A save
    // merges that list with what the file holds and the new time.
    EXPECT_EQ(readFile(file()), header + "61.500 2026-12-16 16:08:10\n70.000 2026-12-16 16:08:10\n");
}

TEST_F(RecordsFolder, TwoGamesAtOnceBothKeepTheirTimes) {
    // Both are opened before either saves, so each starts with an empty list and can learn the
    // other's time only from the file during add.
    records::RecordsFile first(folder.string(), log);
    records::RecordsFile second(folder.string(), log);
    EXPECT_TRUE(first.add(run(50.0, "2026-12-16 16:00:00")));
    // The second game never read the first one's time, yet the write keeps it.
    EXPECT_TRUE(second.add(run(40.0, "2026-12-16 16:01:00")));
    // This game had only its own 50 in memory, against which 45 would be a best. The false shows
    // that the file is merged in before the time is judged.
    EXPECT_FALSE(first.add(run(45.0, "2026-12-16 16:02:00"))) << "the other game's 40 s is the best";
    EXPECT_EQ(readFile(file()), header +
                                    "40.000 2026-12-16 16:01:00\n"
                                    "45.000 2026-12-16 16:02:00\n"
                                    "50.000 2026-12-16 16:00:00\n");
    EXPECT_EQ(first.best().size(), 3u);
    EXPECT_DOUBLE_EQ(first.bestSeconds(), 40.0);
    EXPECT_EQ(log.str(), "");
    // The lock file stays after a save; only the temporary file must go.
    EXPECT_EQ(entriesIn(folder), std::vector<std::string>({"records.lock", "records.txt"}))
        << "no temporary file is left behind";

    // A new start reads them all back.
    const records::RecordsFile again(folder.string(), log);
    ASSERT_EQ(again.best().size(), 3u);
    EXPECT_EQ(again.best()[1].date, "2026-12-16 16:02:00");
}

// Whether `pid` waits for a lock (a line "N: -> FLOCK ... PID ..." of
// /proc/locks).
bool waitsForALock(pid_t pid) {
    // The file is opened anew on each call, so each poll sees the current locks. Where it cannot
    // be opened there are no lines, and the answer is false.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, arrow, kind, mode, access;
        long holder = 0;
        // Only a waiting request has the arrow as its second word. The line of a lock that is held
        // has its kind there, so it is turned down even when its process is the one asked about.
        if (words >> number >> arrow >> kind >> mode >> access >> holder && arrow == "->" && holder == pid) return true;
    }
    return false;
}

// Two saves made to overlap: this test holds the records' lock as a game
// does while it reads, merges and writes, and writes a time of its own under
// it, while another process saves. That save waits for the lock: the file is
// not touched until the lock is let go, and then holds both times.
TEST_F(RecordsFolder, ASaveWaitsForTheLockAnotherGameHoldsAndThenKeepsBothTimes) {
    seed(header + "41.270 2026-12-16 16:08:10\n");
    records::RecordsFile other(folder.string(), log);
    ASSERT_TRUE(other.kept()) << log.str();
    // The pipe is a gate: the child sleeps in read until this process has taken the lock and sends
    // one byte. Without it the child might save before the lock is held.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The child gets a copy of other with only 41.27 in its list, so it can learn of the 35
    // written later only by reading the file again once it has the lock.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // The lock is taken after the fork, so this process holds no share
        // of it.
        close(go[1]);
        // With the write end closed in the child as well, a parent that goes away gives end of
        // file instead of an endless wait, and the child leaves with 3.
        char c = 0;
        if (read(go[0], &c, 1) != 1) _exit(3);
        // _exit skips destructors and the test framework's own ending, so the child neither
        // removes the shared folder nor reports results. The status carries the answer: 0 for a
        // new best, 1 for none.
        _exit(other.add(run(30.0, "2026-12-16 16:10:00")) ? 0 : 1);
    }
    close(go[0]);
    // Held through a pointer so that it can be let go in the middle of the test, before the final
    // wait for the child.
    auto lock = std::make_unique<playerfiles::FolderLock>((folder / records::LockName).string());
    ASSERT_TRUE(lock->held()) << lock->error();
    // The text is taken under the lock and before the child is let go, so no save can come between
    // it and the later comparison.
    const std::string before = readFile(file());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);

    bool waiting = false, ended = false;
    int status = 0;
    // Polls every 10 ms for at most 3000 rounds, about 30 seconds, and stops early when the child
    // is seen waiting or has ended, so a broken lock fails the test and does not hang it.
    for (int i = 0; i < 3000 && !waiting && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        waiting = waitsForALock(saver);
        // With WNOHANG the call returns 0 while the child runs. Once it returns the pid, the child
        // has been reaped and must not be waited for again; ended remembers that.
        ended = waitpid(saver, &status, WNOHANG) == saver;
    }
    EXPECT_TRUE(waiting) << "the save waits for the lock";
    EXPECT_FALSE(ended);
    EXPECT_EQ(readFile(file()), before) << "nothing written while the lock is held";

    // This game's own save, under its lock.
    std::string error;
    // Writes the complete merged text with the low-level replace, since the lock this save needs
    // is already held here.
    EXPECT_TRUE(playerfiles::replace(file().string(),
                                     header + "35.000 2026-12-16 16:09:00\n41.270 2026-12-16 16:08:10\n", error))
        << error;
    // The lock must go before the blocking waitpid below; the other way round, the child would
    // wait for the lock and this process for the child, forever.
    lock.reset();
    if (!ended) {
        ASSERT_EQ(waitpid(saver, &status, 0), saver);
    }
    // Exit status 0 needs 30 to beat both 41.27 and the 35 written meanwhile. A 3 would mean that
    // the go byte never came.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other save found 30 s the best: " << status;
    EXPECT_EQ(readFile(file()), header +
                                    "30.000 2026-12-16 16:10:00\n"
                                    "35.000 2026-12-16 16:09:00\n"
                                    "41.270 2026-12-16 16:08:10\n");
}

TEST_F(RecordsFolder, OnlyTheTenFastestAreKept) {
    records::RecordsFile kept(folder.string(), log);
    // 7 and 12 share no factor, so (i * 7) % 12 gives each of 0 to 11 once, in the order 0, 7, 2,
    // 9, 4, 11 and so on. The times are 30 to 41 in mixed order, and the ten fastest end at 39.
    for (int i = 0; i < 12; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2026-12-16 16:%02d:00", i);
        kept.add(run(30.0 + (i * 7) % 12, date));
    }
    // A second object is read from disk, so the cut is checked in the file and not just in the
    // first object's memory.
    const records::RecordsFile read(folder.string(), log);
    ASSERT_EQ(read.best().size(), 10u);
    EXPECT_DOUBLE_EQ(read.best().front().seconds, 30.0);
    EXPECT_DOUBLE_EQ(read.best().back().seconds, 39.0);
    EXPECT_EQ(lineCount(readFile(file())), 11u) << "the header and ten times";
}

// A full disk or a file size limit cuts the write short after some bytes:
// the old file is whole and the temporary file is gone.
TEST_F(RecordsFolder, AWriteCutShortLeavesTheOldFileWholeAndNoTemporaryFile) {
    std::string old = header;
    // Nine lines of 27 bytes are 243 bytes, well past the 64 allowed below, so the write is sure
    // to be cut short. Nine times also leave room for a tenth, so nothing is dropped when 30 is
    // added.
    for (int i = 0; i < 9; ++i) old += std::to_string(41 + i) + ".270 2026-12-16 16:08:1" + std::to_string(i) + "\n";
    seed(old);
    records::RecordsFile kept(folder.string(), log);
    ASSERT_TRUE(kept.kept()) << log.str();
    {
        // Files grow past 64 bytes only with EFBIG, as on a full disk.
        const FileSizeLimit limit(64);
        // True although nothing reaches the disk: the result tells of the best time only, and
        // failure() and the log tell of the save.
        EXPECT_TRUE(kept.add(run(30.0)));
    }
    // The win's panel tells the player in words of the player's.
    EXPECT_EQ(kept.failure(), "the file grew too large");
    EXPECT_EQ(lineCount(log.str()), 1u) << log.str();
    // The log carries the system's text for EFBIG, while failure() above gives the wording meant
    // for the player.
    EXPECT_THAT(log.str(), HasSubstr("Best times not saved to " + file().string() + ": File too large"));
    EXPECT_EQ(readFile(file()), old);
    EXPECT_EQ(entriesIn(folder), std::vector<std::string>({"records.lock", "records.txt"}));
    // The game still knows the time it just made, and the next save keeps it.
    EXPECT_DOUBLE_EQ(kept.bestSeconds(), 30.0);
    // The limit ended with its block, so this save can succeed. 60 is no best, hence false, but
    // the merge also writes the 30 that was held only in memory.
    EXPECT_FALSE(kept.add(run(60.0)));
    // The leading line end makes sure that 30.000 begins a line.
    EXPECT_THAT(readFile(file()), HasSubstr("\n30.000 "));
    // A save that works clears the earlier failure, so an old message is not shown again.
    EXPECT_EQ(kept.failure(), "");
}

// A time is shown to the hundredth, rounded once from the clock's time; the
// file keeps milliseconds. A time that lies just under a half hundredth
// (the clock's 11.674999...) must not be kept as 11.675 and come back from
// the file as 11.68 in F1's list while the run said 11.67.
TEST_F(RecordsFolder, AKeptTimeShowsAsTheRunsTimeShowedEvenOnAHalfHundredth) {
    // The values sit on, just under and just over half hundredths. For 11.675 - 1e-9 the run shows
    // 11.67; kept as 11.675 it would show 11.68, so the kept value has to stay below the half.
    const double cases[] = {11.675, 11.675 - 1e-9, 11.675 + 1e-9, 11.6749, 11.6751, 0.005,        0.015 - 1e-12,
                            9.225,  1.005,         59.995 - 1e-7, 41.27,   13.395,  100.0 / 60.0, 700.0 / 60.0};
    int n = 0;
    for (const double seconds : cases) {
        // Each value has its own folder, so no earlier time is merged in, and front() is the value
        // under test.
        const std::string place = (root / ("case-" + std::to_string(n++))).string();
        char run[32], fromTheGame[32], fromTheFile[32];
        rules::formatRunTime(seconds, run, sizeof run);
        records::RecordsFile kept(place, log);
        // The entry is written out in braces because the local buffer named run hides the helper
        // of that name.
        EXPECT_TRUE(kept.add({seconds, "2026-12-16 16:08:10"}));
        const records::RecordsFile again(place, log);
        ASSERT_EQ(kept.best().size(), 1u);
        ASSERT_EQ(again.best().size(), 1u);
        rules::formatRunTime(kept.best().front().seconds, fromTheGame, sizeof fromTheGame);
        rules::formatRunTime(again.best().front().seconds, fromTheFile, sizeof fromTheFile);
        EXPECT_STREQ(fromTheGame, run) << std::setprecision(17) << seconds;
        EXPECT_STREQ(fromTheFile, run) << std::setprecision(17) << seconds;
        // Allows a whole millisecond, not half of one: keeping the shown hundredth can mean
        // storing a millisecond that is not the nearest.
        EXPECT_NEAR(again.best().front().seconds, seconds, 0.001) << std::setprecision(17) << seconds;
    }
    EXPECT_EQ(log.str(), "");
}

// Whatever is planted in the folder, a save writes only records.txt (or the
// file a link there leads to), and never a file elsewhere.
TEST_F(RecordsFolder, PlantedLinksAndEntriesNeverLeadAWriteElsewhere) {
    const std::string good = header + "41.270 2026-12-16 16:08:10\n";
    const std::string victimText = "someone else's file\n";
    // plant gets the records folder and a file outside it that no save may touch. The entries are
    // lambdas without captures, so they convert to plain function pointers.
    struct Planted {
        const char* name;
        void (*plant)(const fs::path& folder, const fs::path& victim);
        bool kept;             // the times reach the disk
        const char* reported;  // part of the log
    };
    // A lock that is not a regular file of the folder's own turns saving off, so kept is false
    // there. A link at the aside name or at the fixed temporary name only has to be passed by.
    const Planted cases[] = {
        {"a link at the old fixed temporary name",
         [](const fs::path& f, const fs::path& v) { fs::create_symlink(v, f / "records.txt.tmp"); }, true, ""},
        {"the lock is a link", [](const fs::path& f, const fs::path& v) { fs::create_symlink(v, f / "records.lock"); },
         false, "cannot write in"},
        {"the lock is a dangling link",
         [](const fs::path& f, const fs::path& v) { fs::create_symlink(v.string() + ".new", f / "records.lock"); },
         false, "the lock file is a link"},
        {"the lock is a pipe", [](const fs::path& f, const fs::path&) { mkfifo((f / "records.lock").c_str(), 0600); },
         false, "the lock file is not a regular file"},
        {"the aside name is a link",
         [](const fs::path& f, const fs::path& v) { fs::create_symlink(v, f / records::AsideName); }, true, ""},
    };
    for (const Planted& planted : cases) {
        SCOPED_TRACE(planted.name);
        std::error_code ignored;
        // Clears the previous case's planted entry with the rest of the folder; creating a link
        // fails when its name is already taken.
        fs::remove_all(folder, ignored);
        seed(good + "41,5 2026-12-16 16:09:00\n");  // a line to keep aside at the save
        const fs::path victim = root / "victim.txt";
        writeFile(victim, victimText);
        // Planted after the seed and before the records are opened, so both opening and saving
        // meet the entry.
        planted.plant(folder, victim);
        log.str("");

        records::RecordsFile kept(folder.string(), log);
        EXPECT_EQ(kept.kept(), planted.kept) << log.str();
        EXPECT_EQ(kept.best().size(), 1u) << "the times are shown either way";
        EXPECT_THAT(log.str(), HasSubstr(planted.reported));
        kept.add(run(30.0));
        EXPECT_EQ(readFile(victim), victimText);
        EXPECT_FALSE(fs::exists(victim.string() + ".new")) << "nothing is made at a dangling link's end";
        if (planted.kept) {
            EXPECT_EQ(readFile(file()), header + "30.000 2026-12-16 16:08:10\n41.270 2026-12-16 16:08:10\n");
            // rfind with position 0 tests only the start of the name: 0 means that the name has
            // the temporary prefix, and anything else that it has not.
            for (const std::string& name : entriesIn(folder))
                EXPECT_NE(name.rfind(playerfiles::temporaryPrefix(records::FileName), 0), 0u) << name;
        } else {
            // With saving off even the unreadable line stays, since only a save rewrites the file.
            EXPECT_EQ(readFile(file()), good + "41,5 2026-12-16 16:09:00\n") << "left as it was";
        }
    }
}

// The writer makes its temporary file new (O_EXCL | O_NOFOLLOW): whatever
// already has the name it is about to use is never opened, so neither
// written through nor emptied, and the save goes on under a fresh name. The
// seam puts each entry at exactly that name.
TEST_F(RecordsFolder, WhatIsPlantedAtTheWritersNextTemporaryNameIsLeftAsItIs) {
    const std::string good = header + "41.270 2026-12-16 16:08:10\n";
    const std::string victimText = "someone else's file\n";
    // Built from the real temporary prefix, so that the planted entry has a name of the form the
    // writer itself uses.
    const std::string planted = playerfiles::temporaryPrefix(records::FileName) + "planted";
    struct Trial {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
    };
    const Trial trials[] = {
        {"a symbolic link to another file", [](const fs::path& at, const fs::path& v) { fs::create_symlink(v, at); }},
        {"a dangling symbolic link",
         [](const fs::path& at, const fs::path& v) { fs::create_symlink(v.string() + ".new", at); }},
        {"a hard link to another file", [](const fs::path& at, const fs::path& v) { fs::create_hard_link(v, at); }},
        {"a plain file", [](const fs::path& at, const fs::path&) { writeFile(at, "a file of that name\n"); }},
    };
    for (const Trial& trial : trials) {
        SCOPED_TRACE(trial.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        seed(good);
        const fs::path victim = root / "victim.txt";
        writeFile(victim, victimText);
        records::RecordsFile kept(folder.string(), log);
        ASSERT_TRUE(kept.kept()) << log.str();

        const fs::path at = folder / planted;
        // Planted once the records are open, so that it is the save alone that meets it.
        trial.plant(at, victim);
        // symlink_status looks at the link itself. Plain status would follow it and report the
        // target, or nothing found for a dangling one.
        const fs::file_type type = fs::symlink_status(at).type();
        const fs::path linkTarget = type == fs::file_type::symlink ? fs::read_symlink(at) : fs::path();
        const std::string bytes = type == fs::file_type::regular ? readFile(at) : "";
        // The count is 2 in the hard link trial and 1 in the others. If the save removed or
        // replaced the planted hard link, the count would drop although the victim's text stayed
        // the same.
        const std::uintmax_t victimLinks = fs::hard_link_count(victim);
        log.str("");

        // Makes the next save try the occupied name first; otherwise it would choose a name of its
        // own and never meet the entry.
        playerfiles::useNextTemporaryName(planted);
        EXPECT_TRUE(kept.add(run(30.0)));
        EXPECT_EQ(log.str(), "") << "the save is done";
        EXPECT_EQ(readFile(file()), header + "30.000 2026-12-16 16:08:10\n41.270 2026-12-16 16:08:10\n");
        EXPECT_EQ(readFile(victim), victimText);
        EXPECT_EQ(fs::hard_link_count(victim), victimLinks) << "the victim keeps its names";
        EXPECT_FALSE(fs::exists(victim.string() + ".new")) << "nothing made at a dangling link's end";
        const fs::file_type after = fs::symlink_status(at).type();
        EXPECT_EQ(after, type) << "still there";
        // The type alone would not show a link pointed elsewhere or a file with new content, so
        // the target or the bytes are compared too.
        if (after == fs::file_type::symlink) {
            EXPECT_EQ(fs::read_symlink(at), linkTarget);
        } else if (after == fs::file_type::regular) {
            EXPECT_EQ(readFile(at), bytes);
        }
    }
    playerfiles::useNextTemporaryName("");
}

TEST_F(RecordsFolder, LinesThatCannotBeReadAreKeptAsideBeforeASaveDropsThem) {
    // Five lines: the header, one good time, a comma in the time, a remark, and a date that does
    // not exist. The remark gets no note, but a save would lose it as well, so the whole file is
    // kept aside and not just the bad lines.
    const std::string text = header +
                             "41.270 2026-12-16 16:08:10\n"
                             "41,5 2026-12-16 16:09:00\n"
                             "# my first try on the new keyboard\n"
                             "39.000 2026-02-30 10:00:00\n";
    seed(text);
    records::RecordsFile kept(folder.string(), log);
    EXPECT_EQ(lineCount(log.str()), 2u) << "one note a line that cannot be read: " << log.str();
    EXPECT_THAT(log.str(), HasSubstr("line 3: not a time: '41,5'"));
    EXPECT_THAT(log.str(), HasSubstr("line 5: not a date: '2026-02-30 10:00:00'"));
    EXPECT_EQ(readFile(file()), text) << "reading changes nothing";

    log.str("");
    EXPECT_TRUE(kept.add(run(30.0)));
    EXPECT_EQ(readFile(folder / records::AsideName), text) << "the file as it was, byte for byte";
    // The remark and the two bad lines are gone from the rewritten file, which holds only the
    // header and the merged times.
    EXPECT_EQ(readFile(file()), header + "30.000 2026-12-16 16:08:10\n41.270 2026-12-16 16:08:10\n");
    EXPECT_EQ(lineCount(log.str()), 1u) << log.str();
    EXPECT_THAT(log.str(), HasSubstr("is kept in " + (folder / records::AsideName).string()));

    // The notes are not told again, and nothing more is set aside.
    log.str("");
    // The first save left a file in which every line can be read, so there is nothing to keep
    // aside this time.
    EXPECT_FALSE(kept.add(run(50.0)));
    EXPECT_EQ(log.str(), "");
    EXPECT_FALSE(fs::exists(folder / "records.bad.1"));

    // A save that cannot keep the lines aside writes nothing.
    writeFile(file(), text);
    // The plain aside name and the numbers 1 to 999 are all taken by directories, so the search
    // for a free name has to give up.
    fs::remove(folder / records::AsideName);
    fs::create_directory(folder / records::AsideName);
    for (int i = 1; i < 1000; ++i) fs::create_directory(folder / ("records.bad." + std::to_string(i)));
    log.str("");
    kept.add(run(20.0));
    EXPECT_THAT(log.str(), HasSubstr("cannot be kept aside"));
    // Dropping the unreadable lines needs a copy of them first. Without one the save stops before
    // it touches the file.
    EXPECT_EQ(readFile(file()), text);
}

TEST_F(RecordsFolder, ALinkedFileKeepsItsLinkAndAReadOnlyOneIsLeftAlone) {
    // Kept in a synced folder, linked from the data folder.
    const fs::path synced = root / "synced";
    fs::create_directories(synced);
    fs::create_directories(folder);
    writeFile(synced / "records.txt", header + "41.270 2026-12-16 16:08:10\n");
    fs::create_symlink(synced / "records.txt", file());
    {
        records::RecordsFile kept(folder.string(), log);
        // A rename onto the link's own name would put a plain file in place of the link, so the
        // write has to go to the file the link leads to.
        EXPECT_TRUE(kept.add(run(30.0)));
    }
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(readFile(synced / "records.txt"), header + "30.000 2026-12-16 16:08:10\n41.270 2026-12-16 16:08:10\n");
    EXPECT_EQ(entriesIn(synced), std::vector<std::string>({"records.txt"})) << "no temporary file left there";
    EXPECT_EQ(log.str(), "");

    // Made read-only by its owner: shown, never replaced, said once.
    fs::remove(file());
    const std::string text = header + "41.270 2026-12-16 16:08:10\n";
    writeFile(file(), text);
    // A rename over a file needs write permission on its folder only, so the mode set here would
    // not stop a replacement by itself; the records have to look at it.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    records::RecordsFile kept(folder.string(), log);
    EXPECT_FALSE(kept.kept());
    EXPECT_EQ(kept.best().size(), 1u);
    EXPECT_EQ(log.str(), "Best times not kept: " + file().string() + " is read-only\n");
    // Still true, as 30 beats 41.27 in the game's list, even though nothing is written.
    EXPECT_TRUE(kept.add(run(30.0)));
    EXPECT_EQ(readFile(file()), text);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(RecordsFolder, ANewFolderIsThePlayersAloneAndStaleTemporaryFilesGo) {
    // Two levels are missing, and both must be made with rights for the owner alone, not just the
    // last one.
    const fs::path deep = root / "data" / "quillmere";
    records::RecordsFile kept(deep.string(), log);
    EXPECT_TRUE(kept.kept());
    EXPECT_EQ(fs::status(deep).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(root / "data").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(kept.add(run(30.0)));
    EXPECT_EQ(fs::status(deep / records::FileName).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Left by a game killed in the middle of a save: an old one goes, one
    // being written right now by another game stays.
    const std::string prefix = playerfiles::temporaryPrefix(records::FileName);
    writeFile(deep / (prefix + "1-old"), "41.2");
    writeFile(deep / (prefix + "2-new"), "41.2");
    writeFile(deep / "notes.txt", "mine");
    const auto twoMinutesAgo = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    // The new temporary file keeps its present time and this one is two minutes old, so the age at
    // which a leftover goes must lie between the two.
    fs::last_write_time(deep / (prefix + "1-old"), twoMinutesAgo);
    // The note is made just as old, which shows that age alone does not remove a file; the name
    // must have the temporary prefix too.
    fs::last_write_time(deep / "notes.txt", twoMinutesAgo);
    // Opening the records does the clearing up; no save is needed for it.
    const records::RecordsFile again(deep.string(), log);
    EXPECT_EQ(entriesIn(deep),
              std::vector<std::string>({"notes.txt", "records.lock", "records.txt", prefix + "2-new"}));
    EXPECT_EQ(log.str(), "");
}

// A folder the player cannot write in: the times are shown, the game says
// once that new ones are not kept. Run as a user without the right to write
// there (as nobody when the tests run as root, who may write anywhere).
TEST_F(RecordsFolder, AReadOnlyFolderStillShowsTheBestTimes) {
    // With a writable lock file in place the lock can be opened, so the refusal must come from the
    // folder, where a save has to make its temporary file.
    for (const bool withLock : {false, true}) {
        SCOPED_TRACE(withLock ? "a lock file left by an earlier game" : "no lock file yet");
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        const std::string text = header + "41.270 2026-12-16 16:08:10\n";
        seed(text);
        if (withLock) writeFile(folder / records::LockName, "");
        // mkdtemp gives root to its owner alone. The execute right lets another user pass through
        // to the folder inside.
        fs::permissions(root, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        if (withLock) fs::permissions(folder / records::LockName, fs::perms::all);

        // What happened comes back as one text, and the checks are made on it out here, under the
        // test's own user.
        const std::string seen = asSomeoneWhoCannotWriteThere([&] {
            std::ostringstream said;
            records::RecordsFile kept(folder.string(), said);
            std::ostringstream out;
            out << "kept " << kept.kept() << " best " << kept.bestSeconds() << "\n" << said.str();
            const bool best = kept.add(run(45.0));
            out << "then " << best << " " << kept.bestSeconds() << "\n";
            return out.str();
        });
        EXPECT_THAT(seen, HasSubstr("kept 0 best 41.27\n"));
        EXPECT_THAT(seen, HasSubstr("Best times not kept: cannot write in " + folder.string() + ": "));
        EXPECT_THAT(seen, HasSubstr("then 0 41.27\n")) << "45 s is no new best";
        // Exactly three lines: the state at the start, one message, and the state after add.
        EXPECT_EQ(lineCount(seen), 3u) << seen;
        // Gives write permission back, without which the next round could not clear the folder
        // when the tests do not run as root.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(readFile(file()), text);
    }
}

TEST_F(RecordsFolder, AFolderThatCannotBeMadeOrWrittenKeepsTimesOnlyInTheGame) {
    writeFile(root / "a-file", "x");
    struct Place {
        const char* name;
        std::string folder;
        const char* reported;
    };
    // The first place fails because a plain file stands where a parent directory is needed. The
    // last is what folderFor returns when neither variable is set.
    const Place places[] = {
        {"a file in the way", (root / "a-file" / "quillmere").string(), "cannot create"},
        // Read-only whoever runs the test (root may write anywhere else).
        {"a read-only folder", "/proc/self", "cannot write in /proc/self"},
        {"no HOME at all", records::folderFor(nullptr, nullptr), "neither XDG_DATA_HOME nor HOME"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        log.str("");
        records::RecordsFile kept(place.folder, log);
        EXPECT_FALSE(kept.kept());
        EXPECT_EQ(lineCount(log.str()), 1u) << log.str();
        EXPECT_THAT(log.str(), HasSubstr(place.reported));
        log.str("");
        // The list in memory works as usual: 50 is the first time and so the best, and 55 is added
        // without being one.
        EXPECT_TRUE(kept.add(run(50.0)));
        EXPECT_FALSE(kept.add(run(55.0)));
        EXPECT_EQ(kept.best().size(), 2u);
        EXPECT_EQ(log.str(), "") << "nothing more is said, nothing is tried";
    }
    EXPECT_EQ(readFile(root / "a-file"), "x");

    // Root passes over permission bits, so the check below would fail for root and runs only for
    // other users.
    if (geteuid() != 0) {
        // A folder the user may not write to.
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        log.str("");
        records::RecordsFile kept(folder.string(), log);
        EXPECT_FALSE(kept.kept());
        EXPECT_THAT(log.str(), HasSubstr("cannot write in"));
    }
}

// Something other than a plain file named records.txt: read without
// waiting on it, moved aside as it is, and a new file starts.
TEST_F(RecordsFolder, APipeAFolderOrALinkGoneWrongInPlaceOfTheFileIsSetAside) {
    for (const oddentries::OddEntry& entry : oddentries::oddEntries) {
        SCOPED_TRACE(entry.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        // A fatal failure inside a helper ends only the helper. The macro passes it on and stops
        // this test, so the checks do not run on an entry that was never made.
        ASSERT_NO_FATAL_FAILURE(entry.make(file(), FileKind::Records));
        // The file of no bytes is the one entry that is not moved aside: there is nothing in it to
        // keep.
        const bool empty = std::string(entry.name) == "ZeroBytes";
        // Taken without following links, so that a link must still be a link under the aside name,
        // and a pipe still a pipe.
        const fs::file_type was = fs::symlink_status(file()).type();
        log.str("");

        records::RecordsFile kept(folder.string(), log);
        EXPECT_TRUE(kept.kept()) << log.str();
        EXPECT_TRUE(kept.best().empty());
        if (empty) {
            EXPECT_EQ(log.str(), "") << "an empty file is no file";
        } else {
            EXPECT_EQ(lineCount(log.str()), 1u) << log.str();
            EXPECT_THAT(log.str(), HasSubstr("moved aside to " + (folder / records::AsideName).string()));
            EXPECT_EQ(fs::symlink_status(folder / records::AsideName).type(), was) << "set aside as it was";
        }
        // The odd entry is out of the way, so the name is free and the save makes a plain file
        // with this single time.
        EXPECT_TRUE(kept.add(run(30.0)));
        EXPECT_EQ(readFile(file()), header + "30.000 2026-12-16 16:08:10\n");
    }
}

TEST(RecordsText, WrittenTimesReadBackTheSame) {
    // The ends of what the reader accepts: the smallest millisecond above zero and the last one
    // before a full day, with a leap day as date. They are already fastest first, so the lists can
    // be compared by index.
    const std::vector<records::Entry> entries = {run(0.001), run(12.345), run(86399.999, "2024-02-29 23:59:59")};
    const records::Parsed parsed = records::parse(records::format(entries));
    EXPECT_TRUE(parsed.usable);
    EXPECT_TRUE(parsed.notes.empty());
    ASSERT_EQ(parsed.entries.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // Compared exactly: each value has at most three decimals, so its written text reads back
        // as the same double.
        EXPECT_EQ(parsed.entries[i].seconds, entries[i].seconds);
        EXPECT_EQ(parsed.entries[i].date, entries[i].date);
    }
    EXPECT_TRUE(records::validDate(records::dateNow())) << records::dateNow();
    EXPECT_FALSE(records::validDate("2023-02-29 10:00:00")) << "not a leap year";
    EXPECT_FALSE(records::validDate("2026-12-16 24:00:00"));
}

TEST(RecordsText, TheFolderFollowsXdgDataHomeThenHome) {
    EXPECT_EQ(records::folderFor("/data", "/home/me"), "/data/quillmere");
    EXPECT_EQ(records::folderFor("relative/data", "/home/me"), "/home/me/.local/share/quillmere")
        << "a relative XDG_DATA_HOME is ignored";
    EXPECT_EQ(records::folderFor("", "/home/me"), "/home/me/.local/share/quillmere");
    EXPECT_EQ(records::folderFor(nullptr, "/home/me"), "/home/me/.local/share/quillmere");
    // An empty HOME counts as no HOME. Joining it would give /.local/share/quillmere, a folder at
    // the top of the file system.
    EXPECT_EQ(records::folderFor(nullptr, ""), "");
    EXPECT_EQ(records::folderFor(nullptr, nullptr), "");
}

}  // namespace
