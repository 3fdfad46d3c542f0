// One whole game, played the same way every run: the real loop steps with a
// fixed key script through the key-state seam and a scripted clock through
// the clock seam. The first pass is long, as after a slow load; every pass
// after it takes 1/60 s. Holding the up arrow must reach the goal without a
// fall, the win lifts the player away, and once it is high enough the game
// starts over: the player is back at the start under normal gravity and the
// arrows move it again.
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Runs.h"
#include "app/Simulation.h"
#include "KeyScript.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "TextCount.h"

namespace {

constexpr double FirstPassSeconds = 2.0;
constexpr double PassSeconds = 1.0 / 60.0;

// The clock the passes read: the load took FirstPassSeconds, then each pass
// advances it by PassSeconds.

class ScriptedPlaythrough : public gamefix::ScriptedGameTest {
protected:
    void SetUp() override {
        gamefix::ScriptedGameTest::SetUp();
        std::srand(1);
    }

    // One pass of the game's loop at the scripted time. Drawing every pass
    // would cost minutes on a software renderer; the rules, the physics and
    // the particles do not depend on it, so most passes leave out only the
    // draw step (as the soak's logic runs do), and every `DrawEvery`th one
    // is the whole pass.
    static constexpr int DrawEvery = 10;
    void pass() {
        now() += passes == 0 ? FirstPassSeconds : PassSeconds;
        if (passes % DrawEvery == 0) {
            ASSERT_TRUE(runFramePass(window, state)) << "pass " << passes;
        } else {
            beginPass(window, state);
            controlStep(window, state);
            worldStep(state);
            ASSERT_TRUE(presentStep(window, state)) << "pass " << passes;
        }
        ++passes;
    }

    btVector3 playerAt() const { return gamefix::bodyOrigin(playerObject->getRigidBody()); }

    // A body carries this mark from the test; a respawned one does not.
    static constexpr int Marked = 0x51a7;
    void markBody() { playerObject->getRigidBody()->setUserIndex3(Marked); }
    bool sameBody() const { return playerObject->getRigidBody()->getUserIndex3() == Marked; }

    LoopState state;
    int passes = 0;
};

TEST_F(ScriptedPlaythrough, HoldingUpWinsWithoutAFallThenTheLiftedPlayerStartsOver) {
    const btVector3 start = playerAt();
    markBody();
    testing::internal::CaptureStdout();

    // The long first pass: nothing held yet, the world catches up on the load.
    pass();
    EXPECT_FLOAT_EQ(state.frameTime, static_cast<float>(FirstPassSeconds));
    ASSERT_FALSE(HasFatalFailure());

    // Up held until the goal line: within a minute and a half of game time.
    keyscript::heldKeys() = {GLFW_KEY_UP};
    constexpr int MaxPassesToWin = 90 * 60;
    while (!simulation->won() && passes < MaxPassesToWin) {
        pass();
        if (HasFatalFailure()) break;
    }
    keyscript::heldKeys().clear();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(simulation->won()) << "holding Up for " << passes << " passes";
    EXPECT_EQ(countOf(out, "GameOver\n"), 0u) << "no fall on the way";
    EXPECT_TRUE(runClock().finished()) << "one run, from its start to the goal";
    EXPECT_GE(countOf(out, "YOU WON !\n"), 1u);
    EXPECT_FLOAT_EQ(state.frameTime, static_cast<float>(PassSeconds));
    const int wonAt = passes;

    // Lifted: gravity turns upwards and the player rises until it starts over
    // (well within half a minute).
    EXPECT_GT(simulation->world()->getGravity().y(), 0.0f) << "the lifting gravity";
    testing::internal::CaptureStdout();
    markBody();
    float highest = playerAt().y();
    while (sameBody() && passes < wonAt + 30 * 60) {
        highest = std::max(highest, playerAt().y());
        pass();
        if (HasFatalFailure()) break;
    }
    out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(sameBody()) << "no restart within " << passes - wonAt << " passes";
    EXPECT_GT(highest, 195.0f) << "lifted up to the restart height before starting over";
    EXPECT_EQ(countOf(out, "GameOver\n"), 0u) << "the restart is no loss";

    // Back at the start, one physics step later, under normal gravity.
    const btVector3 restartAt = playerAt();
    EXPECT_NEAR(restartAt.x(), start.x(), 0.05f);
    EXPECT_NEAR(restartAt.y(), start.y(), 0.05f);
    EXPECT_NEAR(restartAt.z(), start.z(), 0.05f);
    EXPECT_EQ(simulation->world()->getGravity(), btVector3(0.0f, -9.81f, 0.0f));

    // And the game goes on: Up held during the fall onto the track moves the
    // player forward once the start has settled, with no new win or loss.
    testing::internal::CaptureStdout();
    for (int i = 0; i < 60; ++i) pass();
    const btVector3 landed = playerAt();
    keyscript::heldKeys() = {GLFW_KEY_UP};
    for (int i = 0; i < 360; ++i) pass();
    keyscript::heldKeys().clear();
    out = testing::internal::GetCapturedStdout();
    EXPECT_GT(playerAt().z(), landed.z() + 2.0f) << "Up moves the restarted player";
    EXPECT_GT(playerAt().y(), -100.0f);
    EXPECT_EQ(countOf(out, "GameOver\n"), 0u);
    EXPECT_EQ(countOf(out, "YOU WON !\n"), 0u);
}

}  // namespace
