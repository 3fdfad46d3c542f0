// The replay files on disk: the best and the last run survive a new start;
// a file that cannot be read is moved aside whole and never overwritten; a
// faster best kept by another game meanwhile is not replaced by a slower
// one; a folder that cannot be written to is one line and the runs are
// still known for this game.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/ReplayFiles.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

replay::Run runOf(double seconds) {
    replay::Run run;
    run.seconds = seconds;
    run.date = "2026-12-17 12:00:00";
    for (int i = 0; i <= 10; ++i) {
        replay::Sample s;
        s.time = static_cast<float>(seconds * i / 10.0);
        s.bodies[0].position = glm::vec3(0.0f, 15.0f, 46.0f * i);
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

}  // namespace
