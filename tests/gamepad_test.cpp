// The gamepad without hardware: pads connected and moved through the
// gamepad-state query, read with the keyboard as the loop reads them, and
// answered by the same step. The stick's dead zone and scaling as forces,
// the buttons once per press at any frame rate, pads coming and going.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "KeyScript.h"
#include "app/Comforts.h"
#include "app/Gamepad.h"
#include "app/Loop.h"

namespace {

// The pads the query reports: a reading per slot, absent unless connected.
struct FakePads {
    bool connected[pad::Slots] = {};
    PadReading reading[pad::Slots];
};
FakePads fakePads;

bool fakeState(int slot, PadReading& reading) {
    if (!fakePads.connected[slot]) return false;
    reading = fakePads.reading[slot];
    return true;
}
const char* fakeName(int slot) { return slot == 0 ? "First Pad" : "Other Pad"; }

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakePads = FakePads();
        gamepadStateQuery = fakeState;
        gamepadNameQuery = fakeName;
        keyStateQuery = keyscript::heldKeyDown;
        keyscript::heldKeys().clear();
        resetPlayState();
    }
    void TearDown() override {
        resetPlayState();
        fakePads = FakePads();
    }

    // One pass as the loop makes it, with the comforts carried out; returns
    // the console's lines.
    std::string pass(float dt = 1.0f / 60.0f) {
        testing::internal::CaptureStdout();
        wanted = stepControls(readControls(nullptr), dt, currentControlView(), state);
        applyComforts(nullptr, wanted);
        return testing::internal::GetCapturedStdout();
    }
    PadReading& first() {
        fakePads.connected[0] = true;
        return fakePads.reading[0];
    }

    ControlState state;
    WantedActions wanted;
};

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

struct StickCase {
    const char* name;
    float x, y;      // GLFW's axes: +y is the stick pulled back
    glm::vec3 push;  // the force on the player
    bool moved;
};

// The arrows' full push is 10; the dead zone is a fifth of the travel.
const StickCase stickCases[] = {
    {"at rest", 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}, false},
    {"resting a little off centre", 0.12f, -0.14f, {0.0f, 0.0f, 0.0f}, false},
    {"just inside the dead zone", 0.0f, -0.199f, {0.0f, 0.0f, 0.0f}, false},
    {"half way past the dead zone, forward", 0.0f, -0.6f, {0.0f, 0.0f, 5.0f}, true},
    {"full forward", 0.0f, -1.0f, {0.0f, 0.0f, 10.0f}, true},
    {"full back", 0.0f, 1.0f, {0.0f, 0.0f, -10.0f}, true},
    {"full right", 1.0f, 0.0f, {-10.0f, 0.0f, 0.0f}, true},
    {"full left", -1.0f, 0.0f, {10.0f, 0.0f, 0.0f}, true},
    {"quarter left", -0.4f, 0.0f, {2.5f, 0.0f, 0.0f}, true},
    {"diagonal forward right", 0.70710678f, -0.70710678f, {-7.0710678f, 0.0f, 7.0710678f}, true},
    // A square stick's corner: longer than full travel, still the full push.
    {"corner back left", -1.0f, 1.0f, {7.0710678f, 0.0f, -7.0710678f}, true},
    {"beyond the range", 0.0f, -3.0f, {0.0f, 0.0f, 10.0f}, true},
    {"not a number", NaN, -1.0f, {0.0f, 0.0f, 0.0f}, false},
    {"infinite", Inf, 0.0f, {0.0f, 0.0f, 0.0f}, false},
};

TEST_F(GamepadTest, TheLeftStickPushesByItsDeflectionPastTheDeadZone) {
    for (const StickCase& c : stickCases) {
        first().axes[pad::LeftX] = c.x;
        first().axes[pad::LeftY] = c.y;
        pass();
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(keyscript::pushOf(wanted)[i])) << c.name;
            // A stick's share is kept to 1/255 of the travel, as a replay keeps it.
            EXPECT_NEAR(keyscript::pushOf(wanted)[i], c.push[i], 10.0f / 255) << c.name << " axis " << i;
        }
        EXPECT_EQ(wanted.moved, c.moved) << c.name;
    }
}

TEST_F(GamepadTest, TheSticksPushGrowsSteadilyAndNeverPassesTheKeys) {
    float last = 0.0f;
    for (int i = 0; i <= 100; ++i) {
        first().axes[pad::LeftY] = -static_cast<float>(i) / 100.0f;
        pass();
        EXPECT_GE(keyscript::pushOf(wanted).z, last) << "deflection " << i << "%";
        EXPECT_LE(keyscript::pushOf(wanted).z, 10.0f);
        last = keyscript::pushOf(wanted).z;
    }
    EXPECT_FLOAT_EQ(last, 10.0f);
}

