// The comforts without a window, through the key-state and mouse seams:
// F1, F2, P, F11 and F12 once per press, a pause that takes no pushes while
// the free camera flies, the mouse look's maths and its drag, the frame-rate
// meter and the text scale. The pause in the real loop pass is in
// controls_world_test.cpp.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KeyScript.h"
#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Hud.h"

namespace {

class ComfortsTest : public keyscript::ControlsTest {
protected:
    // One pass of the controls and the mouse look with these keys down;
    // returns what it printed.
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) {
        std::string out = controls.pass(std::move(keys), dt);
        lookWithMouse();
        return out;
    }
    std::string tap(int key, float dt = 1.0f / 60.0f) {
        std::string out = pass({key}, dt);
        return out + pass({}, dt);
    }
    bool moved() const { return controls.wanted.moved; }

    keyscript::ControlPasses controls;
};

struct ComfortKeyCase {
    int key;
    bool ComfortState::*flag;
    const char* lineOn;  // starts with
    const char* lineOff;
};

const ComfortKeyCase keyCases[] = {
    {GLFW_KEY_F1, &ComfortState::helpShown, "Key help shown\n", "Key help hidden\n"},
    {GLFW_KEY_F2, &ComfortState::frameRateShown, "Frame rate shown\n", "Frame rate hidden\n"},
    {GLFW_KEY_P, &ComfortState::paused, "Paused, player at ", "Going on, player at "},
    {GLFW_KEY_M, &ComfortState::muted, "sound: off\n", "sound: on\n"},
    {GLFW_KEY_F11, &ComfortState::fullscreen, "", ""},
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST_F(ComfortsTest, EachKeyFlipsOncePerPressHoweverLongItIsHeld) {
    for (const float dt : {1.0f / 500.0f, 1.0f / 60.0f, 1.0f / 5.0f}) {
        for (const ComfortKeyCase& c : keyCases) {
            ASSERT_FALSE(comforts.*c.flag);
            EXPECT_TRUE(startsWith(tap(c.key, dt), c.lineOn)) << c.lineOn;
            EXPECT_TRUE(comforts.*c.flag) << c.lineOn << " dt " << dt;
            // Held for a second: still one press, nothing more is printed.
            std::string out;
            for (int i = 0; i < static_cast<int>(1.0f / dt); ++i) out += pass({c.key}, dt);
            pass({}, dt);
            EXPECT_TRUE(startsWith(out, c.lineOff)) << c.lineOff;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line for a held key: " << out;
            EXPECT_FALSE(comforts.*c.flag) << c.lineOff << " dt " << dt;
        }
    }
}

// GLFW's sticky keys: a key pressed and released between two polls reads
// down once.
TEST_F(ComfortsTest, TapsBetweenPollsCountEvenInPassesThatFollowEachOther) {
    std::map<int, bool> stuck;
    static std::map<int, bool>* keys = nullptr;
    keys = &stuck;
    keyStateQuery = [](GLFWwindow*, int key) {
        const bool down = (*keys)[key];
        (*keys)[key] = false;
        return down;
    };
    std::string out;
    for (int i = 0; i < 4; ++i) {
        stuck[GLFW_KEY_F1] = true;
        out += controls.step();
    }
    EXPECT_EQ(out, "Key help shown\nKey help hidden\nKey help shown\nKey help hidden\n");
    int screenshots = 0;
    for (int i = 0; i < 3; ++i) {
        stuck[GLFW_KEY_F12] = true;
        controls.step();
        screenshots += comforts.screenshotWanted ? 1 : 0;
        comforts.screenshotWanted = false;
    }
    EXPECT_EQ(screenshots, 3);
}

// Let go of late and tapped again before the next poll: polling reads the
// key as held all along, the press event says it was pressed again.
TEST_F(ComfortsTest, ATapRightAfterTheReleaseCountsThroughTheKeyEvent) {
    pass({GLFW_KEY_F2});
    EXPECT_TRUE(comforts.frameRateShown);
    noteKeyEvent(GLFW_KEY_F2, GLFW_RELEASE);
    noteKeyEvent(GLFW_KEY_F2, GLFW_PRESS);
    EXPECT_EQ(pass({GLFW_KEY_F2}), "Frame rate hidden\n");
    // A held key's repeats are no presses; a press of another key (the
    // toggles and the comforts share one tracker) counts for that key only.
    noteKeyEvent(GLFW_KEY_F2, GLFW_REPEAT);
    noteKeyEvent(GLFW_KEY_F3, GLFW_PRESS);
    noteKeyEvent(GLFW_KEY_UP, GLFW_PRESS);
    EXPECT_EQ(pass({GLFW_KEY_F2}), "wireFrame switched on\n");
    EXPECT_FALSE(comforts.frameRateShown);
    EXPECT_FALSE(moved()) << "a held key's press event is no hold";
}

TEST_F(ComfortsTest, F12AsksForOneScreenshotPerPress) {
    pass({GLFW_KEY_F12});
    EXPECT_TRUE(comforts.screenshotWanted);
    comforts.screenshotWanted = false;
    for (int i = 0; i < 30; ++i) pass({GLFW_KEY_F12});
    EXPECT_FALSE(comforts.screenshotWanted) << "a held F12 takes no second picture";
    pass({});
    pass({GLFW_KEY_F12});
    EXPECT_TRUE(comforts.screenshotWanted);
    comforts.screenshotWanted = false;
    pass({});

    // Two taps within one slow pass, as the window reports them: two
    // pictures, the second a pass later; then no more.
    noteKeyEvent(GLFW_KEY_F12, GLFW_PRESS);
    noteKeyEvent(GLFW_KEY_F12, GLFW_PRESS);
    int pictures = 0;
    for (const std::set<int>& keys : {std::set<int>{GLFW_KEY_F12}, std::set<int>{}, std::set<int>{}}) {
        pass(keys);
        pictures += comforts.screenshotWanted ? 1 : 0;
        comforts.screenshotWanted = false;
    }
    EXPECT_EQ(pictures, 2);
}

TEST_F(ComfortsTest, WhilePausedTheKeysPushNothingButTheFreeCameraFlies) {
    tap(GLFW_KEY_P);
    ASSERT_TRUE(worldPaused());
    for (int key : {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT, GLFW_KEY_PAGE_UP, GLFW_KEY_PAGE_DOWN,
                    GLFW_KEY_I, GLFW_KEY_O}) {
        pass({key});
        EXPECT_FALSE(moved()) << key;
        EXPECT_EQ(controls.wanted.held.held, 0) << "a push or turn piled up by key " << key;
        EXPECT_EQ(controls.wanted.tapped, 0) << key;
    }
    const glm::vec3 from = flyPosition;
    pass({GLFW_KEY_W});
    EXPECT_GT(flyPosition.z, from.z) << "the free camera flies while paused";

    // The pass that pauses pushes nothing already; the one that goes on
    // pushes.
    tap(GLFW_KEY_P);
    ASSERT_FALSE(worldPaused());
    pass({GLFW_KEY_UP, GLFW_KEY_P});
    EXPECT_TRUE(worldPaused());
    EXPECT_FALSE(moved());
    pass({});
    pass({GLFW_KEY_UP, GLFW_KEY_P});
    EXPECT_FALSE(worldPaused());
    EXPECT_TRUE(moved());
    EXPECT_GT(keyscript::pushOf(controls.wanted).z, 0.0f);
}

float yawOf(const glm::vec3& f) { return glm::degrees(std::atan2(f.x, f.z)); }
float pitchOf(const glm::vec3& f) { return glm::degrees(std::asin(f.y / glm::length(f))); }

TEST_F(ComfortsTest, TheMouseTurnsLikeTheKeysAndStopsShortOfStraightUpOrDown) {
    const glm::vec3 ahead(0.0f, 0.0f, 1.0f);
    // Right turns the way D does.
    flyFront = ahead;
    pass({GLFW_KEY_D}, 0.1f);
    const glm::vec3 turnedRight = turnedByMouse(ahead, 100.0, 0.0);
    EXPECT_LT(yawOf(turnedRight), 0.0f);
    EXPECT_LT(yawOf(flyFront), 0.0f) << "D and a move to the right turn the same way";
    EXPECT_NEAR(yawOf(turnedRight), -100.0f * MouseDegreesPerPixel, 1e-3f);
    EXPECT_NEAR(pitchOf(turnedByMouse(ahead, 0.0, 100.0)), -100.0f * MouseDegreesPerPixel, 1e-3f) << "down looks down";
    EXPECT_NEAR(pitchOf(turnedByMouse(ahead, 0.0, 100000.0)), -MaxPitchDegrees, 1e-3f);
    EXPECT_NEAR(pitchOf(turnedByMouse(ahead, 0.0, -100000.0)), MaxPitchDegrees, 1e-3f);
    // Turning there and back lands where it started; the length stays.
    const glm::vec3 long3(3.0f, 1.0f, -2.0f);
    const glm::vec3 back = turnedByMouse(turnedByMouse(long3, 37.0, -21.0), -37.0, 21.0);
    EXPECT_NEAR(glm::length(back - long3), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::length(turnedByMouse(long3, 300.0, 50.0)), glm::length(long3), 1e-4f);
    // Nothing that is not a number gets into the camera.
    EXPECT_EQ(turnedByMouse(ahead, std::nan(""), 0.0), ahead);
}

TEST_F(ComfortsTest, ARightDragTurnsTheFreeCameraByAllItsMovementEvenWithinOnePass) {
    const glm::vec3 ahead(0.0f, 0.0f, 1.0f);
    // The follow camera ignores the mouse, and the movement is not kept for
    // later.
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, true);
    noteCursor(300.0, 100.0);
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, false);
    pass({});
    EXPECT_EQ(flyFront, ahead);
    flyingView = true;
    pass({});
    EXPECT_EQ(flyFront, ahead);

    // A whole drag between two passes, in several moves: all of it counts.
    noteCursor(500.0, 500.0);
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, true);
    noteCursor(520.0, 490.0);
    noteCursor(540.0, 480.0);
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, false);
    pass({});
    EXPECT_NEAR(yawOf(flyFront), -40.0f * MouseDegreesPerPixel, 1e-3f);
    EXPECT_NEAR(pitchOf(flyFront), 20.0f * MouseDegreesPerPixel, 1e-3f);

    // Moved without the button, and with the left one, then pressed: no
    // turn, no jump.
    const glm::vec3 before = flyFront;
    noteCursor(900.0, 100.0);
    noteMouseButton(GLFW_MOUSE_BUTTON_LEFT, true);
    noteCursor(100.0, 700.0);
    noteMouseButton(GLFW_MOUSE_BUTTON_LEFT, false);
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, true);
    pass({});
    EXPECT_EQ(flyFront, before);
    // Held over passes: each pass turns by what moved since the last.
    noteCursor(110.0, 700.0);
    pass({});
    noteCursor(120.0, 700.0);
    pass({});
    EXPECT_NEAR(yawOf(flyFront), yawOf(before) - 20.0f * MouseDegreesPerPixel, 1e-3f);
    noteMouseButton(GLFW_MOUSE_BUTTON_RIGHT, false);
    // The keys keep working alongside.
    const glm::vec3 turned = flyFront;
    pass({GLFW_KEY_A}, 0.1f);
    EXPECT_GT(yawOf(flyFront), yawOf(turned));
}

