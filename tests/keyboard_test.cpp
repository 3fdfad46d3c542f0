// The controls without a window: the keyboard's snapshot through the
// key-state query, the press tracker, the step that answers it (toggles
// once per press and their cool-down, the keypad counters, free-camera
// flight, the pushes, the level's turn, the debug switch) and the lines the
// play state prints about it.
#include <cmath>
#include <optional>
#include <set>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "KeyScript.h"
#include "app/Comforts.h"
#include "app/Globals.h"

namespace {

using keyscript::ControlPasses;

class KeyboardTest : public keyscript::ControlsTest {
protected:
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) { return controls.pass(std::move(keys), dt); }
    std::string tap(int key, float dt = 1.0f / 60.0f) { return controls.tap(key, dt); }
    float& cooldown() { return controls.state.cooldown; }

    ControlPasses controls;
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
        cooldown() = 0.0f;
        EXPECT_EQ(tap(c.key), c.lineFromStart);
        EXPECT_EQ(*c.flag, !start) << c.lineFromStart;
        EXPECT_EQ(settingsChanged, c.marksSettings) << c.lineFromStart;
        cooldown() = 0.0f;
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
            controls.idle(0.3f, dt);
            EXPECT_EQ(tap(c.key, dt), c.lineBack) << "dt " << dt;
            EXPECT_EQ(*c.flag, start);
            controls.idle(0.3f, dt);
        }
        std::string out;
        int flips = 0;
        for (int i = 0; i < static_cast<int>(2.0f / dt); ++i) {
            out += pass({GLFW_KEY_F10}, dt);
            flips += controls.wanted.flipDebugDraw ? 1 : 0;
        }
        EXPECT_EQ(out, "debug on\n") << "dt " << dt;
        EXPECT_EQ(flips, 1) << "dt " << dt;
        controls.idle(0.3f, dt);
        EXPECT_EQ(tap(GLFW_KEY_F10, dt), "debug on\n");
        controls.idle(0.3f, dt);
    }
}

TEST_F(KeyboardTest, WithStickyKeysEveryTapCountsAndAHoldCountsOnce) {
    keyscript::StickyKeys& sticky = keyscript::sticky();
    sticky = keyscript::StickyKeys();
    keyStateQuery = keyscript::stickyKeyDown;
    auto step = [&] { return controls.step(0.25f); };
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

    // Two taps between the same two polls read as one down key, but the
    // window reports two presses: the second acts on the next pass.
    sticky.tap(GLFW_KEY_F10);
    sticky.tap(GLFW_KEY_F10);
    out = step();
    EXPECT_EQ(out, "debug on\n");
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

    // A held key's repeats and releases are no presses.
    out.clear();
    sticky.press(GLFW_KEY_F3);
    out += step();
    noteKeyEvent(GLFW_KEY_F3, GLFW_REPEAT);
    noteKeyEvent(GLFW_KEY_F3, GLFW_RELEASE);
    out += step();
    EXPECT_EQ(out, "wireFrame switched on\n");
}

