// The keyboard step, driven through the key-state query with the real level:
// toggles and their cool-down, the keypad counters, free-camera flight, the
// pushes on the player's body, turning the level and the debug switch.
#include <cmath>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Keyboard.h"

namespace {

std::set<int> heldKeys;

bool fakeKeyDown(GLFWwindow*, int key) { return heldKeys.count(key) != 0; }

size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class KeyboardTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        keyStateQuery = fakeKeyDown;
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

    // One keyboard step with the given keys held; returns what it printed.
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) {
        heldKeys = std::move(keys);
        testing::internal::CaptureStdout();
        processKeyboard(nullptr, dt, cooldown, moved);
        heldKeys.clear();
        return testing::internal::GetCapturedStdout();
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

TEST_F(KeyboardTest, EachToggleFlipsOnceAndNamesTheNewStateFromTheOldValue) {
    const ToggleCase cases[] = {
        {GLFW_KEY_K, &flyingView, "flyingView switched on\n", "flyingView switched Off\n", false},
        {GLFW_KEY_F3, &wireFrame, "wireFrame switched on\n", "wireFrame switched Off\n", true},
        {GLFW_KEY_F8, &frustrumCulling, "frustrumCulling switched on\n", "frustrumCulling switched Off\n", true},
        {GLFW_KEY_F9, &blending, "Blending switched Off\n", "Blending switched on\n", true},
    };
    for (const ToggleCase& c : cases) {
        const bool start = *c.flag;
        settingsChanged = false;
        cooldown = 0.0f;
        EXPECT_EQ(pass({c.key}), c.lineFromStart);
        EXPECT_EQ(*c.flag, !start) << c.lineFromStart;
        EXPECT_EQ(settingsChanged, c.marksSettings) << c.lineFromStart;
        cooldown = 0.0f;
        EXPECT_EQ(pass({c.key}), c.lineBack);
        EXPECT_EQ(*c.flag, start) << c.lineBack;
    }
}

TEST_F(KeyboardTest, KTapFlipsOnceAndHoldingKFlipsEveryCooldown) {
    // A 0.15 s tap at 60 passes per second.
    std::string out;
    for (int i = 0; i < 9; ++i) out += pass({GLFW_KEY_K});
    EXPECT_EQ(out, "flyingView switched on\n");
    EXPECT_TRUE(flyingView);

    // Held for one second: a flip at the start and after every 0.2 s.
    for (int i = 0; i < 50; ++i) pass({});
    out.clear();
    for (int i = 0; i < 100; ++i) out += pass({GLFW_KEY_K}, 0.01f);
    const size_t flips = countOf(out, "flyingView switched ");
    EXPECT_GE(flips, 5u);
    EXPECT_LE(flips, 6u);
}

TEST_F(KeyboardTest, WithoutTheCooldownHeldTogglesRepeatEveryPass) {
    std::string out;
    for (int i = 0; i < 3; ++i) out += pass({GLFW_KEY_F3});
    EXPECT_EQ(out, "wireFrame switched on\nwireFrame switched Off\nwireFrame switched on\n");
    EXPECT_TRUE(wireFrame);
}

TEST_F(KeyboardTest, AfterKOtherTogglesWaitTheCooldownAndF10OnlyHalfOfIt) {
    pass({GLFW_KEY_K}, 0.03f);
    // The cool-down falls 0.2 -> 0.17, 0.14, 0.11, 0.08, 0.05, 0.02, -0.01.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "wireFrame switched on\n");

    cooldown = 0.0f;
    pass({GLFW_KEY_K}, 0.03f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 1);
    EXPECT_FLOAT_EQ(cooldown, 0.2f);
}

TEST_F(KeyboardTest, F10PrintsDebugOnBothWaysAndRestartsTheCooldown) {
    EXPECT_EQ(pass({GLFW_KEY_F10}), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 1);
    EXPECT_EQ(pass({GLFW_KEY_F10}), "");  // cool-down running
    cooldown = 0.0f;
    EXPECT_EQ(pass({GLFW_KEY_F10}), "debug on\n");
    EXPECT_EQ(debugDrawer->getDebugMode(), 0);
}

TEST_F(KeyboardTest, KeypadCountersStepOncePerPassAndNeverGoBelowZero) {
    struct Case {
        int up, down;
        int* counter;
    };
    const Case cases[] = {{GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, &cellShadingCol},
                          {GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, &cellShadingAtt}};
    for (const Case& c : cases) {
        pass({c.down});
        EXPECT_EQ(*c.counter, 0);
        for (int i = 0; i < 3; ++i) pass({c.up});
        EXPECT_EQ(*c.counter, 3);
        pass({c.up, c.down});  // the decrease only counts with the increase up
        EXPECT_EQ(*c.counter, 4);
        for (int i = 0; i < 6; ++i) pass({c.down});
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

    EXPECT_EQ(pass({GLFW_KEY_F4}), "Tex Filtering switched to linear\n");
    EXPECT_FALSE(texFilterLinear);
    EXPECT_TRUE(settingsChanged);
    EXPECT_EQ(minFilterOf(playerTexture), GL_LINEAR);

    EXPECT_EQ(pass({GLFW_KEY_F4}), "Tex Filtering switched to nearest\n");
    EXPECT_TRUE(texFilterLinear);
    for (GLuint texture : {playerTexture, levelTexture, playerObject->cloudTexture})
        EXPECT_EQ(minFilterOf(texture), GL_NEAREST) << texture;

    pass({GLFW_KEY_F4});
    EXPECT_EQ(minFilterOf(levelTexture), GL_LINEAR);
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