TEST(FrameRateMeterTest, AveragesTheFramesOfHalfASecond) {
    FrameRateMeter meter;
    for (int i = 0; i < 31; ++i) meter.add(1.0f / 64.0f);
    EXPECT_FALSE(meter.measured()) << "under half a second";
    meter.add(1.0f / 64.0f);
    ASSERT_TRUE(meter.measured());
    EXPECT_FLOAT_EQ(meter.framesPerSecond(), 64.0f);
    EXPECT_FLOAT_EQ(meter.frameMilliseconds(), 15.625f);
    // Six frames of 1/16 s and four of 1/32 s: ten frames in 0.5 s.
    for (int i = 0; i < 6; ++i) meter.add(1.0f / 16.0f);
    EXPECT_FLOAT_EQ(meter.framesPerSecond(), 64.0f) << "still the last figures";
    for (int i = 0; i < 4; ++i) meter.add(1.0f / 32.0f);
    EXPECT_FLOAT_EQ(meter.framesPerSecond(), 20.0f);
    EXPECT_FLOAT_EQ(meter.frameMilliseconds(), 50.0f);
    // Times that are not frame times are left out; a slow frame alone is a
    // whole window.
    meter.add(std::nanf(""));
    meter.add(-1.0f);
    meter.add(0.0f);
    meter.add(2.0f);
    EXPECT_FLOAT_EQ(meter.framesPerSecond(), 0.5f);
    EXPECT_FLOAT_EQ(meter.frameMilliseconds(), 2000.0f);
}

