// Timed runs through the real loop steps, with keys through the key-state
// seam and a scripted clock through the clock seam: the clock starts on the
// first push and counts only the passes that step the world (not paused,
// not minimised); a fall and the restart key (R) put the player back and
// reset it; crossing the goal ends the run once, keeps its time and says
// how it stands; a turned level or a vertical push makes it no record.
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Simulation.h"
#include "app/Comforts.h"
#include "app/Keyboard.h"
#include "app/Frame.h"
#include "app/Hud.h"
#include "app/Loop.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "core/PlayerFiles.h"
#include "core/ReplayFiles.h"
#include "core/Rules.h"
#include "TextCount.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using Phase = rules::RunClock::Phase;

constexpr double PassSeconds = 1.0 / 60.0;

// The level's body back to its start pose (the tests turn it).
void unturnLevel() { simulation->turnLevelTo(0.0); }

class RunsTest : public gamefix::ScriptedGameTest {
protected:
    void SetUp() override {
        gamefix::ScriptedGameTest::SetUp();
        unturnLevel();

        std::string pattern = (fs::temp_directory_path() / "quillmere-runs-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        openRecords(log, folder.string());
        // Every test starts at the start, under normal gravity, no run on.
        testing::internal::CaptureStdout();
        startOver();
        pass({});
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(runClock().state(), Phase::Waiting);
    }
    void TearDown() override {
        saveWinsBesideTheGame(false);
        closeReplays();
        unturnLevel();
        startOver();
        resetPlayState();
        closeRecords();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        gamefix::ScriptedGameTest::TearDown();
    }

    // R as the tests need it: back at the start, which has settled at once,
    // so that the next push starts a run.
    static void startOver() {
        restartRun();
        simulation->placeSettled();
    }
    // The passes a placed start takes to settle, with these keys down.
    void settle(const std::set<int>& keys = {}) { passes(simulation->settled().steps, keys); }

    // One pass of the game's loop with these keys down, without the draw
    // step (the runs do not depend on it; drawing costs seconds here).
    void pass(std::set<int> keys) {
        keyscript::heldKeys() = std::move(keys);
        now() += PassSeconds;
        beginPass(window, state);
        controlStep(window, state);
        worldStep(state);
        presentStep(window, state);
    }
    void passes(int count, const std::set<int>& keys) {
        for (int i = 0; i < count; ++i) pass(keys);
    }
    void tap(int key) {
        pass({key});
        pass({});
    }
    // Passes with `keys` down; returns what they printed.
    std::string played(int count, const std::set<int>& keys) {
        testing::internal::CaptureStdout();
        passes(count, keys);
        return testing::internal::GetCapturedStdout();
    }

    btVector3 playerAt() const { return gamefix::bodyOrigin(playerObject->getRigidBody()); }
    // A step after the placement: fallen a little, and pushed apart from
    // the cube, which starts in the same place.
    void expectAtStart() const {
        EXPECT_NEAR(playerAt().x(), rules::StartPosition.x, 0.01f);
        EXPECT_NEAR(playerAt().y(), rules::StartPosition.y, 0.05f);
        EXPECT_NEAR(playerAt().z(), rules::StartPosition.z, 0.2f);
    }
    // Beyond the goal line: the next pass's rules see the win.
    static void toTheGoal() { gamefix::placePlayer(0.0f, 5.0f, rules::GoalLine + 10.0f); }

    std::string recordsText() const {
        std::ostringstream text;
        text << std::ifstream(folder / "records.txt").rdbuf();
        return text.str();
    }

    LoopState state;
    fs::path folder;
    std::ostringstream log;
};

TEST_F(RunsTest, TheClockStartsOnTheFirstPushAndCountsOnlyPassesThatStepTheWorld) {
    passes(30, {});
    EXPECT_EQ(runClock().state(), Phase::Waiting) << "no push, no run";
    EXPECT_EQ(runClock().seconds(), 0.0);

    passes(60, {GLFW_KEY_UP});
    EXPECT_EQ(runClock().state(), Phase::Running);
    EXPECT_NEAR(runClock().seconds(), 1.0, 1e-5) << "the pass of the first push counts";

    // Paused: two seconds on the clock, none in the world.
    tap(GLFW_KEY_P);
    ASSERT_TRUE(comforts.paused);
    const double beforePause = runClock().seconds();
    passes(120, {GLFW_KEY_UP});
    EXPECT_EQ(runClock().seconds(), beforePause);
    tap(GLFW_KEY_P);
    ASSERT_FALSE(comforts.paused);
    // The pass that ends the pause steps the world once, and so does the
    // one after it.
    EXPECT_NEAR(runClock().seconds(), beforePause + 2 * PassSeconds, 1e-5);

    // Minimised: the world waits, and so does the run's clock.
    const double beforeMinimised = runClock().seconds();
    minimised() = true;
    passes(30, {});
    minimised() = false;
    EXPECT_EQ(runClock().seconds(), beforeMinimised);
    passes(30, {GLFW_KEY_UP});
    EXPECT_NEAR(runClock().seconds(), beforeMinimised + 0.5, 1e-5);

    // Frame time is what counts, however long the passes are.
    state.fixedFrameTime = 0.1f;
    passes(10, {});
    state.fixedFrameTime = 0.0f;
    EXPECT_NEAR(runClock().seconds(), beforeMinimised + 1.5, 1e-5);

    // A stall of ten seconds: the world takes at most 8 steps of 1/60 s in
    // a pass (the game slows down rather than jumping ahead), and the run
    // counts what the world did.
    state.fixedFrameTime = 10.0f;
    pass({});
    state.fixedFrameTime = 0.0f;
    EXPECT_NEAR(runClock().seconds(), beforeMinimised + 1.5 + 8.0 / 60.0, 1e-4);
}

// The window's focus arrives through noteFocus, as the focus callback
// calls it while the pass polls events.
TEST_F(RunsTest, TheWindowInTheBackgroundPausesARunUntilPOrANewArrowPress) {
    // No run on: the focus may come and go, the world is not paused.
    noteFocus(false);
    passes(10, {});
    noteFocus(true);
    EXPECT_FALSE(comforts.paused) << "no run, no pause";

    passes(60, {GLFW_KEY_UP});
    ASSERT_EQ(runClock().state(), Phase::Running);

    // Lost with an arrow held: paused in the pass that hears of it, and the
    // arrow still held is no press.
    const double beforeLoss = runClock().seconds();
    noteFocus(false);
    EXPECT_THAT(played(1, {GLFW_KEY_UP}), HasSubstr("Paused, the window is in the background, player at "));
    EXPECT_TRUE(comforts.paused);
    EXPECT_TRUE(comforts.pausedInBackground);
    passes(30, {GLFW_KEY_UP});
    passes(90, {});
    // Back in front: nothing goes on until the player presses.
    noteFocus(true);
    passes(60, {});
    EXPECT_TRUE(comforts.paused);
    EXPECT_EQ(runClock().seconds(), beforeLoss) << "the clock counted time in the background";
    // A new press of an arrow goes on and pushes in the same pass.
    const std::string out = played(1, {GLFW_KEY_LEFT});
    EXPECT_THAT(out, HasSubstr("Going on, player at "));
    EXPECT_FALSE(comforts.paused);
    EXPECT_FALSE(comforts.pausedInBackground);
    EXPECT_TRUE(state.moved);
    EXPECT_NEAR(runClock().seconds(), beforeLoss + PassSeconds, 1e-5);

    // Lost and found again between two passes: still a loss. P goes on.
    noteFocus(false);
    noteFocus(true);
    pass({});
    ASSERT_TRUE(comforts.pausedInBackground);
    const double beforeP = runClock().seconds();
    passes(30, {});
    tap(GLFW_KEY_P);
    EXPECT_FALSE(comforts.paused);
    EXPECT_NEAR(runClock().seconds(), beforeP + 2 * PassSeconds, 1e-5);

    // Paused with P and then sent to the background: an arrow does not go
    // on from P's pause, P does.
    tap(GLFW_KEY_P);
    noteFocus(false);
    pass({});
    EXPECT_FALSE(comforts.pausedInBackground);
    noteFocus(true);
    tap(GLFW_KEY_UP);
    EXPECT_TRUE(comforts.paused) << "an arrow ended a pause made with P";
    tap(GLFW_KEY_P);
    EXPECT_FALSE(comforts.paused);

    // A finished run has no clock to stop: the background does not pause.
    toTheGoal();
    played(2, {});
    ASSERT_EQ(runClock().state(), Phase::Finished);
    noteFocus(false);
    pass({});
    EXPECT_FALSE(comforts.paused);
}

TEST_F(RunsTest, AFallAndTheRestartKeyPutThePlayerBackAndResetTheClock) {
    passes(30, {GLFW_KEY_UP});
    ASSERT_TRUE(runClock().running());

    // A fall: "GameOver" once, the message for two seconds, a new run waits.
    gamefix::placePlayer(0.0f, rules::LossHeight - 50.0f, 10.0f);
    std::string out = played(1, {});
    EXPECT_EQ(countOf(out, "GameOver\n"), 1u);
    EXPECT_EQ(runClock().state(), Phase::Waiting);
    EXPECT_EQ(runClock().seconds(), 0.0);
    EXPECT_FLOAT_EQ(runNews.fellShownFor, FellMessageSeconds);

    // R a few seconds into the next run: back at the start, no "GameOver".
    // Up held through the fall onto the pad starts the run once it has
    // settled.
    settle({GLFW_KEY_UP});
    passes(180, {GLFW_KEY_UP});
    ASSERT_TRUE(runClock().running());
    ASSERT_GT(playerAt().z(), rules::StartPosition.z + 1.0f) << "the player moved off the start";
    testing::internal::CaptureStdout();
    pass({GLFW_KEY_R});
    expectAtStart();
    pass({});
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "no GameOver, nothing at all";
    EXPECT_EQ(runClock().state(), Phase::Waiting);
    EXPECT_EQ(runClock().seconds(), 0.0);
    EXPECT_EQ(simulation->world()->getGravity(), btVector3(0.0f, -9.81f, 0.0f));

    // R in the same pass as letting go of Up: the push read in that pass
    // starts no clock and moves nothing; the player stands and waits.
    settle();
    passes(60, {GLFW_KEY_UP});
    ASSERT_TRUE(runClock().running());
    pass({GLFW_KEY_UP, GLFW_KEY_R});
    settle();
    EXPECT_EQ(runClock().state(), Phase::Waiting);
    EXPECT_EQ(runClock().seconds(), 0.0);
    // It settles where every start settles; one pass's push would have
    // carried it off.
    EXPECT_NEAR(playerAt().z(), simulation->settled().poses[sim::Player].getOrigin().z(), 0.01f);
    passes(30, {GLFW_KEY_UP});
    EXPECT_NEAR(runClock().seconds(), 0.5, 1e-5) << "the next push starts it";

    // Held for many passes, R acts once: the player falls onto the pad and
    // is not put back up again.
    passes(60, {GLFW_KEY_R});
    EXPECT_LT(playerAt().y(), rules::StartPosition.y - 1.0f) << "one restart per press";

    // Paused, R does nothing, then or later.
    settle();
    passes(120, {GLFW_KEY_UP});
    tap(GLFW_KEY_P);
    tap(GLFW_KEY_R);
    tap(GLFW_KEY_P);
    EXPECT_GT(playerAt().z(), rules::StartPosition.z + 1.0f);
    EXPECT_TRUE(runClock().running());
}

TEST_F(RunsTest, RestartingAfterAWinLandsUnderNormalGravityWithoutWinningAgain) {
    passes(9, {GLFW_KEY_UP});
    toTheGoal();
    std::string out = played(5, {});
    ASSERT_EQ(countOf(out, "YOU WON !\n"), 5u);
    ASSERT_GT(simulation->world()->getGravity().y(), 0.0f) << "lifted";
    out = played(1, {GLFW_KEY_R});
    out += played(60, {});
    EXPECT_THAT(out, Not(HasSubstr("YOU WON !")));
    EXPECT_THAT(out, Not(HasSubstr("GameOver")));
    EXPECT_EQ(simulation->world()->getGravity(), btVector3(0.0f, -9.81f, 0.0f));
    EXPECT_LT(playerAt().y(), rules::StartPosition.y) << "falls onto the start pad";
}

TEST_F(RunsTest, CrossingTheGoalEndsTheRunOnceKeepsItsTimeAndTellsHowItStands) {
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    std::string out = played(1, {});
    EXPECT_THAT(out, HasSubstr("YOU WON !\nTime: 0.50 s (new best)\n"));
    EXPECT_TRUE(runClock().finished());
    EXPECT_TRUE(runNews.resultShown);
    EXPECT_TRUE(runNews.resultNewBest);

    // Beyond the line for many passes: the time stands and is told once.
    out = played(30, {GLFW_KEY_UP});
    EXPECT_EQ(countOf(out, "Time: "), 0u);
    EXPECT_NEAR(runClock().seconds(), 0.5, 1e-5);
    EXPECT_THAT(recordsText(), HasSubstr("\n0.500 "));

    // The next run is slower: the best stands and is named.
    startOver();
    EXPECT_TRUE(runNews.resultShown) << "the result stays until the next run starts";
    passes(59, {GLFW_KEY_UP});
    EXPECT_FALSE(runNews.resultShown);
    toTheGoal();
    out = played(1, {});
    EXPECT_THAT(out, HasSubstr("Time: 1.00 s (best 0.50 s)\n"));
    EXPECT_FALSE(runNews.resultNewBest);
    EXPECT_DOUBLE_EQ(bestTimes()->bestSeconds(), 0.5);
    EXPECT_EQ(bestTimes()->best().size(), 2u);
    EXPECT_EQ(log.str(), "") << "the records folder gave no trouble";

    // A new start of the game reads both back.
    std::ostringstream again;
    openRecords(again, folder.string());
    EXPECT_EQ(bestTimes()->best().size(), 2u);
}

// The game saves a win beside the frame that crosses the goal line: that
// frame hands the saves over and tells nothing; the pass that finds them
// done tells the result, and by then the files are on the disk, so whoever
// reads the line (a person, a test, a script) finds them written.
TEST_F(RunsTest, AWinSavedBesideTheGameIsToldOnlyOnceItsFilesAreOnTheDisk) {
    openReplays(log, folder.string());
    const fs::path replays = replayfiles::folderIn(folder.string());
    saveWinsBesideTheGame(true);
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    std::string out = played(1, {});
    EXPECT_THAT(out, HasSubstr("YOU WON !"));
    EXPECT_THAT(out, Not(HasSubstr("Time: "))) << "the frame that crosses the line waits for no save";
    EXPECT_FALSE(runNews.resultShown);
    EXPECT_THAT(shownBestTimes(), ::testing::IsEmpty());

    // The disk takes what it takes; the passes go on meanwhile.
    for (int i = 0; i < 2000 && out.find("Time: ") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out += played(1, {});
    }
    ASSERT_THAT(out, HasSubstr("Time: 0.50 s (new best)\n"));
    EXPECT_THAT(recordsText(), HasSubstr("\n0.500 "));
    ASSERT_TRUE(fs::exists(replays / replayfiles::BestName)) << "told before the best run was on the disk";
    EXPECT_TRUE(fs::exists(replays / replayfiles::LastName));
    EXPECT_TRUE(runNews.resultShown);
    EXPECT_TRUE(runNews.resultNewBest);
    ASSERT_EQ(shownBestTimes().size(), 1u);
    EXPECT_DOUBLE_EQ(shownBestTimes().front().seconds, 0.5);
    ASSERT_NE(bestKeptRun(), nullptr);
    EXPECT_NEAR(bestKeptRun()->seconds, 0.5, 1e-5);
    EXPECT_EQ(ghostRun(), bestKeptRun());

    // A slower win with the game closed at once: its end waits for the
    // saves and tells the result.
    startOver();
    passes(59, {GLFW_KEY_UP});
    toTheGoal();
    out = played(1, {});
    EXPECT_THAT(out, Not(HasSubstr("Time: ")));
    testing::internal::CaptureStdout();
    finishWinSaves();
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Time: 1.00 s (best 0.50 s)\n");
    EXPECT_THAT(recordsText(), HasSubstr("\n1.000 "));
    EXPECT_EQ(shownBestTimes().size(), 2u);
    EXPECT_NEAR(lastFinishedRun()->seconds, 1.0, 1e-5);
    EXPECT_NEAR(bestKeptRun()->seconds, 0.5, 1e-5);
    EXPECT_EQ(log.str(), "") << "the folders gave no trouble";
}

// A disk with no room left, through the writer's seam: every write the
// player's files make fails as a full disk's does.
ssize_t diskFull(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}

std::vector<std::string> panel() {
    const char* lines[4];
    const int count = winPanelLines(lines);
    return std::vector<std::string>(lines, lines + count);
}

// The console says what was not saved, as ever; the win's panel says it
// too, in place of "New best time", which after the next start would not
// be true, or under how the run stands.
TEST_F(RunsTest, AWinOnAFullDiskSaysOnThePanelWhatWasNotSaved) {
    openReplays(log, folder.string());
    playerfiles::writeCall = diskFull;
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    std::string out = played(1, {});
    EXPECT_THAT(out, HasSubstr("Time: 0.50 s (new best)\n"));
    EXPECT_THAT(log.str(), HasSubstr("Best times not saved to " + (folder / "records.txt").string() +
                                     ": No space left on device\n"));
    EXPECT_THAT(log.str(), HasSubstr("Replay not saved to "));
    EXPECT_EQ(runNews.notSaved, "no space left on the disk");
    EXPECT_EQ(panel(), std::vector<std::string>({"YOU WON !", "00:00.50", "Not saved: no space left on the disk"}));

    // Slower, still on the full disk: how it stands, then what was lost.
    startOver();
    passes(59, {GLFW_KEY_UP});
    toTheGoal();
    played(1, {});
    EXPECT_EQ(panel(), std::vector<std::string>(
                           {"YOU WON !", "00:01.00", "best 00:00.50", "Not saved: no space left on the disk"}));

    // Room again: the next win is kept and says nothing of the disk.
    playerfiles::writeCall = nullptr;
    startOver();
    passes(59, {GLFW_KEY_UP});
    toTheGoal();
    played(1, {});
    EXPECT_EQ(runNews.notSaved, "");
    EXPECT_EQ(panel(), std::vector<std::string>({"YOU WON !", "00:01.00", "best 00:00.50"}));
    EXPECT_THAT(recordsText(), HasSubstr("\n0.500 "));
}

// One run, one time: the console's line, the win's panel and F1's best
// times show the same hundredth, also for a time that lies on the half of
// one (kept to the millisecond, it would round the other way).
TEST_F(RunsTest, TheConsoleThePanelAndTheBestTimesShowOneTime) {
    passes(30, {GLFW_KEY_UP});
    // One pass long enough to bring the clock to the half hundredth.
    const double half = 0.505;
    keyscript::heldKeys() = {GLFW_KEY_UP};
    now() += half - runClock().seconds();
    beginPass(window, state);
    controlStep(window, state);
    worldStep(state);
    presentStep(window, state);
    const double seconds = runClock().seconds();
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "the run's time " << seconds);
    toTheGoal();
    const std::string out = played(1, {});
    double said = 0.0;
    ASSERT_EQ(std::sscanf(out.substr(out.find("Time: ")).c_str(), "Time: %lf s", &said), 1) << out;
    char console[32];
    std::snprintf(console, sizeof console, "00:%05.2f", said);

