// The replay files on disk: the best and the last run survive a new start;
// a file that cannot be read is moved aside whole and never overwritten; a
// faster best kept by another game meanwhile is not replaced by a slower
// one; a folder that cannot be written to is one line and the runs are
// still known for this game; and the trials the best times survive: a kill
// during the save, two games at once, a read-only folder, planted links, a
// full disk, something other than a file in the file's place.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FileTrials.h"
#include "OddEntries.h"
#include "core/PlayerFiles.h"
#include "core/ReplayFiles.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A climb of `seconds` in `steps` samples (a long run's file is large
// enough that its save takes a while).
replay::Run runOf(double seconds, int steps = 10) {
    replay::Run run;
    run.seconds = seconds;
    run.date = "2026-12-17 12:00:00";
    for (int i = 0; i <= steps; ++i) {
        replay::Sample s;
        s.time = static_cast<float>(seconds * i / steps);
        s.bodies[0].position = glm::vec3(0.0f, 15.0f, 460.0f * static_cast<float>(i) / static_cast<float>(steps));
        run.samples.push_back(s);
    }
    run.samples.back().time = static_cast<float>(seconds);
    run.seconds = run.samples.back().time;
    return run;
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ReplayFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmere-replays-XXXXXX").string();
        data = mkdtemp(pattern.data());
        folder = replayfiles::folderIn(data.string());
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(data, ignored);
    }
    fs::path data, folder;
    std::ostringstream log;
};

TEST_F(ReplayFilesTest, TheBestAndTheLastRunSurviveANewStart) {
    {
        replayfiles::ReplayFolder replays(folder.string(), log);
        ASSERT_TRUE(replays.kept());
        EXPECT_TRUE(replays.add(runOf(20.0), true));
        EXPECT_FALSE(replays.add(runOf(25.0), true)) << "slower";
        EXPECT_FALSE(replays.add(runOf(15.0), false)) << "faster, but no record";
    }
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    replayfiles::ReplayFolder again(folder.string(), log);
    ASSERT_TRUE(again.best() && again.last());
    EXPECT_FLOAT_EQ(again.best()->seconds, 20.0);
    EXPECT_FLOAT_EQ(again.last()->seconds, 15.0);
    EXPECT_EQ(log.str(), "");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp"))) << "no temporary file left";
}

TEST_F(ReplayFilesTest, AFileThatCannotBeReadIsMovedAsideWholeAndNeverOverwritten) {
    const std::string good = replay::write(runOf(20.0));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"cut in half", good.substr(0, good.size() / 2), "cut short"},
        {"newer version", "quillmere-replay 99\n" + good.substr(good.find('\n') + 1), "newer game"},
        {"not a replay", "hello\n", "not a replay file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        { std::ofstream(folder / replayfiles::BestName, std::ios::binary) << c.bytes; }
        { std::ofstream(folder / "best.bad", std::ios::binary) << "an older one"; }
        std::ostringstream lines;
        replayfiles::ReplayFolder replays(folder.string(), lines);
        EXPECT_FALSE(replays.best());
        EXPECT_THAT(lines.str(), HasSubstr(c.reason));
        EXPECT_THAT(lines.str(), HasSubstr("moved aside to " + (folder / "best.bad.1").string()));
        const std::string said = lines.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ(fileText(folder / "best.bad.1"), c.bytes);
        EXPECT_EQ(fileText(folder / "best.bad"), "an older one");
        EXPECT_TRUE(replays.add(runOf(30.0), true));
        EXPECT_EQ(fileText(folder / "best.bad.1"), c.bytes);
    }
}

TEST_F(ReplayFilesTest, TwoGamesAtOnceKeepTheFasterBest) {
    replayfiles::ReplayFolder first(folder.string(), log);
    replayfiles::ReplayFolder second(folder.string(), log);
    EXPECT_TRUE(first.add(runOf(18.0), true));
    // The second game still thinks there is no best; the disk says 18 s.
    EXPECT_FALSE(second.add(runOf(22.0), true));
    EXPECT_FLOAT_EQ(second.best()->seconds, 18.0);
    replayfiles::ReplayFolder third(folder.string(), log);
    EXPECT_FLOAT_EQ(third.best()->seconds, 18.0);
    EXPECT_FLOAT_EQ(third.last()->seconds, 22.0);
}

