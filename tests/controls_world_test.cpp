// The controls' answer carried into the real level: pushes on the player's
// body, the level body's turn, F4's filtering of every loaded texture, F10's
// debug drawing, a pause through the real loop pass that holds the world
// still, and a quick double tap through the real window.
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Simulation.h"
#include "KeyScript.h"
#include "anim/HirarchicAnim.h"
#include "app/Comforts.h"
#include "app/Loop.h"
#include "app/Runs.h"

#include "PrivateDisplay.h"

namespace {

// Real key events go to the focused window of the display: on one shared
// with another test's window they could reach that one instead.
const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

// The game's own key reading, before the fixtures replace it.
const KeyStateQuery windowKeys = keyStateQuery;

class ControlsWorldTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        keyStateQuery = keyscript::heldKeyDown;
        keyscript::heldKeys().clear();
        resetPlayState();
        playerObject->getRigidBody()->clearForces();
    }
    void TearDown() override {
        keyscript::heldKeys().clear();
        resetPlayState();
        playerObject->getRigidBody()->clearForces();
        testgl::GlTest::TearDown();
    }

    // One pass of the controls, carried out in full.
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) {
        std::string out = controls.pass(std::move(keys), dt);
        applyToWorld(controls.wanted);
        return out;
    }
    std::string tap(int key) {
        std::string out = pass({key});
        return out + pass({});
    }

    keyscript::ControlPasses controls;
};