    EXPECT_EQ(panel().at(1), console);
    const char* best[4];
    ASSERT_EQ(bestTimesLines(best), 2);
    EXPECT_EQ(std::string(best[1]).substr(0, 11), std::string("1. ") + console);
    // And as the file keeps it, at the next start.
    std::ostringstream again;
    openRecords(again, folder.string());
    ASSERT_EQ(bestTimesLines(best), 2);
    EXPECT_EQ(std::string(best[1]).substr(0, 11), std::string("1. ") + console) << recordsText();
}

struct Bend {
    const char* name;
    int key;
    bool record;
};

TEST_F(RunsTest, ATurnedLevelOrAVerticalPushMakesTheRunNoRecordButTheFreeCameraDoesNot) {
    const Bend bends[] = {
        {"I turns the level", GLFW_KEY_I, false},         {"O turns it back the other way", GLFW_KEY_O, false},
        {"Page Up pushes down", GLFW_KEY_PAGE_UP, false}, {"Page Down pushes up", GLFW_KEY_PAGE_DOWN, false},
        {"W flies the free camera", GLFW_KEY_W, true},    {"C sinks the free camera", GLFW_KEY_C, true},
    };
    int pushes = 10;
    for (const Bend& bend : bends) {
        SCOPED_TRACE(bend.name);
        startOver();
        unturnLevel();
        // Each run a pass longer than the one before, so that no two are
        // the same run in the file.
        ++pushes;
        passes(pushes, {GLFW_KEY_UP});
        passes(4, {GLFW_KEY_UP, bend.key});
        EXPECT_EQ(runClock().isRecord(), bend.record);
        const std::string before = recordsText();
        toTheGoal();
        const std::string out = played(1, {});
        char time[32];
        std::snprintf(time, sizeof time, "Time: %.2f s (", (pushes + 5) * PassSeconds);
        EXPECT_THAT(out, HasSubstr(time)) << out;
        EXPECT_EQ(countOf(out, "(not a record)"), bend.record ? 0u : 1u) << out;
        EXPECT_EQ(recordsText() == before, !bend.record) << "only a record is kept";
        EXPECT_EQ(runNews.resultIsRecord, bend.record);
    }

    // A level left turned before the run makes it no record from the start.
    startOver();
    passes(3, {GLFW_KEY_I});
    startOver();
    EXPECT_FALSE(runClock().isRecord());
    unturnLevel();
    startOver();
    EXPECT_TRUE(runClock().isRecord());
}