// The tracker alone, as any device's reading would use it.
TEST(PressTrackerTest, TellsPressesFromHoldsAndCountsReportedPresses) {
    PressTracker tracker;
    struct Read {
        bool down, stillDown, reported, press, heldAfter;
    };
    const Read reads[] = {
        {false, false, false, false, false},  // up
        {true, true, false, true, true},      // pressed and held
        {true, true, false, false, true},     // still held: no second press
        {true, true, true, true, true},       // let go and pressed between polls
        {true, false, false, false, false},   // a tap the sticky read kept, now up
        {true, false, false, true, false},    // tapped again between polls
        {false, false, true, true, false},    // only the window saw the press
        {false, false, false, false, false},
    };
    int i = 0;
    for (const Read& r : reads) {
        if (r.reported) tracker.report(Control::Pause);
        EXPECT_EQ(tracker.read(Control::Pause, r.down, r.stillDown), r.press) << "read " << i;
        EXPECT_EQ(tracker.held(Control::Pause), r.heldAfter) << "read " << i;
        EXPECT_FALSE(tracker.held(Control::Help)) << "one control's reads leave the others alone";
        ++i;
    }

    // Two presses reported within one pass: one read each, the key's own
    // sight of the first press no third.
    tracker.report(Control::Pause);
    tracker.report(Control::Pause);
    EXPECT_TRUE(tracker.read(Control::Pause, true, false));
    EXPECT_TRUE(tracker.read(Control::Pause, false, false));
    EXPECT_FALSE(tracker.read(Control::Pause, false, false));

    tracker.read(Control::Pause, true, true);
    tracker.report(Control::Help);
    tracker.forget();
    EXPECT_FALSE(tracker.held(Control::Pause));
    EXPECT_TRUE(tracker.read(Control::Pause, true, true)) << "after forget a held key is a new press";
    EXPECT_FALSE(tracker.read(Control::Help, false, false)) << "forget drops reported presses";
}

TEST(KeyTableTest, EveryControlHasItsOwnKey) {
    // A replay being watched takes the arrows' presses: those four share
    // the arrows' keys, and only those.
    const std::pair<Control, Control> replayKeys[] = {{Control::SeekBack, Control::PushLeft},
                                                      {Control::SeekForward, Control::PushRight},
                                                      {Control::Faster, Control::PushForward},
                                                      {Control::Slower, Control::PushBack}};
    for (const auto& [replay, arrow] : replayKeys) EXPECT_EQ(keyOf(replay), keyOf(arrow));
    std::set<int> keys;
    for (int i = 0; i < ControlCount; ++i) {
        const Control control = static_cast<Control>(i);
        if (control == Control::SeekBack || control == Control::SeekForward || control == Control::Faster ||
            control == Control::Slower)
            continue;
        const int key = keyOf(control);
        EXPECT_GE(key, 0) << "control " << i << " has no key";
        EXPECT_TRUE(keys.insert(key).second) << "key " << key << " sends two controls";
    }
    EXPECT_EQ(keys.count(GLFW_KEY_ESCAPE), 0u) << "Escape belongs to the loop";
}

TEST_F(KeyboardTest, AfterKOtherTogglesWaitTheCooldownAndF10OnlyHalfOfIt) {
    pass({GLFW_KEY_K}, 0.03f);
    // The cool-down falls 0.2 -> 0.17, 0.14, 0.11, 0.08, 0.05, 0.02, -0.01;
    // F3, pressed in the first of these passes, acts in the last.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F3}, 0.03f), "wireFrame switched on\n");

    cooldown() = 0.0f;
    pass({GLFW_KEY_K}, 0.03f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "") << "pass " << i;
    EXPECT_EQ(pass({GLFW_KEY_F10}, 0.03f), "debug on\n");
    EXPECT_TRUE(controls.wanted.flipDebugDraw);
    EXPECT_FLOAT_EQ(cooldown(), 0.2f);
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
    EXPECT_EQ(pass({GLFW_KEY_F10}), "debug on\n");
    EXPECT_TRUE(controls.wanted.flipDebugDraw);
    pass({});
    EXPECT_FALSE(controls.wanted.flipDebugDraw);
    EXPECT_NEAR(cooldown(), 0.2f - 1.0f / 60.0f, 1e-6f);
    cooldown() = 0.0f;
    EXPECT_EQ(tap(GLFW_KEY_F10), "debug on\n");
}