// The keys' pushes as the world's steps take them: one step's force on
// the player, whatever the pass's length (the vertical ones are a step's
// share of a push).
TEST_F(ControlsWorldTest, PushesReachThePlayersBody) {
    struct Case {
        std::set<int> keys;
        float dt;
        btVector3 force;
    };
    const float step = rules::FixedStep;
    const Case cases[] = {
        {{GLFW_KEY_UP, GLFW_KEY_LEFT}, 0.016f, {10, 0, 10}},
        {{GLFW_KEY_PAGE_UP, GLFW_KEY_RIGHT}, 0.5f, {-10, -10 * step, 0}},
        {{GLFW_KEY_PAGE_DOWN}, 0.004f, {0, 10 * step, 0}},
        {{GLFW_KEY_DOWN, GLFW_KEY_UP}, 0.016f, {0, 0, 0}},
        {{}, 0.016f, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        pass(c.keys, c.dt);
        const btVector3 f = sim::pushOf(controls.wanted.held);
        EXPECT_NEAR(f.x(), c.force.x(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.y(), c.force.y(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.z(), c.force.z(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
    }
}

TEST_F(ControlsWorldTest, TheLevelsBodyTurnsAboutZThroughItsOwnOrigin) {
    btRigidBody* body = levelObject->getRigidBody();
    const btVector3 origin = body->getWorldTransform().getOrigin();
    // A second's steps with I held, whatever the passes' length.
    auto turnFor = [this](int key) {
        pass({key}, 0.05f);
        sim::StepInput input;
        input.controls = controls.wanted.held;
        for (int i = 0; i < rules::StepsPerSecond; ++i) simulation->step(input);
    };
    turnFor(GLFW_KEY_I);
    ASSERT_NEAR(simulation->levelAngle(), 0.3, 1e-6);
    btTransform motion;
    body->getMotionState()->getWorldTransform(motion);
    for (const btTransform& t : {body->getWorldTransform(), motion}) {
        const btQuaternion q = t.getRotation();
        EXPECT_NEAR(q.getAngle(), 0.3f, 1e-5f);
        EXPECT_NEAR(std::fabs(q.getAxis().z()), 1.0f, 1e-5f);
        EXPECT_EQ(t.getOrigin(), origin) << "the level turns about its own origin";
    }
    // The drawn level follows its body.
    levelObject->update(0.0f);
    EXPECT_NEAR(levelObject->modelMatrix[0][1], std::sin(0.3f), 1e-5f);
    // Back to the rest pose for the tests that follow.
    turnFor(GLFW_KEY_O);
    ASSERT_NEAR(simulation->levelAngle(), 0.0, 1e-6);
    levelObject->update(0.0f);
    simulation->place();
}

GLint minFilterOf(GLuint texture) {
    GLint filter = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return filter;
}

TEST_F(ControlsWorldTest, F4NamesTheFilterItAppliesToEveryLoadedTexture) {
    const GLuint playerTexture = playerObject->getTextureId();
    const GLuint levelTexture = levelObject->getTextureId();
    ASSERT_NE(playerTexture, 0u) << "the cube model has a texture";
    ASSERT_NE(levelTexture, 0u) << "the level model has a texture";
    const GLuint textures[] = {playerTexture, levelTexture, playerObject->cloudTexture};
    const GLint linear = minFilterOf(playerTexture);
    EXPECT_TRUE(linear == GL_LINEAR || linear == GL_LINEAR_MIPMAP_LINEAR) << linear;

    EXPECT_EQ(tap(GLFW_KEY_F4), "Tex Filtering switched to nearest\n");
    EXPECT_FALSE(texFilterLinear);
    EXPECT_TRUE(settingsChanged);
    for (GLuint texture : textures) EXPECT_EQ(minFilterOf(texture), GL_NEAREST) << texture;

    controls.state.cooldown = 0.0f;
    EXPECT_EQ(tap(GLFW_KEY_F4), "Tex Filtering switched to linear\n");
    EXPECT_TRUE(texFilterLinear);
    for (GLuint texture : textures) EXPECT_EQ(minFilterOf(texture), linear) << texture;
}

TEST_F(ControlsWorldTest, F10SwitchesTheDebugDrawingOnAndOff) {
    ASSERT_EQ(debugDrawer->getDebugMode(), 0);
    EXPECT_EQ(tap(GLFW_KEY_F10), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 1);
    controls.state.cooldown = 0.0f;
    EXPECT_EQ(tap(GLFW_KEY_F10), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 0);
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The real loop pass: paused, the player's body, the animation and the
// particles keep still with Up held; P again and they go on.
TEST_F(ControlsWorldTest, APausedLoopPassStepsNothingAndGoingOnMovesAgain) {
    GLFWwindow* window = gamefix::buildGame();
    // A start that has settled: Up starts a run at once.
    simulation->placeSettled();
    LoopState state;
    state.fixedFrameTime = 0.05f;
    keyscript::heldKeys() = {GLFW_KEY_UP};
    for (int i = 0; i < 4; ++i) runFramePass(window, state);  // particles in the air
    keyscript::heldKeys() = {GLFW_KEY_UP, GLFW_KEY_P};
    testing::internal::CaptureStdout();
    runFramePass(window, state);
    const std::string paused = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(startsWith(paused, "Paused, player at ")) << paused;
    ASSERT_TRUE(worldPaused());

    const btVector3 at = gamefix::bodyOrigin(playerObject->getRigidBody());
    const glm::mat4 animation = outerObject->modelMatrix;
    const glm::mat4 inner = innerObject->modelMatrix;
    const int particles = playerObject->particleCount;
    ASSERT_GT(particles, 0);
    const glm::vec3 particle(gx::scene::particlePositionSizeData[0], gx::scene::particlePositionSizeData[1],
                             gx::scene::particlePositionSizeData[2]);
    keyscript::heldKeys() = {GLFW_KEY_UP};
    for (int i = 0; i < 6; ++i) runFramePass(window, state);
    EXPECT_EQ(gamefix::bodyOrigin(playerObject->getRigidBody()), at);
    EXPECT_EQ(outerObject->modelMatrix, animation);
    EXPECT_EQ(innerObject->modelMatrix, inner);
    EXPECT_EQ(playerObject->particleCount, particles);
    EXPECT_EQ(glm::vec3(gx::scene::particlePositionSizeData[0], gx::scene::particlePositionSizeData[1],
                        gx::scene::particlePositionSizeData[2]),
              particle);

    keyscript::heldKeys() = {GLFW_KEY_UP, GLFW_KEY_P};
    runFramePass(window, state);
    EXPECT_FALSE(worldPaused());
    keyscript::heldKeys() = {GLFW_KEY_UP};
    for (int i = 0; i < 6; ++i) runFramePass(window, state);
    EXPECT_GT(gamefix::bodyOrigin(playerObject->getRigidBody()).z(), at.z()) << "Up pushes again";
    EXPECT_NE(outerObject->modelMatrix, animation) << "the animation goes on";
}

// Keys as a person presses them, through the X server to whichever window
// has the focus (xdotool's key names: F2, Up). Once the command has ended
// and a round trip to the server has come back, the server has sent the
// window its events: the next poll takes all of them.
void sendKeys(const std::string& script) {
    ASSERT_EQ(std::system(("xdotool " + script).c_str()), 0) << script;
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    XSync(x, False);
    XCloseDisplay(x);
}

// F2 pressed, let go of and pressed again between two passes of the real
// window (a quick double tap at a slow frame rate): two passes, two flips.
// Polling alone reads the key as held in both; the window's key events
// tell the second press.
TEST_F(ControlsWorldTest, AQuickDoubleTapInTheRealWindowFlipsTwice) {
    GLFWwindow* window = gamefix::buildGame();
    keyStateQuery = windowKeys;
    glfwShowWindow(window);
    glfwFocusWindow(window);
    for (int i = 0; i < 300 && !glfwGetWindowAttrib(window, GLFW_FOCUSED); ++i) glfwWaitEventsTimeout(0.01);
    ASSERT_TRUE(glfwGetWindowAttrib(window, GLFW_FOCUSED)) << "the window takes the keys";
    LoopState state;
    state.fixedFrameTime = 1.0f / 60.0f;
    runFramePass(window, state);
    ASSERT_FALSE(comforts.frameRateShown);

    // The taps a few milliseconds apart, as fingers make them.
    sendKeys("keydown F2 sleep 0.01 keyup F2 sleep 0.01 keydown F2");
    std::vector<bool> shown;
    for (int i = 0; i < 2; ++i) {
        runFramePass(window, state);
        shown.push_back(comforts.frameRateShown);
    }
    sendKeys("keyup F2");
    for (int i = 0; i < 2; ++i) {
        runFramePass(window, state);
        shown.push_back(comforts.frameRateShown);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, false, false})) << "the frame rate after each pass";

    glfwHideWindow(window);
}

// The focus the same way: the window system takes it from the window in a
// run (here to the screen itself: no window manager runs), the event
// reaches the game through the window's focus callback while the pass
// polls, and that pass pauses the run.
TEST_F(ControlsWorldTest, TheRealWindowLosingTheFocusInARunPausesIt) {
    GLFWwindow* window = gamefix::buildGame();
    glfwShowWindow(window);
    glfwFocusWindow(window);
    for (int i = 0; i < 300 && !glfwGetWindowAttrib(window, GLFW_FOCUSED); ++i) glfwWaitEventsTimeout(0.01);
    ASSERT_TRUE(glfwGetWindowAttrib(window, GLFW_FOCUSED));
    LoopState state;
    state.fixedFrameTime = 1.0f / 60.0f;
    // A start that has settled: Up starts a run at once.
    simulation->placeSettled();
    keyscript::heldKeys() = {GLFW_KEY_UP};
    for (int i = 0; i < 10; ++i) runFramePass(window, state);
    keyscript::heldKeys().clear();
    ASSERT_TRUE(runClock().running());
    testing::internal::CaptureStdout();
    runFramePass(window, state);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "in front, the run goes on";
    ASSERT_FALSE(comforts.paused);

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    XSetInputFocus(x, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    testing::internal::CaptureStdout();
    runFramePass(window, state);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Paused, the window is in the background, player at ", 0), 0u) << out;
    EXPECT_TRUE(comforts.paused);
    EXPECT_TRUE(comforts.pausedInBackground);

    glfwHideWindow(window);
}

}  // namespace
