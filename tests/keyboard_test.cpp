// The keyboard step, driven through the key-state query with the real level:
// toggles that act once per press and their cool-down, the keypad counters, free-camera flight, the
// pushes on the player's body, turning the level and the debug switch.
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Keyboard.h"

namespace {

std::set<int> heldKeys;

bool fakeKeyDown(GLFWwindow*, int key) { return heldKeys.count(key) != 0; }

class KeyboardTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        keyStateQuery = fakeKeyDown;
        forgetKeyPresses();
        heldKeys.clear();
        cooldown = 0.0f;
        moved = false;
        flyingView = wireFrame = frustrumCulling = false;
        texFilterLinear = blending = true;
        settingsChanged = false;
        cellShadingAtt = cellShadingCol = 0;
        flyPosition = glm::vec3(-20.0f, 0.0f, -50.0f);
        flyFront = glm::vec3(0.0f, 0.0f, 1.0f);
        if (debugDrawer->getDebugMode() != 0) debugDrawer->setDebugMode(0);
        playerObject->getRigidBody()->clearForces();
    }
    void TearDown() override {
        // Lets go of every key, for the tests that follow.
        pass({});
        testgl::GlTest::TearDown();
    }

    // One keyboard step with the given keys down; returns what it printed.
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) {
        heldKeys = std::move(keys);
        testing::internal::CaptureStdout();
        processKeyboard(nullptr, dt, cooldown, moved);
        heldKeys.clear();
        return testing::internal::GetCapturedStdout();
    }

    // A tap: down in one pass, up in the next (with sticky keys this is also
    // what a press and release between two polls reads as).
    std::string tap(int key, float dt = 1.0f / 60.0f) {
        std::string out = pass({key}, dt);
        return out + pass({}, dt);
    }

    float cooldown = 0.0f;
    bool moved = false;
};

struct ToggleCase {
    int key;
    bool* flag;
    const char* lineFromStart;  // the flags start as the game starts them
    const char* lineBack;
    bool marksSettings;
};

const ToggleCase toggleCases[] = {
    {GLFW_KEY_K, &flyingView, "flyingView switched on\n", "flyingView switched Off\n", false},
    {GLFW_KEY_F3, &wireFrame, "wireFrame switched on\n", "wireFrame switched Off\n", true},
    {GLFW_KEY_F4, &texFilterLinear, "Tex Filtering switched to nearest\n", "Tex Filtering switched to linear\n", true},
    {GLFW_KEY_F8, &frustrumCulling, "frustrumCulling switched on\n", "frustrumCulling switched Off\n", true},
    {GLFW_KEY_F9, &blending, "Blending switched Off\n", "Blending switched on\n", true},
};

TEST_F(KeyboardTest, EachToggleFlipsOncePerTapAndNamesTheNewState) {
    for (const ToggleCase& c : toggleCases) {
        const bool start = *c.flag;
        settingsChanged = false;
        cooldown = 0.0f;
        EXPECT_EQ(tap(c.key), c.lineFromStart);
        EXPECT_EQ(*c.flag, !start) << c.lineFromStart;
        EXPECT_EQ(settingsChanged, c.marksSettings) << c.lineFromStart;
        cooldown = 0.0f;
        EXPECT_EQ(tap(c.key), c.lineBack);
        EXPECT_EQ(*c.flag, start) << c.lineBack;
    }
}