// F2's readout says which rung of the quality ladder the frame is drawn on:
// nothing at full quality, the shadows when they are smaller, the scale
// when it is below 1; a cut buffer still ends in a zero.
TEST(QualityReadoutTest, NamesTheRungBelowFullQuality) {
    using rules::QualityLadder;
    // Down the kept ladder, one second of slow frames a rung.
    QualityLadder ladder(1.0f / 60.0f);
    auto down = [&](int rungs) {
        for (int i = 0; i < rungs; ++i)
            for (int frame = 0; frame < 40; ++frame) ladder.frameTook(0.030f);
    };
    struct Case {
        QualityLadder quality;
        const char* shown;
    };
    std::vector<Case> cases = {{ladder, ""}};
    down(1);
    cases.push_back({ladder, "  shadows 512"});
    down(3);
    cases.push_back({ladder, "  shadows 512, x0.85"});
    down(10);
    cases.push_back({ladder, "  shadows 512, x0.50"});
    cases.push_back({QualityLadder::fixed(0.75f), "  x0.75"});
    cases.push_back({QualityLadder::fixed(1.0f), ""});
    for (const Case& c : cases) {
        char text[48] = "untouched";
        qualityReadout(text, sizeof text, c.quality);
        EXPECT_STREQ(text, c.shown);
    }
    char cut[10];
    qualityReadout(cut, sizeof cut, cases[2].quality);
    EXPECT_STREQ(cut, "  shadows");
}