TEST_F(RunsTest, EveryFinishedRunIsRecordedAndTheFastestRecordIsKeptForTheGhost) {
    EXPECT_EQ(bestKeptRun(), nullptr);
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    played(1, {});
    const replay::Run* last = lastFinishedRun();
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->seconds, 0.5, 1e-5);
    // A sample per pass from the push on; the last is the pose that crossed
    // the line, at the run's time.
    ASSERT_EQ(last->samples.size(), 31u);
    EXPECT_EQ(last->samples.back().time, static_cast<float>(runClock().seconds()));
    EXPECT_GT(last->samples.back().bodies[replay::PlayerBody].position.z, rules::GoalLine);
    EXPECT_GT(glm::distance(last->samples[29].bodies[replay::PlayerBody].position,
                            last->samples[0].bodies[replay::PlayerBody].position),
              0.2f)
        << "the samples follow the body";
    EXPECT_LT(last->samples[29].bodies[replay::PlayerBody].position.z, rules::GoalLine);
    ASSERT_NE(bestKeptRun(), nullptr);
    EXPECT_EQ(bestKeptRun()->seconds, last->seconds);
    EXPECT_TRUE(replay::read(replay::write(*last)).ok);

    struct Next {
        const char* name;
        std::set<int> keys;
        int passes;
        bool finishes;
        double last, best;
    };
    const Next runs[] = {
        {"a slower run is the last, not the best", {GLFW_KEY_UP}, 60, true, 1.0, 0.5},
        {"a run ended by R is neither", {GLFW_KEY_UP}, 10, false, 1.0, 0.5},
        {"a faster run pushed down is no record", {GLFW_KEY_UP, GLFW_KEY_PAGE_UP}, 20, true, 20 * PassSeconds, 0.5},
        {"a faster record is the best", {GLFW_KEY_UP}, 24, true, 24 * PassSeconds, 24 * PassSeconds},
    };
    for (const Next& run : runs) {
        SCOPED_TRACE(run.name);
        startOver();
        passes(run.passes - (run.finishes ? 1 : 0), run.keys);
        if (run.finishes) {
            toTheGoal();
            played(1, {});
        }
        ASSERT_NE(lastFinishedRun(), nullptr);
        EXPECT_NEAR(lastFinishedRun()->seconds, run.last, 1e-5);
        EXPECT_NEAR(bestKeptRun()->seconds, run.best, 1e-5);
        EXPECT_EQ(ghostRun(), bestKeptRun());
    }
}

