// The real game in a real window on its own virtual screen, played with real
// key events: the title, quick taps of the toggle keys, a real resize,
// winning by holding the up arrow and the win effect, losing by holding the
// left one, screenshots, and a tap of Escape.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <IL/il.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameProcess.h"
#include "Picture.h"
#include "PrivateDisplay.h"
#include "TextCount.h"

namespace {

using testgame::GameProcess;
using testgame::Place;
using testgame::reportedCamera;
using ::testing::HasSubstr;
using ::testing::Not;

// A private X server, so that the keys go to this game's window whatever else
// the test run has open on the shared display.
const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

using testpic::Picture;
using testpic::shareOffMainColour;
using testpic::loadPicture;

// Share of the pixels where some channel differs by more than a small amount
// (the particles and the lights flicker a little on their own).
double shareChanged(const Picture& a, const Picture& b) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return 0.0;
    int changed = 0;
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.pixels[i + c] - b.pixels[i + c]) > 24) {
                ++changed;
                break;
            }
    return static_cast<double>(changed) / (a.width * a.height);
}

std::string shotPath(const char* name) {
    return std::string(QUILLMERE_BINARY_DIR) + "/e2e-" + name + "-" + std::to_string(getpid()) + ".png";
}

// The lines of the toggles' answers, in the order the game wrote them.
std::vector<std::string> toggleLines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = out.find('\n'); end != std::string::npos; start = end + 1, end = out.find('\n', start)) {
        const std::string line = out.substr(start, end - start);
        if (line.find(" switched ") != std::string::npos || line == "debug on") lines.push_back(line);
    }
    return lines;
}

// Share of the pixels of the rectangle [x0, x1) x [y0, y1) (rows from the
// top) that are black, the colour the window is cleared to: where the
// picture does not reach.
double shareBlack(const Picture& p, int x0, int y0, int x1, int y1) {
    int black = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const unsigned char* px = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 3];
            black += px[0] < 8 && px[1] < 8 && px[2] < 8 ? 1 : 0;
        }
    return all ? static_cast<double>(black) / all : 1.0;
}

// The part of a picture inside a rectangle, as a picture of its own.
Picture crop(const Picture& p, int x0, int y0, int x1, int y1) {
    Picture out;
    if (p.pixels.empty()) return out;
    out.width = x1 - x0;
    out.height = y1 - y0;
    for (int y = y0; y < y1; ++y)
        out.pixels.insert(out.pixels.end(), p.pixels.begin() + (static_cast<size_t>(y) * p.width + x0) * 3,
                          p.pixels.begin() + (static_cast<size_t>(y) * p.width + x1) * 3);
    return out;
}

class GameE2eTest : public ::testing::Test {
protected:
    // Every GL error the game meets is then a line of its own, naming the
    // call and the pass, besides the per-frame "GL: " line. (The wins' best
    // times go to the data folder each game gets of its own.)
    static testgame::Environment debugContext() { return {{"QUILLMERE_GL_DEBUG", "1"}}; }
    static void expectNoGlError(const GameProcess& game) {
        EXPECT_THAT(game.out, HasSubstr("GL debug output: on\n"));
        EXPECT_THAT(game.err, Not(HasSubstr("GL: ")));
        EXPECT_THAT(game.err, Not(HasSubstr("GL debug")));
    }

    // A small window keeps llvmpipe's frame rate up; a frame still takes
    // far longer than a tap.
    static std::vector<std::string> args() { return {"640", "360"}; }

    // Taps the key and waits for the line; then, a few frames later, checks
    // that the tap gave that line exactly once.
    static void tapOnce(GameProcess& game, const std::string& key, const std::string& line) {
        const size_t before = countOf(game.out, line);
        game.tapKey(key);
        const auto answered = [&] { return countOf(game.out, line) > before; };
        for (int i = 0; i < 600 && !answered() && !game.exited; ++i) game.pump(50);
        EXPECT_TRUE(answered()) << "a tap of " << key;
        game.pump(1500);
        EXPECT_EQ(countOf(game.out, line), before + 1) << "a tap of " << key << " answers once";
    }
};