TEST_F(KeyboardTest, KeypadCountersStepOncePerTapAndNeverGoBelowZero) {
    struct Case {
        int up, down;
        int* counter;
    };
    const Case cases[] = {{GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, &cellShadingCol},
                          {GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, &cellShadingAtt}};
    settingsChanged = false;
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

TEST_F(KeyboardTest, PlayerKeysAskForAPushAndOnlyArrowsCountAsMoving) {
    struct Case {
        std::set<int> keys;
        float dt;
        glm::vec3 force;
        bool moved;
    };
    const Case cases[] = {
        {{GLFW_KEY_UP}, 0.016f, {0, 0, 10}, true},
        {{GLFW_KEY_UP, GLFW_KEY_LEFT}, 0.016f, {10, 0, 10}, true},
        {{GLFW_KEY_RIGHT}, 0.5f, {-10, 0, 0}, true},  // arrows ignore dt
        {{GLFW_KEY_DOWN, GLFW_KEY_UP}, 0.016f, {0, 0, 0}, true},
        // The vertical pushes are a step's share of one, at any pass length.
        {{GLFW_KEY_PAGE_UP}, 0.5f, {0, -10 * rules::FixedStep, 0}, false},
        {{GLFW_KEY_PAGE_DOWN}, 0.25f, {0, 10 * rules::FixedStep, 0}, false},
        {{GLFW_KEY_PAGE_DOWN, GLFW_KEY_LEFT}, 0.25f, {10, 10 * rules::FixedStep, 0}, true},
        {{}, 0.016f, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        pass(c.keys, c.dt);
        const glm::vec3 f = keyscript::pushOf(controls.wanted);
        EXPECT_NEAR(f.x, c.force.x, 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.y, c.force.y, 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_NEAR(f.z, c.force.z, 1e-5f) << c.keys.size() << " keys, dt " << c.dt;
        EXPECT_EQ(controls.wanted.moved, c.moved);
    }
}

// The turn is the steps' to make (0.3 radians a second of them): a pass
// only says which way is held.
TEST_F(KeyboardTest, IAndOAskForTheLevelsTurnWhileHeld) {
    for (float dt : {1.0f / 7.0f, 1.0f / 144.0f}) {
        pass({GLFW_KEY_I}, dt);
        EXPECT_EQ(controls.wanted.held.held, replay::TurnIn) << dt;
        pass({GLFW_KEY_O}, dt);
        EXPECT_EQ(controls.wanted.held.held, replay::TurnOut) << dt;
        pass({GLFW_KEY_I, GLFW_KEY_O}, dt);
        EXPECT_EQ(controls.wanted.held.held, replay::TurnIn | replay::TurnOut) << dt;
        pass({});
        EXPECT_EQ(controls.wanted.held.held, 0) << dt;
    }
}

TEST_F(KeyboardTest, RAsksForOneRestartPerPressAndNoneWhilePaused) {
    pass({GLFW_KEY_R});
    EXPECT_TRUE(controls.wanted.restart);
    for (int i = 0; i < 30; ++i) {
        pass({GLFW_KEY_R});
        EXPECT_FALSE(controls.wanted.restart) << "held, pass " << i;
    }
    pass({});
    EXPECT_FALSE(controls.wanted.restart);

    // Paused: dropped, not kept for later.
    tap(GLFW_KEY_P);
    ASSERT_TRUE(comforts.paused);
    pass({GLFW_KEY_R});
    EXPECT_FALSE(controls.wanted.restart);
    tap(GLFW_KEY_P);
    EXPECT_FALSE(controls.wanted.restart);
    // Pausing in the same pass wins over the restart.
    pass({GLFW_KEY_P, GLFW_KEY_R});
    EXPECT_FALSE(controls.wanted.restart);
    pass({});
    tap(GLFW_KEY_P);
    ASSERT_FALSE(comforts.paused);

    // A tap shorter than a pass (sticky keys) still restarts once.
    keyStateQuery = keyscript::stickyKeyDown;
    keyscript::sticky().tap(GLFW_KEY_R);
    controls.step();
    EXPECT_TRUE(controls.wanted.restart);
    controls.step();
    EXPECT_FALSE(controls.wanted.restart);
}

// Another device fills a snapshot of its own; merged with the keyboard's,
// its presses and holds act as the keys' would.
TEST_F(KeyboardTest, ASecondDevicesSnapshotActsLikeTheKeys) {
    ControlSnapshot pad;
    pad.hold(Control::PushForward);
    pad.tap(Control::WireFrame);
    keyscript::heldKeys() = {GLFW_KEY_LEFT};
    ControlSnapshot input = readKeyboard(nullptr);
    input.merge(pad);
    ControlState state;
    const WantedActions wanted = stepControls(input, 1.0f / 60.0f, currentControlView(), state);
    EXPECT_EQ(keyscript::pushOf(wanted), glm::vec3(10.0f, 0.0f, 10.0f));
    EXPECT_TRUE(wanted.moved);
    EXPECT_TRUE(wanted.flipWireFrame);
    EXPECT_FALSE(wanted.flipBlending);
}

// Whether the step's answer asks for what a press of the control is for;
// nothing for the held controls, whose presses ask for nothing.
std::optional<bool> askedFor(Control c, const WantedActions& w, const ControlView& now) {
    switch (c) {
        case Control::Help: return w.flipHelp;
        case Control::FrameRate: return w.flipFrameRate;
        case Control::Pause: return w.flipPause;
        case Control::Fullscreen: return w.flipFullscreen;
        case Control::Screenshot: return w.screenshot;
        case Control::Restart: return w.restart;
        case Control::Mute: return w.flipMute;
        case Control::Ghost: return w.flipGhost;
        case Control::Watch: return w.flipWatch;
        case Control::SeekBack: return w.seekBack;
        case Control::SeekForward: return w.seekForward;
        case Control::Faster: return w.faster;
        case Control::Slower: return w.slower;
        case Control::CellColourMore:
        case Control::CellColourLess: return w.cellShadingCol != now.cellShadingCol;
        case Control::CellAttenuateMore:
        case Control::CellAttenuateLess: return w.cellShadingAtt != now.cellShadingAtt;
        case Control::FlyingView: return w.flipFlyingView;
        case Control::WireFrame: return w.flipWireFrame;
        case Control::TexFilter: return w.flipTexFilter;
        case Control::Culling: return w.flipCulling;
        case Control::Blending: return w.flipBlending;
        case Control::DebugDraw: return w.flipDebugDraw;
        default: return std::nullopt;
    }
}

// The cool-down is each control's own row: a press made while it runs acts
// at once when the row says so, else once it is over (and then once).
TEST(ControlRows, APressDuringTheCooldownWaitsExactlyWhenItsRowSaysSo) {
    ControlView now;
    now.cellShadingCol = 1;  // so that the decrease has something to take
    now.cellShadingAtt = 1;
    for (const ControlRow& row : controlRows) {
        const int index = static_cast<int>(row.control);
        SCOPED_TRACE("control " + std::to_string(index));
        ControlState state;
        ControlSnapshot k;
        k.tap(Control::FlyingView);
        ASSERT_TRUE(stepControls(k, 0.01f, now, state).flipFlyingView);
        ASSERT_GT(state.cooldown, 0.1f);

        ControlSnapshot tap;
        tap.tap(row.control);
        const std::optional<bool> atOnce = askedFor(row.control, stepControls(tap, 0.01f, now, state), now);
        int later = 0;
        for (int i = 0; i < 40; ++i)
            later += askedFor(row.control, stepControls({}, 0.01f, now, state), now).value_or(false) ? 1 : 0;
        if (!atOnce) {
            EXPECT_FALSE(row.waitsForCooldown) << "a held control has no press to keep";
            continue;
        }
        if (row.waitsForCooldown) {
            EXPECT_FALSE(*atOnce) << "acted during the cool-down";
            EXPECT_EQ(later, 1) << "acted once it was over";
        } else {
            EXPECT_TRUE(*atOnce) << "a press that does not wait acts at once";
            EXPECT_EQ(later, 0);
        }
    }
}

}  // namespace