TEST_F(KeyboardTest, AHeldToggleActsOnceWhateverTheFrameRate) {
    for (const float dt : {1.0f / 500.0f, 1.0f / 60.0f, 1.0f / 7.0f}) {
        for (const ToggleCase& c : toggleCases) {
            const bool start = *c.flag;
            std::string out;
            // Held for two seconds, far past every cool-down.
            for (int i = 0; i < static_cast<int>(2.0f / dt); ++i) out += pass({c.key}, dt);
            EXPECT_EQ(out, c.lineFromStart) << "dt " << dt;
            EXPECT_EQ(*c.flag, !start);
            // Released and pressed again: one more.
            for (int i = 0; i < static_cast<int>(0.3f / dt) + 1; ++i) pass({}, dt);
            EXPECT_EQ(tap(c.key, dt), c.lineBack) << "dt " << dt;
            EXPECT_EQ(*c.flag, start);
            for (int i = 0; i < static_cast<int>(0.3f / dt) + 1; ++i) pass({}, dt);
        }
        std::string out;
        for (int i = 0; i < static_cast<int>(2.0f / dt); ++i) out += pass({GLFW_KEY_F10}, dt);
        EXPECT_EQ(out, "debug on\n") << "dt " << dt;
        for (int i = 0; i < static_cast<int>(0.3f / dt) + 1; ++i) pass({}, dt);
        EXPECT_EQ(tap(GLFW_KEY_F10, dt), "debug on\n");
        EXPECT_EQ(debugDrawer->getDebugMode(), 0);
        for (int i = 0; i < static_cast<int>(0.3f / dt) + 1; ++i) pass({}, dt);
    }
}

// GLFW's key state with sticky keys on: a release leaves the key stuck down
// until one read has returned it as pressed.
struct StickyKeys {
    enum State { Up, Down, Stuck };
    std::map<int, State> keys;
    // The window's key callback hears of the press, as GLFW's does.
    void press(int key) {
        keys[key] = Down;
        noteKeyEvent(key, GLFW_PRESS);
    }
    void release(int key) {
        if (keys[key] == Down) keys[key] = Stuck;
    }
    void tap(int key) {
        press(key);
        release(key);
    }
    bool read(int key) {
        State& state = keys[key];
        if (state == Stuck) {
            state = Up;
            return true;
        }
        return state == Down;
    }
};
StickyKeys sticky;

TEST_F(KeyboardTest, WithStickyKeysEveryTapCountsAndAHoldCountsOnce) {
    sticky = StickyKeys();
    keyStateQuery = [](GLFWwindow*, int key) { return sticky.read(key); };
    auto step = [&] {
        testing::internal::CaptureStdout();
        processKeyboard(nullptr, 0.25f, cooldown, moved);
        return testing::internal::GetCapturedStdout();
    };
    // Tapped between every two polls, four passes in a row.
    std::string out;
    for (int i = 0; i < 4; ++i) {
        sticky.tap(GLFW_KEY_F3);
        out += step();
    }
    EXPECT_EQ(out, "wireFrame switched on\nwireFrame switched Off\nwireFrame switched on\nwireFrame switched Off\n");

    // Held over many passes, then let go: one press.
    out.clear();
    sticky.press(GLFW_KEY_F9);
    for (int i = 0; i < 6; ++i) out += step();
    sticky.release(GLFW_KEY_F9);
    out += step();
    out += step();
    EXPECT_EQ(out, "Blending switched Off\n");

    // Down at one poll, then let go of and tapped again before the next:
    // the key reads as held both times, and the second press counts.
    out.clear();
    sticky.press(GLFW_KEY_F3);
    out += step();
    sticky.release(GLFW_KEY_F3);
    sticky.tap(GLFW_KEY_F3);
    out += step();
    out += step();
    EXPECT_EQ(out, "wireFrame switched on\nwireFrame switched Off\n");

    // Two taps between the same two polls are one press to GLFW.
    sticky.tap(GLFW_KEY_F10);
    sticky.tap(GLFW_KEY_F10);
    out = step();
    out += step();
    EXPECT_EQ(out, "debug on\n");
    // F10 tapped as soon as it answered: every pass it may act in.
    out.clear();
    for (int i = 0; i < 8; ++i) {
        sticky.tap(GLFW_KEY_F10);
        out += step();
    }
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += "debug on\n";
    EXPECT_EQ(out, eight);
    keyStateQuery = fakeKeyDown;
}

