// The real game in a real window on its own virtual screen, played with real
// key events: the title, the toggle lines, winning by holding the up arrow,
// losing by holding the left one, screenshots, and Escape.
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <IL/il.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameProcess.h"
#include "PrivateDisplay.h"

namespace {

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;

// A private X server, so that the keys go to this game's window whatever else
// the test run has open on the shared display.
const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Picture loadPicture(const std::string& path) {
    static const bool initialised = (ilInit(), true);
    (void)initialised;
    Picture picture;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    if (ilLoadImage(path.c_str()) && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE)) {
        picture.width = ilGetInteger(IL_IMAGE_WIDTH);
        picture.height = ilGetInteger(IL_IMAGE_HEIGHT);
        const unsigned char* data = ilGetData();
        picture.rgb.assign(data, data + picture.width * picture.height * 3);
    }
    ilDeleteImages(1, &image);
    return picture;
}

// Share of the pixels that are not the picture's most common colour.
double shareOffMainColour(const Picture& p) {
    if (p.rgb.empty()) return 0.0;
    std::map<unsigned, int> counts;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) ++counts[p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]];
    int most = 0;
    for (const auto& entry : counts) most = std::max(most, entry.second);
    return 1.0 - static_cast<double>(most) / (p.width * p.height);
}

// Share of the pixels where some channel differs by more than a small amount
// (the particles and the lights flicker a little on their own).
double shareChanged(const Picture& a, const Picture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0.0;
    int changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        for (int c = 0; c < 3; ++c)
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > 24) {
                ++changed;
                break;
            }
    return static_cast<double>(changed) / (a.width * a.height);
}

std::string shotPath(const char* name) {
    return std::string(QUILLMERE_BINARY_DIR) + "/e2e-" + name + "-" + std::to_string(getpid()) + ".png";
}

class GameE2eTest : public ::testing::Test {
protected:
    // Every GL error the game meets is then a line of its own, naming the
    // call and the pass, besides the per-frame "GL: " line.
    static void SetUpTestSuite() { setenv("QUILLMERE_GL_DEBUG", "1", 1); }
    static void TearDownTestSuite() { unsetenv("QUILLMERE_GL_DEBUG"); }
    // A small window keeps llvmpipe's frame rate up.
    static std::vector<std::string> args() { return {"640", "360"}; }
    static void expectNoGlError(const GameProcess& game) {
        EXPECT_THAT(game.out, HasSubstr("GL debug output: on\n"));
        EXPECT_THAT(game.err, Not(HasSubstr("GL: ")));
        EXPECT_THAT(game.err, Not(HasSubstr("GL debug")));
    }
};

TEST_F(GameE2eTest, HoldingUpFromTheStartWinsAndTheToggleKeysAnswer) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    EXPECT_EQ(game.windowName(), "Quillmere");

    // A frame can take over a second here: look again until the picture is
    // there, then until holding the up arrow has changed it.
    const std::string still = shotPath("still");
    const std::string moving = shotPath("moving");
    Picture a;
    for (int i = 0; i < 60 && shareOffMainColour(a) <= 0.2; ++i) {
        game.pump(500);
        ASSERT_TRUE(game.screenshot(still));
        a = loadPicture(still);
    }
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 360);
    EXPECT_GT(shareOffMainColour(a), 0.2) << "the picture shows the level, not one flat colour";

    game.keyDown("Up");
    Picture b;
    for (int i = 0; i < 60 && shareChanged(a, b) <= 0.05; ++i) {
        game.pump(500);
        ASSERT_TRUE(game.screenshot(moving));
        b = loadPicture(moving);
    }
    EXPECT_GT(shareChanged(a, b), 0.05) << "the follow camera moved with the player";
    EXPECT_GT(shareOffMainColour(b), 0.2);
    std::remove(still.c_str());
    std::remove(moving.c_str());

    // The run up the course is chaotic: the player starts inside the cube
    // and meets the ball on the way, so the sim time at which the key goes
    // down (the first frames' lengths) decides the bounces. Held from a
    // range of start times and frame lengths, the arrow always won, within
    // 58 s of game time, but now and then after a fall or two and a respawn,
    // so a fall here is no failure (the next test is the one about falling).
    const bool won = game.waitForOutput("YOU WON !\n", 150000);
    game.keyUp("Up");
    EXPECT_TRUE(won) << "holding the up arrow for two and a half minutes";

    // The game reads the keys once per frame, and llvmpipe's frames are long:
    // each key stays down until the game has answered.
    const std::pair<const char*, const char*> toggles[] = {
        {"k", "flyingView switched on\n"},
        {"F3", "wireFrame switched on\n"},
        {"F9", "Blending switched Off\n"},
        {"F10", "debug on\n"},
    };
    for (const auto& [key, line] : toggles) {
        game.keyDown(key);
        EXPECT_TRUE(game.waitForOutput(line, 30000)) << key;
        game.keyUp(key);
        game.pump(300);  // past the cool-down
    }
    EXPECT_TRUE(game.waitForOutput("wireframe: on\n", 30000));
    EXPECT_TRUE(game.waitForOutput("blending: off\n", 30000));

    game.keyDown("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    game.keyUp("Escape");
    expectNoGlError(game);
}

TEST_F(GameE2eTest, HoldingLeftFallsOffTheLevelAndStartsOver) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    game.keyDown("Left");
    const bool lost = game.waitForOutput("GameOver\n", 60000);
    game.keyUp("Left");
    EXPECT_TRUE(lost) << "holding the left arrow for a minute";
    EXPECT_THAT(game.out, Not(HasSubstr("YOU WON !")));

    game.keyDown("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    game.keyUp("Escape");
    expectNoGlError(game);
}

}  // namespace