TEST_F(ReplayFilesTest, AFolderThatCannotBeWrittenToIsOneLineAndTheGameGoesOn) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    replayfiles::ReplayFolder replays(folder.string(), log);
    EXPECT_TRUE(replays.add(runOf(20.0), true));
    EXPECT_FLOAT_EQ(replays.best()->seconds, 20.0) << "known for this game";
    EXPECT_THAT(log.str(), HasSubstr("Replay not saved to "));
}

// The trials befall the save of a 12 s best over a kept best of 20 s (and a
// last run of 25 s). Whatever happens, each file is a whole replay (the old
// one or a new one), nothing is written through a link, and the next start
// reads both without a word.
// The game's temporary files in `folder` (a link planted at such a name is
// not one).
std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_symlink()) continue;
        const std::string name = entry.path().filename().string();
        for (const char* file : {replayfiles::BestName, replayfiles::LastName})
            if (name.rfind(playerfiles::temporaryPrefix(file), 0) == 0) names.push_back(name);
    }
    return names;
}

// Forks a game that saves `runs` (each faster than the one before) into
// `folder`; returns its process id.
pid_t gameSaving(const fs::path& folder, std::vector<replay::Run> runs) {
    const pid_t child = fork();
    if (child == 0) {
        std::ostringstream quiet;
        replayfiles::ReplayFolder replays(folder.string(), quiet);
        for (const replay::Run& run : runs) replays.add(run, true);
        _exit(0);
    }
    return child;
}

// The save under the trial by a game of this process (or of a child it
// forked); returns what the game said, then the best it knows.
std::string saveHere(const fs::path& folder, const replay::Run& faster) {
    std::ostringstream said;
    replayfiles::ReplayFolder replays(folder.string(), said);
    replays.add(faster, true);
    said << "best in this game " << (replays.best() ? replays.best()->seconds : 0.0) << "\n";
    return said.str();
}

struct Trial {
    const char* name;
    void (*plant)(const fs::path& folder, const fs::path& victim);
    std::string (*save)(const fs::path& folder, const replay::Run& faster);
    double bestAfter;  // the best run's seconds on disk after it (20: the old file, byte for byte; 0: any
                       // whole run no slower than the old one)
    const char* reported;
    bool temporaryLeft;  // by a game killed in the middle of its save
    bool inThisGame;     // saved by saveHere: the game knows its 12 s best whether the disk took it or not
};