// The frame as drawn now, read back from the window.
std::vector<unsigned char> drawnFrame(int& width, int& height) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    placeCamera();
    drawScene();
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    width = viewport[2];
    height = viewport[3];
    std::vector<unsigned char> rgba(static_cast<size_t>(width * height * 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

TEST_F(RunsTest, TheGhostFollowsTheKeptRunAtTheRunsTimeAndGSwitchesIt) {
    // No kept run, no ghost.
    passes(2, {});
    EXPECT_EQ(ghostModel(), nullptr);
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    played(1, {});
    ASSERT_NE(bestKeptRun(), nullptr);

    // The next run, pushed the other way: the ghost stands at the start
    // until the push, then is where the kept run was after as long.
    startOver();
    pass({});
    ASSERT_NE(ghostModel(), nullptr);
    const glm::vec3 start = bestKeptRun()->samples.front().bodies[replay::PlayerBody].position;
    EXPECT_LT(glm::distance(glm::vec3((*ghostModel())[3]), start), 1e-4f);
    passes(12, {GLFW_KEY_DOWN});
    // Both drawn where the picture stands: the pass's steps all taken, the
    // last one not yet shown whole (passes of exactly a step show the pose
    // before it).
    const replay::Sample kept = replay::poseAt(bestKeptRun()->samples, runClock().seconds() - PassSeconds);
    EXPECT_GT(runClock().seconds(), 0.15);
    EXPECT_LT(glm::distance(glm::vec3((*ghostModel())[3]), kept.bodies[replay::PlayerBody].position), 1e-3f);

    // Seen through: the frame with the ghost differs from the one without
    // only by a pale blue tint.
    // Seen from the side by the free camera, so the player hides no part.
    const glm::vec3 ghostAt((*ghostModel())[3]);
    flyingView = true;
    flyPosition = ghostAt + glm::vec3(12.0f, 3.0f, 0.0f);
    flyFront = glm::normalize(ghostAt - flyPosition);
    int width = 0, height = 0;
    const std::vector<unsigned char> with = drawnFrame(width, height);
    // The world stands still between the two pictures: G's action alone.
    testing::internal::CaptureStdout();
    toggleGhost();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Ghost hidden\n");
    EXPECT_EQ(ghostModel(), nullptr);
    const std::vector<unsigned char> without = drawnFrame(width, height);
    int tinted = 0, other = 0;
    for (size_t i = 0; i < with.size(); i += 4) {
        if (std::abs(with[i + 2] - without[i + 2]) <= 8 && std::abs(with[i] - without[i]) <= 8) continue;
        // Blending towards (0.55, 0.8, 1.0) raises blue at least as much as red.
        if (with[i + 2] - without[i + 2] >= with[i] - without[i]) {
            ++tinted;
        } else {
            ++other;
        }
    }
    EXPECT_GT(tinted, 20) << "the ghost is in the picture";
    // Where the background is sky blue already, only red can rise.
    EXPECT_GT(tinted, 2 * other);

    flyingView = false;
    flyPosition = flyStartPosition;
    flyFront = flyStartFront;
    // G, pressed: shown again, for the rest of the game.
    played(1, {});
    EXPECT_EQ(played(1, {GLFW_KEY_G}), "Ghost shown\n");
    EXPECT_NE(ghostModel(), nullptr);
    // A new start of play forgets the kept runs but not the switch.
    resetPlayState();
    EXPECT_TRUE(ghostWanted());
    EXPECT_EQ(bestKeptRun(), nullptr);
}

TEST_F(RunsTest, VWatchesTheBestKeptRunToTheGoalAtItsTimeAndPutsThePlayerBackAtTheStart) {
    EXPECT_EQ(played(1, {GLFW_KEY_V}), "Replay: no kept run to watch yet\n");
    EXPECT_FALSE(watchingReplay());
    passes(29, {GLFW_KEY_UP});
    toTheGoal();
    played(1, {});
    const std::string recordsBefore = recordsText();
    startOver();
    passes(5, {GLFW_KEY_UP});
    // Paused before V: the replay still plays (P is the replay's from V on).
    played(1, {GLFW_KEY_P});
    ASSERT_TRUE(comforts.paused);

    std::string out = played(1, {GLFW_KEY_V});
    EXPECT_THAT(out, HasSubstr("Replay of the run of " + bestKeptRun()->date + ": 0.50 s\n"));
    ASSERT_TRUE(watchingReplay());
    EXPECT_FALSE(comforts.paused);
    EXPECT_EQ(ghostModel(), nullptr) << "no ghost over its own replay";
    // At 1x the player is where the kept run had it after as long, and the
    // goal line is crossed within a pass of the recorded time; nothing of it
    // is a win or a record.
    double crossedAt = -1.0;
    out.clear();
    for (int i = 0; i < 40 && crossedAt < 0.0; ++i) {
        out += played(1, {});
        const replay::Sample kept = replay::poseAt(bestKeptRun()->samples, watchedReplay().time());
        EXPECT_LT(playerAt().distance(
                      btVector3(kept.bodies[0].position.x, kept.bodies[0].position.y, kept.bodies[0].position.z)),
                  1e-3f);
        if (playerAt().z() > rules::GoalLine) crossedAt = watchedReplay().time();
    }
    EXPECT_NEAR(crossedAt, bestKeptRun()->seconds, PassSeconds + 1e-6);
    EXPECT_THAT(out, Not(HasSubstr("YOU WON")));
    EXPECT_THAT(out, Not(HasSubstr("Time:")));
    EXPECT_EQ(recordsText(), recordsBefore);

    // P holds it, the arrows seek and change the speed.
    struct Step {
        int key;
        const char* line;
        double time;  // after the key's pass and one more
        float speed;
    };
    const Step steps[] = {
        // Each key acts before its pass moves the replay on.
        {GLFW_KEY_LEFT, "", 2 * PassSeconds, 1.0f},
        {GLFW_KEY_P, "Replay paused\n", 2 * PassSeconds, 1.0f},
        {GLFW_KEY_UP, "Replay speed 2x\n", 2 * PassSeconds, 2.0f},
        {GLFW_KEY_P, "Replay going on\n", 6 * PassSeconds, 2.0f},
        {GLFW_KEY_DOWN, "Replay speed 1x\n", 8 * PassSeconds, 1.0f},
        // Seeking past the goal line shows the run beyond it again.
        {GLFW_KEY_RIGHT, "Replay at the goal line: 0.500 s (the run's time 0.500 s)\n", 0.5, 1.0f},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        // Two statements: the key's pass first.
        const std::string a = played(1, {step.key});
        const std::string b = played(1, {});
        EXPECT_EQ(a + b, step.line);
        EXPECT_NEAR(watchedReplay().time(), step.time, 1e-6);
        EXPECT_EQ(watchedReplay().speed(), step.speed);
    }
    EXPECT_FALSE(comforts.paused) << "P went to the replay";

    // V ends it: the player at the start, a new run waiting.
    out = played(1, {GLFW_KEY_V});
    EXPECT_EQ(out, "Replay ended\n");
    EXPECT_FALSE(watchingReplay());
    expectAtStart();
    EXPECT_EQ(runClock().state(), Phase::Waiting);
    EXPECT_NE(ghostModel(), nullptr);
}

}  // namespace