// The free camera's place for looking at the win text: up 12, then along the
// track to z = 370 (it starts at (-20, 0, -50) looking along +z).
void flyToTheWinText(GameProcess& game) {
    game.holdKey("space", 1200);
    game.holdKey("w", 10500);
}

// Where the win text's letters and the cloud below them are seen from there,
// in a 640 x 360 picture (the letters span about x 170-400, y 110-145).
constexpr int TextX0 = 120, TextY0 = 80, TextX1 = 460, TextY1 = 260;

TEST_F(GameE2eTest, HoldingUpFromTheStartWinsAndTheWinEffectShows) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, debugContext());
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    EXPECT_EQ(game.windowName(), "Quillmere");

    // A frame can take over a second here: look again until the picture is
    // there.
    const std::string still = shotPath("still");
    const std::string moving = shotPath("moving");
    const std::string beforeWin = shotPath("before-win");
    const std::string afterWin = shotPath("after-win");
    Picture a;
    for (int i = 0; i < 60 && shareOffMainColour(a) <= 0.2; ++i) {
        game.pump(500);
        ASSERT_TRUE(game.screenshot(still));
        a = loadPicture(still);
    }
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 360);
    EXPECT_GT(shareOffMainColour(a), 0.2) << "the picture shows the level, not one flat colour";

    // The win text seen from the free camera before anyone has won.
    tapOnce(game, "k", "flyingView switched on\n");
    flyToTheWinText(game);
    ASSERT_TRUE(game.screenshotAfter(game.out.size(), beforeWin));
    const Picture textBefore = crop(loadPicture(beforeWin), TextX0, TextY0, TextX1, TextY1);
    ASSERT_FALSE(textBefore.pixels.empty());
    tapOnce(game, "k", "flyingView switched Off\n");

    // The scene moves by itself (the animation, the light over the player,
    // bodies settling): the follow camera's picture must change far more
    // while Up pushes the player than in as long a time without a key.
    constexpr int period = 3000;
    ASSERT_TRUE(game.screenshot(still));
    const Picture resting = loadPicture(still);
    game.pump(period);
    ASSERT_TRUE(game.screenshot(still));
    const Picture rested = loadPicture(still);
    game.keyDown("Up");
    game.pump(period);
    ASSERT_TRUE(game.screenshot(moving));
    const Picture pushed = loadPicture(moving);
    const double byItself = shareChanged(resting, rested);
    const double byUp = shareChanged(rested, pushed);
    EXPECT_GT(byUp, 0.1) << "the follow camera moved with the player";
    EXPECT_GT(byUp, 3.0 * byItself) << "changed " << byUp << " with Up, " << byItself << " without a key";
    EXPECT_GT(shareOffMainColour(pushed), 0.2);

    // The run up the course is chaotic: the player starts inside the cube
    // and meets the ball on the way, so the sim time at which the key goes
    // down (the first frames' lengths) decides the bounces. Held from a
    // range of start times and frame lengths, the arrow always won, within
    // 58 s of game time, but now and then after a fall or two and a respawn,
    // so a fall here is no failure (the next test is the one about falling).
    const bool won = game.waitForOutput("YOU WON !\n", 150000);
    game.keyUp("Up");
    ASSERT_TRUE(won) << "holding the up arrow for two and a half minutes";

    // The same view after the win, once the lifted player is out of the way
    // and back at the start: the win particles fall about the text. Nothing
    // else moves there; at a second or more per frame the emission is at its
    // cap of 16 a frame, a few dozen sparks of a few pixels each, some of
    // them behind the letters.
    tapOnce(game, "k", "flyingView switched on\n");
    constexpr double sparks = 0.001;  // 60 of the region's 61200 pixels
    double changed = 0.0;
    for (int i = 0; i < 20 && changed <= sparks; ++i) {
        game.pump(1000);
        ASSERT_TRUE(game.screenshot(afterWin));
        changed = shareChanged(textBefore, crop(loadPicture(afterWin), TextX0, TextY0, TextX1, TextY1));
    }
    EXPECT_GT(changed, sparks) << "pixels about the win text change as its particles appear; see " << beforeWin
                               << " and " << afterWin;
    if (!HasFailure()) {
        for (const std::string& path : {still, moving, beforeWin, afterWin}) std::remove(path.c_str());
    }

    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    expectNoGlError(game);
}