TEST(HudScaleTest, WholeNumbersThatKeepTheHelpInsideTheWindow) {
    struct Case {
        int width, height, scale;
    };
    for (const Case& c : {Case{640, 360, 1}, Case{800, 600, 2}, Case{1600, 900, 3}, Case{1920, 1080, 3},
                          Case{3840, 2160, 7}, Case{200, 100, 1}, Case{1, 1, 1}, Case{400, 2000, 1}})
        EXPECT_EQ(hudScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
}

// Every block the corner and the left side can show, at the window sizes
// players use: inside the window, never over each other, the right side at
// the readable scale, and the left side shrunk only where it has to be.
TEST(HudLayoutTest, TheBlocksNeverOverlapAndShrinkOnlyWhereTheyMust) {
    auto block = [](std::initializer_list<const char*> lines) {
        return measureHudBlock(true, lines.begin(), static_cast<int>(lines.size()));
    };
    const HudBlock help = measureHudBlock(true, HelpLines, HelpLineCount);
    const HudBlock best = block({"Best times", "1. 00:12.34  2026-12-16 23:59", "2. 00:13.40  2026-12-16 23:58",
                                 "3. 01:02.03  2026-12-15 08:00"});
    const HudBlock rate = block({"7.4 fps  135.2 ms"});
    const HudBlock run = block({"00:12.34", "not a record"});
    const HudBlock hidden{};

    struct Size {
        int width, height;
        bool helpShrinks;  // with the readout shown beside it
    };
    for (const Size size : {Size{640, 360, false}, Size{800, 600, true}, Size{1024, 768, false}, Size{1280, 720, false},
                            Size{1600, 900, false}, Size{1920, 1080, false}, Size{3840, 2160, false}}) {
        for (int shown = 0; shown < 8; ++shown) {
            const bool helpOn = shown & 1, rateOn = shown & 2, runOn = shown & 4;
            const HudLayout layout = layoutHud(size.width, size.height, helpOn ? help : hidden, helpOn ? best : hidden,
                                               rateOn ? rate : hidden, runOn ? run : hidden);
            SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height << ", help " << helpOn
                                              << ", readout " << rateOn << ", run " << runOn);
            const HudBox boxes[] = {layout.help, layout.bestTimes, layout.frameRate, layout.runTime};
            const bool wanted[] = {helpOn, helpOn, rateOn, runOn};
            const int scale = hudScale(size.width, size.height);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(boxes[i].scale > 0, wanted[i]) << "block " << i;
                if (!wanted[i]) continue;
                EXPECT_GE(boxes[i].x, 0) << "block " << i;
                EXPECT_LE(boxes[i].x + boxes[i].width, size.width) << "block " << i;
                EXPECT_GE(boxes[i].y, 0) << "block " << i;
                for (int j = i + 1; j < 4; ++j) {
                    if (!wanted[j]) continue;
                    const bool apart =
                        boxes[i].x + boxes[i].width <= boxes[j].x || boxes[j].x + boxes[j].width <= boxes[i].x ||
                        boxes[i].y + boxes[i].height <= boxes[j].y || boxes[j].y + boxes[j].height <= boxes[i].y;
                    EXPECT_TRUE(apart) << "blocks " << i << " and " << j << " overlap";
                }
            }
            if (rateOn) {
                EXPECT_EQ(layout.frameRate.scale, scale);
            }
            if (runOn) {
                EXPECT_EQ(layout.runTime.scale, scale);
            }
            if (helpOn) {
                EXPECT_EQ(layout.bestTimes.scale, layout.help.scale);
                EXPECT_GT(layout.bestTimes.y, layout.help.y + layout.help.height) << "best times under the help";
                const bool shrinks = rateOn && size.helpShrinks;
                EXPECT_EQ(layout.help.scale < scale, shrinks) << "help at " << layout.help.scale << " of " << scale;
            }
        }
    }
}

}  // namespace