TEST_F(ReplayFilesTest, EachTrialLeavesWholeFilesAndWritesNothingThroughALink) {
    const Trial trials[] = {
        {"a kill during the save", nullptr,
         [](const fs::path& folder, const replay::Run&) {
             // A game saving faster and faster runs, stopped the moment it
             // is seen in the middle of a save of the best run (its
             // temporary file there), then killed.
             std::vector<replay::Run> runs;
             for (int i = 0; i < 400; ++i) runs.push_back(runOf(12.0 - 0.01 * i, 6000));
             const pid_t game = gameSaving(folder, std::move(runs));
             bool caught = false, ended = false;
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             auto saving = [&] {
                 for (const std::string& name : temporariesIn(folder))
                     if (name.rfind(playerfiles::temporaryPrefix(replayfiles::BestName), 0) == 0) return true;
                 return false;
             };
             while (!caught && !ended && std::chrono::steady_clock::now() < end) {
                 if (!saving()) continue;
                 kill(game, SIGSTOP);
                 int status = 0;
                 waitpid(game, &status, WUNTRACED);
                 ended = !WIFSTOPPED(status);
                 caught = !ended && saving();
                 if (!caught && !ended) kill(game, SIGCONT);
             }
             kill(game, SIGKILL);
             waitpid(game, nullptr, 0);
             return std::string(caught ? "" : "the save was never seen");
         },
         0.0, "", true, false},
        {"two games at once", nullptr,
         [](const fs::path& folder, const replay::Run&) {
             std::vector<replay::Run> first, second;
             for (int i = 0; i < 6; ++i) {
                 first.push_back(runOf(19.0 - 0.5 * i, 6000));
                 second.push_back(runOf(18.75 - 0.5 * i, 6000));
             }
             const pid_t a = gameSaving(folder, first), b = gameSaving(folder, second);
             int statusA = 0, statusB = 0;
             waitpid(a, &statusA, 0);
             waitpid(b, &statusB, 0);
             return std::string(statusA == 0 && statusB == 0 ? "" : "a game failed");
         },
         16.25, "", false, false},
        {"a read-only folder",
         [](const fs::path& folder, const fs::path&) {
             for (const char* file : {replayfiles::BestName, replayfiles::LastName, replayfiles::LockName})
                 fs::permissions(folder / file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                    fs::perms::others_read);
             fs::permissions(folder.parent_path(), fs::perms::owner_all | fs::perms::others_exec);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
         },
         [](const fs::path& folder, const replay::Run& faster) {
             return filetrials::asSomeoneWhoCannotWriteThere([&] { return saveHere(folder, faster); });
         },
         20.0, "Replay not saved to ", false, true},
        {"the lock is a link",
         [](const fs::path& folder, const fs::path& victim) {
             fs::remove(folder / replayfiles::LockName);
             fs::create_symlink(victim, folder / replayfiles::LockName);
         },
         saveHere, 12.0, "the lock file is a link", false, true},
        {"a link at a temporary name",
         [](const fs::path& folder, const fs::path& victim) {
             fs::create_symlink(victim, folder / (std::string(replayfiles::BestName) + ".tmp"));
             fs::create_symlink(victim, folder / (playerfiles::temporaryPrefix(replayfiles::BestName) + "1"));
         },
         saveHere, 12.0, "", false, true},
        {"the aside name is a link",
         [](const fs::path& folder, const fs::path& victim) {
             oddentries::writeFile(folder / replayfiles::LastName, "not a replay\n");
             fs::create_symlink(victim, folder / "last.bad");
         },
         saveHere, 12.0, "moved aside to ", false, true},
        {"a full disk", nullptr,
         [](const fs::path& folder, const replay::Run& faster) {
             const filetrials::FileSizeLimit limit(4096);
             return saveHere(folder, faster);
         },
         20.0, ": File too large", false, true},
    };
    const std::string oldBest = replay::write(runOf(20.0, 600));
    const fs::path victim = data / "victim.txt";
    const std::string victimText = "someone else's file\n";
    for (const Trial& trial : trials) {
        SCOPED_TRACE(trial.name);
        std::error_code ignored;
        fs::permissions(data, fs::perms::owner_all, ignored);
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
        oddentries::writeFile(victim, victimText);
        {
            replayfiles::ReplayFolder replays(folder.string(), log);
            ASSERT_TRUE(replays.add(runOf(20.0, 600), true));
            ASSERT_FALSE(replays.add(runOf(25.0, 600), true));
        }
        ASSERT_EQ(fileText(folder / replayfiles::BestName), oldBest);
        if (trial.plant) trial.plant(folder, victim);

        const std::string said = trial.save(folder, runOf(12.0, 600));
        EXPECT_THAT(said, HasSubstr(trial.reported));
        EXPECT_THAT(said, Not(HasSubstr("the save was never seen")));
        EXPECT_THAT(said, Not(HasSubstr("failed")));
        if (trial.inThisGame) {
            EXPECT_THAT(said, HasSubstr("best in this game 12\n"));
        }
        fs::permissions(folder, fs::perms::owner_all, ignored);

        EXPECT_EQ(fileText(victim), victimText);
        EXPECT_FALSE(fs::exists(victim.string() + ".new"));
        for (const char* file : {replayfiles::BestName, replayfiles::LastName}) {
            SCOPED_TRACE(file);
            EXPECT_FALSE(fs::is_symlink(folder / file));
            const replay::ReadResult whole = replay::read(fileText(folder / file));
            EXPECT_TRUE(whole.ok) << whole.reason;
        }
        if (trial.bestAfter == 20.0) {
            EXPECT_TRUE(fileText(folder / replayfiles::BestName) == oldBest) << "the old file, byte for byte";
        } else if (trial.bestAfter == 0.0) {
            EXPECT_LE(replay::read(fileText(folder / replayfiles::BestName)).run.seconds, 20.0);
        } else {
            EXPECT_NEAR(replay::read(fileText(folder / replayfiles::BestName)).run.seconds, trial.bestAfter, 1e-4);
        }

        // A game killed in its save leaves its temporary file, which the
        // next start takes away once it is clearly not another game's.
        const std::vector<std::string> left = temporariesIn(folder);
        EXPECT_EQ(!left.empty(), trial.temporaryLeft) << (left.empty() ? "" : left.front());
        for (const std::string& name : left)
            fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
        std::ostringstream again;
        const replayfiles::ReplayFolder next(folder.string(), again);
        EXPECT_EQ(again.str(), "");
        ASSERT_TRUE(next.best() && next.last());
        EXPECT_EQ(temporariesIn(folder), std::vector<std::string>());
    }
}