TEST_F(KeyboardTest, AfterKOtherTogglesWaitTheCooldownAndF10OnlyHalfOfIt) {
    pass({GLFW_KEY_K}, 0.03f);
    // The cool-down falls 0.2 -> 0.17, 0.14, 0.11, 0.08, 0.05, 0.02, -0.01;
    // F3, pressed in the first of these passes, acts in the last.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "wireFrame switched on\n");

    cooldown = 0.0f;
    pass({GLFW_KEY_K}, 0.03f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 1);
    EXPECT_FLOAT_EQ(cooldown, 0.2f);
}

TEST_F(KeyboardTest, ATapDuringTheCooldownActsWhenItIsOver) {
    EXPECT_EQ(tap(GLFW_KEY_K, 0.01f), "flyingView switched on\n");
    // K again and F9, each down for a single pass while the cool-down runs.
    EXPECT_EQ(tap(GLFW_KEY_K, 0.01f), "");
    EXPECT_EQ(tap(GLFW_KEY_F9, 0.01f), "");
    std::string out;
    for (int i = 0; i < 30; ++i) out += pass({}, 0.01f);
    EXPECT_EQ(out, "flyingView switched Off\nBlending switched Off\n");
    // The second K started its own cool-down; nothing else was pending.
    for (int i = 0; i < 30; ++i) out += pass({}, 0.01f);
    EXPECT_EQ(out, "flyingView switched Off\nBlending switched Off\n");
}

TEST_F(KeyboardTest, F10PrintsDebugOnBothWaysAndRestartsTheCooldown) {
    EXPECT_EQ(tap(GLFW_KEY_F10), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 1);
    EXPECT_NEAR(cooldown, 0.2f - 1.0f / 60.0f, 1e-6f);
    cooldown = 0.0f;
    EXPECT_EQ(tap(GLFW_KEY_F10), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 0);
}

TEST_F(KeyboardTest, KeypadCountersStepOncePerTapAndNeverGoBelowZero) {
    struct Case {
        int up, down;
        int* counter;
    };
    const Case cases[] = {{GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, &cellShadingCol},
                          {GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, &cellShadingAtt}};
    for (const Case& c : cases) {
        tap(c.down);
        EXPECT_EQ(*c.counter, 0);
        for (int i = 0; i < 3; ++i) tap(c.up);
        EXPECT_EQ(*c.counter, 3);
        for (int i = 0; i < 20; ++i) pass({c.up});  // held: one step only
        EXPECT_EQ(*c.counter, 4);
        pass({c.up, c.down});  // the decrease only counts with the increase up
        pass({});
        EXPECT_EQ(*c.counter, 4);
        for (int i = 0; i < 6; ++i) tap(c.down);
        EXPECT_EQ(*c.counter, 0);
    }
    EXPECT_EQ(settingsChanged, false);
}

GLint minFilterOf(GLuint texture) {
    GLint filter = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    glBindTexture(GL_TEXTURE_2D, 0);
    return filter;
}

TEST_F(KeyboardTest, F4NamesTheFilterItAppliesToEveryLoadedTexture) {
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

    EXPECT_EQ(tap(GLFW_KEY_F4), "Tex Filtering switched to linear\n");
    EXPECT_TRUE(texFilterLinear);
    for (GLuint texture : textures) EXPECT_EQ(minFilterOf(texture), linear) << texture;
}

TEST_F(KeyboardTest, FreeCameraFliesAndTurnsWhateverTheView) {
    pass({GLFW_KEY_W}, 0.5f);
    EXPECT_NEAR(flyPosition.z, -50.0f + 20.0f, 1e-4f);  // 4 x 10 units per second
    pass({GLFW_KEY_S}, 0.5f);
    EXPECT_NEAR(flyPosition.z, -30.0f - 5.0f, 1e-4f);
    pass({GLFW_KEY_C}, 0.5f);
    EXPECT_NEAR(flyPosition.y, -5.0f, 1e-4f);

    // 100 degrees per second: 0.9 s of D turns a quarter to the right (-X).
    for (int i = 0; i < 9; ++i) pass({GLFW_KEY_D}, 0.1f);
    EXPECT_NEAR(flyFront.x, -1.0f, 1e-4f);
    EXPECT_NEAR(flyFront.z, 0.0f, 1e-4f);
    for (int i = 0; i < 9; ++i) pass({GLFW_KEY_A}, 0.1f);
    EXPECT_NEAR(flyFront.z, 1.0f, 1e-4f);

    trackingPos = glm::vec3(1.5f, -2.0f, 300.0f);
    EXPECT_EQ(pass({GLFW_KEY_SPACE}, 0.5f), "1.5 - -2 - 300 - tracking pos\n");
    EXPECT_NEAR(flyPosition.y, 0.0f, 1e-4f);
}