TEST_F(GamepadTest, TheDpadAndTheKeysPushLikeTheArrowsWithoutAddingUp) {
    const struct {
        pad::Button button;
        int key;
        glm::vec3 push;
    } cases[] = {
        {pad::Up, GLFW_KEY_UP, {0.0f, 0.0f, 10.0f}},
        {pad::Down, GLFW_KEY_DOWN, {0.0f, 0.0f, -10.0f}},
        {pad::Right, GLFW_KEY_RIGHT, {-10.0f, 0.0f, 0.0f}},
        {pad::Left, GLFW_KEY_LEFT, {10.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        first() = PadReading();
        first().buttons[c.button] = true;
        pass();
        EXPECT_EQ(keyscript::pushOf(wanted), c.push) << "d-pad " << c.button;
        EXPECT_TRUE(wanted.moved);
        // The same push on the key and the pad is one push, not two.
        keyscript::heldKeys() = {c.key};
        pass();
        EXPECT_EQ(keyscript::pushOf(wanted), c.push) << "d-pad and key " << c.key;
        keyscript::heldKeys().clear();
    }
    // Half a stick forward with the Up key: the key's full push.
    first() = PadReading();
    first().axes[pad::LeftY] = -0.6f;
    keyscript::heldKeys() = {GLFW_KEY_UP};
    pass();
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(0.0f, 0.0f, 10.0f));
    // Stick forward and Left key: both.
    keyscript::heldKeys() = {GLFW_KEY_LEFT};
    pass();
    EXPECT_NEAR(keyscript::pushOf(wanted).x, 10.0f, 1e-5f);
    EXPECT_NEAR(keyscript::pushOf(wanted).z, 5.0f, 10.0f / 255);
}

struct ButtonCase {
    pad::Button button;
    const char* line;  // what one press prints first
    bool ComfortState::*flag;
};

const ButtonCase buttonCases[] = {
    {pad::Start, "Paused, player at ", &ComfortState::paused},
    {pad::Back, "Key help shown\n", &ComfortState::helpShown},
};

TEST_F(GamepadTest, StartAndBackActOncePerPressAtAnyFrameRate) {
    for (const float dt : {1.0f / 7.0f, 1.0f / 500.0f}) {
        for (const ButtonCase& c : buttonCases) {
            resetPlayState();
            first();
            EXPECT_EQ(pass(dt), "gamepad 1 connected: First Pad\n");
            std::string out;
            // Held for half a second, then let go for as long, twice.
            for (int press = 0; press < 2; ++press) {
                first().buttons[c.button] = true;
                for (float t = 0.0f; t < 0.5f; t += dt) out += pass(dt);
                first().buttons[c.button] = false;
                for (float t = 0.0f; t < 0.5f; t += dt) out += pass(dt);
                EXPECT_EQ(comforts.*c.flag, press == 0) << c.line << " after press " << press + 1 << ", dt " << dt;
            }
            EXPECT_EQ(out.rfind(c.line, 0), 0u) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << "on, then off:\n" << out;
        }
    }
}

TEST_F(GamepadTest, AAsksForOneRestartPerPressButNotWhilePaused) {
    for (const float dt : {1.0f / 7.0f, 1.0f / 500.0f}) {
        resetPlayState();
        first();
        int restarts = 0;
        first().buttons[pad::A] = true;
        for (float t = 0.0f; t < 0.5f; t += dt) restarts += (pass(dt), wanted.restart);
        first().buttons[pad::A] = false;
        pass(dt);
        EXPECT_EQ(restarts, 1) << "dt " << dt;
        // Paused by Start: A asks for nothing.
        first().buttons[pad::Start] = true;
        pass(dt);
        first().buttons[pad::Start] = false;
        ASSERT_TRUE(comforts.paused);
        first().buttons[pad::A] = true;
        restarts = 0;
        for (float t = 0.0f; t < 0.5f; t += dt) restarts += (pass(dt), wanted.restart);
        EXPECT_EQ(restarts, 0) << "dt " << dt;
    }
}

TEST_F(GamepadTest, PadsComingAndGoingAreOneLineEachAndTheFirstConnectedSteers) {
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(0.0f));

    // Plugged in mid-game with the stick held forward: one line, then it
    // steers.
    first().axes[pad::LeftY] = -1.0f;
    EXPECT_EQ(pass(), "gamepad 1 connected: First Pad\n");
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(pass(), "");

    // A second pad in a later slot: its own line; the first still steers.
    fakePads.connected[3] = true;
    fakePads.reading[3].axes[pad::LeftX] = 1.0f;
    EXPECT_EQ(pass(), "gamepad 4 connected: Other Pad\n");
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(0.0f, 0.0f, 10.0f));

    // The first one unplugged: the other steers from this pass on.
    fakePads.connected[0] = false;
    EXPECT_EQ(pass(), "gamepad 1 disconnected: First Pad\n");
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(-10.0f, 0.0f, 0.0f));

    // A button held on the pad that took over counts as its press once.
    fakePads.reading[3].buttons[pad::Back] = true;
    EXPECT_EQ(pass(), "Key help shown\n");
    EXPECT_EQ(pass(), "");

    // None left: no push, and the keys steer as ever.
    fakePads.connected[3] = false;
    keyscript::heldKeys() = {GLFW_KEY_DOWN};
    EXPECT_EQ(pass(), "gamepad 4 disconnected: Other Pad\n");
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(0.0f, 0.0f, -10.0f));
    EXPECT_EQ(pass(), "");
}

}  // namespace