// The last run's file is looked at before every save, as the best's is: a
// link there made while the game runs, to a file of the player's that is
// no replay, is moved aside (the link itself) and the file it leads to is
// left as it was; a link to a replay stays, and the replay it leads to is
// replaced (docs/replay-format.md).
TEST_F(ReplayFilesTest, ALinkAtTheLastRunsNameIsReadBeforeASave) {
    replayfiles::ReplayFolder replays(folder.string(), log);
    ASSERT_TRUE(replays.add(runOf(20.0), true));
    const fs::path last = folder / replayfiles::LastName;

    const fs::path notes = data / "notes.txt";
    oddentries::writeFile(notes, "the player's notes\n");
    fs::remove(last);
    fs::create_symlink(notes, last);
    EXPECT_FALSE(replays.add(runOf(21.0), true));
    EXPECT_EQ(fileText(notes), "the player's notes\n");
    EXPECT_THAT(log.str(), HasSubstr("Replay " + last.string() + " refused: not a replay file; moved aside to " +
                                     (folder / "last.bad").string()));
    EXPECT_EQ(fs::read_symlink(folder / "last.bad"), notes) << "the link itself set aside";
    EXPECT_FALSE(fs::is_symlink(last));
    EXPECT_FLOAT_EQ(replay::read(fileText(last)).run.seconds, 21.0f);
    EXPECT_EQ(replays.failure(), "");

    const fs::path synced = data / "synced.qreplay";
    oddentries::writeFile(synced, replay::write(runOf(30.0)));
    fs::remove(last);
    fs::create_symlink(synced, last);
    EXPECT_FALSE(replays.add(runOf(22.0), true));
    EXPECT_TRUE(fs::is_symlink(last)) << "the player's link stays";
    EXPECT_FLOAT_EQ(replay::read(fileText(synced)).run.seconds, 22.0f);
}

// A save that does not reach the disk says why in the player's words, for
// the win's panel; the next one that does clears it.
TEST_F(ReplayFilesTest, ASaveThatFailsSaysWhyForTheScreen) {
    replayfiles::ReplayFolder replays(folder.string(), log);
    {
        const filetrials::FileSizeLimit limit(4096);
        EXPECT_TRUE(replays.add(runOf(20.0, 600), true));
    }
    EXPECT_EQ(replays.failure(), "the file grew too large");
    EXPECT_THAT(log.str(), HasSubstr("Replay not saved to " + (folder / replayfiles::LastName).string()));
    replays.add(runOf(21.0), true);
    EXPECT_EQ(replays.failure(), "");

    std::ostringstream nowhere;
    replayfiles::ReplayFolder none("", nowhere);
    none.add(runOf(20.0), true);
    EXPECT_EQ(none.failure(), "no folder for the replays");
}

// Something other than a plain file where the best run's replay should be:
// read without waiting on it, moved aside as it is, and a new file starts.
TEST_F(ReplayFilesTest, APipeAFolderOrALinkGoneWrongInPlaceOfTheBestRunIsSetAside) {
    for (const oddentries::OddEntry& entry : oddentries::oddEntries) {
        SCOPED_TRACE(entry.name);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        const fs::path best = folder / replayfiles::BestName;
        ASSERT_NO_FATAL_FAILURE(entry.make(best, FileKind::Replay));
        const fs::file_type was = fs::symlink_status(best).type();
        std::ostringstream said;

        replayfiles::ReplayFolder replays(folder.string(), said);
        EXPECT_FALSE(replays.best());
        const std::string lines = said.str();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        EXPECT_THAT(lines, HasSubstr(oddentries::oddReason(entry, FileKind::Replay)));
        EXPECT_THAT(lines, HasSubstr("moved aside to " + (folder / "best.bad").string()));
        EXPECT_EQ(fs::symlink_status(folder / "best.bad").type(), was) << "set aside as it was";
        EXPECT_TRUE(replays.add(runOf(30.0), true));
        EXPECT_TRUE(replay::read(fileText(best)).ok);
    }
}

}  // namespace