TEST_F(GameE2eTest, QuickTapsCountOnceAndTheResizedWindowIsFilled) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, debugContext());
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;

    // Resized for real: the picture follows, with no black band at the
    // right or the top where the old size ended.
    game.resize(900, 400);
    int width = 0, height = 0;
    for (int i = 0; i < 100 && !(width == 900 && height == 400); ++i) {
        game.pump(100);
        ASSERT_TRUE(game.windowSize(width, height));
    }
    ASSERT_EQ(width, 900);
    ASSERT_EQ(height, 400);
    const std::string resized = shotPath("resized");
    Picture p;
    double band = 1.0;
    for (int i = 0; i < 30 && band > 0.01; ++i) {
        game.pump(1000);
        ASSERT_TRUE(game.screenshot(resized));
        p = loadPicture(resized);
        if (p.width != 900 || p.height != 400) continue;
        band = std::max(shareBlack(p, 640, 0, 900, 400), shareBlack(p, 0, 0, 900, 40));
    }
    EXPECT_LE(band, 0.01) << "black where the old 640 x 360 picture ended; see " << resized;
    EXPECT_GT(shareOffMainColour(p), 0.2) << "the level, not one flat colour";
    if (!HasFailure()) std::remove(resized.c_str());

    // Each toggle tap flips its flag once, with frames far longer than the
    // tap; the next tap follows as soon as the last one has answered, so
    // taps fall in frames that follow each other. F10 four times in a row
    // at the end.
    const std::pair<const char*, const char*> taps[] = {
        {"k", "flyingView switched on"},
        {"F3", "wireFrame switched on"},
        {"F8", "frustrumCulling switched on"},
        {"F9", "Blending switched Off"},
        {"F10", "debug on"},
        {"F3", "wireFrame switched Off"},
        {"F8", "frustrumCulling switched Off"},
        {"k", "flyingView switched Off"},
        {"F10", "debug on"},
        {"F10", "debug on"},
        {"F10", "debug on"},
        {"F10", "debug on"},
    };
    std::vector<std::string> expected;
    for (const auto& [key, line] : taps) {
        expected.push_back(line);
        game.tapKey(key);
        for (int wait = 0; wait < 600 && toggleLines(game.out).size() < expected.size() && !game.exited; ++wait)
            game.pump(20);
    }
    game.pump(1500);
    EXPECT_EQ(toggleLines(game.out), expected) << "one flip per tap, in the order of the taps";
    EXPECT_THAT(game.out, HasSubstr("blending: off\nwireframe: on\n"));
    EXPECT_THAT(game.out, HasSubstr("blending: off\nwireframe: off\n"));

    // Escape, tapped as briefly: the game ends normally.
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    expectNoGlError(game);
}

TEST_F(GameE2eTest, HoldingLeftFallsOffTheLevelAndStartsOver) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, debugContext());
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    // A few frames in: the camera has been placed behind the player.
    game.pump(2000);
    const Place start = reportedCamera(game);
    ASSERT_TRUE(start.known) << game.out;
    game.keyDown("Left");
    const bool lost = game.waitForOutput("GameOver\n", 60000);
    game.keyUp("Left");
    EXPECT_TRUE(lost) << "holding the left arrow for a minute";
    EXPECT_THAT(game.out, Not(HasSubstr("YOU WON !")));

    // Back at the start: the follow camera is where it was before the run,
    // and the player stays up there. Left is let go only once the test has
    // read "GameOver", so on a slow build the new player can take a few
    // frames of push to +x; across is loose here, the scripted playthrough
    // checks the exact place.
    game.pump(2000);
    const Place back = reportedCamera(game);
    ASSERT_TRUE(back.known) << game.out;
    EXPECT_NEAR(back.x, start.x, 20.0f);
    EXPECT_NEAR(back.y, start.y, 6.0f);
    EXPECT_NEAR(back.z, start.z, 5.0f);
    EXPECT_EQ(countOf(game.out, "GameOver\n"), 1u);

    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    expectNoGlError(game);
}

}  // namespace