TEST_F(KeyboardTest, PlayerKeysPushTheBodyAndOnlyArrowsCountAsMoving) {
    struct Case {
        std::set<int> keys;
        float dt;
        btVector3 force;
        bool moved;
    };
    const Case cases[] = {
        {{GLFW_KEY_UP}, 0.016f, {0, 0, 10}, true},
        {{GLFW_KEY_UP, GLFW_KEY_LEFT}, 0.016f, {10, 0, 10}, true},
        {{GLFW_KEY_RIGHT}, 0.5f, {-10, 0, 0}, true},  // arrows ignore dt
        {{GLFW_KEY_DOWN, GLFW_KEY_UP}, 0.016f, {0, 0, 0}, true},
        {{GLFW_KEY_PAGE_UP}, 0.5f, {0, -5, 0}, false},
        {{GLFW_KEY_PAGE_DOWN}, 0.25f, {0, 2.5f, 0}, false},
        {{}, 0.016f, {0, 0, 0}, false},
    };
    btRigidBody* body = playerObject->getRigidBody();
    for (const Case& c : cases) {
        body->clearForces();
        moved = !c.moved;
        pass(c.keys, c.dt);
        const btVector3 f = body->getTotalForce();
        EXPECT_NEAR(f.x(), c.force.x(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.y(), c.force.y(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.z(), c.force.z(), 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_EQ(moved, c.moved);
    }
    body->clearForces();
}

TEST_F(KeyboardTest, HoldingIForOneSecondTurnsTheLevelByPointThreeAboutZAtAnyRate) {
    btRigidBody* body = levelObject->getRigidBody();
    const btVector3 origin = body->getWorldTransform().getOrigin();
    for (int passesPerSecond : {7, 60, 144}) {
        levelAngle = 0.0;
        pass({GLFW_KEY_I}, 0.0f);  // back to the level's rest pose first
        for (int i = 0; i < passesPerSecond; ++i) pass({GLFW_KEY_I}, 1.0f / passesPerSecond);
        EXPECT_NEAR(levelAngle, 0.3, 1e-6) << passesPerSecond;

        for (const btTransform& t : {body->getWorldTransform(), [&] {
                                         btTransform m;
                                         body->getMotionState()->getWorldTransform(m);
                                         return m;
                                     }()}) {
            const btQuaternion q = t.getRotation();
            EXPECT_NEAR(q.getAngle(), 0.3f, 1e-5f) << passesPerSecond;
            EXPECT_NEAR(std::fabs(q.getAxis().z()), 1.0f, 1e-5f) << passesPerSecond;
            EXPECT_EQ(t.getOrigin(), origin) << "the level turns about its own origin";
        }
        // Released: the angle stays, and I with O held together cancel out.
        pass({});
        pass({GLFW_KEY_I, GLFW_KEY_O}, 0.5f);
        EXPECT_NEAR(levelAngle, 0.3, 1e-6);
    }
    // The drawn level follows its body.
    levelObject->update(0.0f);
    EXPECT_NEAR(levelObject->modelMatrix[0][1], std::sin(0.3f), 1e-5f);
    levelAngle = 0.0;
    pass({GLFW_KEY_I}, 0.0f);
    levelObject->update(0.0f);
}

}  // namespace
