// The comforts in the real game on its own virtual screen, with real key
// and mouse events: F12 writes the window's picture, P holds the player
// still under a held Up and lets it go again, F2 changes its corner and
// nothing else, F11 fills the screen and gives the old window back, and a
// right-drag turns the free camera but not the follow camera.
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// After gtest: its names clash with X11's macros.
#include <X11/Xlib.h>

namespace {

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr int ScreenWidth = 1024, ScreenHeight = 768;
const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

using testpic::Picture;
using testpic::shareOffMainColour;

Picture loadPicture(const std::string& path) { return testpic::loadPicture(path, testpic::Rows::FromTop); }

// Share of the pixels of [x0, x1) x [y0, y1) (rows from the top) where some
// channel differs by more than a little; `inside` false counts the pixels
// outside that rectangle instead.
double shareChanged(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1, bool inside = true) {
    if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return -1.0;
    int changed = 0, all = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if ((x >= x0 && x < x1 && y >= y0 && y < y1) != inside) continue;
            ++all;
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.pixels[i + c] - b.pixels[i + c]) > 24) {
                    ++changed;
                    break;
                }
        }
    return all ? static_cast<double>(changed) / all : 0.0;
}
double shareChanged(const Picture& a, const Picture& b) { return shareChanged(a, b, 0, 0, a.width, a.height); }

// The rest of the line after the last `start` in `text`.
std::string lastLine(const std::string& text, const std::string& start) {
    const size_t at = text.rfind(start);
    if (at == std::string::npos) return "";
    const size_t end = text.find('\n', at);
    return text.substr(at + start.size(), end == std::string::npos ? std::string::npos : end - at - start.size());
}

class ComfortsE2eTest : public testgame::PlayedGameTest {
protected:
    // At the window's full resolution: these tests compare pictures taken
    // seconds apart, and a scale the game keeps may step between them.
    static std::vector<std::string> args() { return {"--render-scale", "1", "640", "360"}; }

    // Taps the key and waits until the line has come once more; then, a
    // few frames later, checks that it came only once.
    static void tapOnce(GameProcess& game, const std::string& key, const std::string& line) {
        const size_t before = countOf(game.out, line);
        game.tapKey(key);
        for (int i = 0; i < 600 && countOf(game.out, line) <= before && !game.exited; ++i) game.pump(50);
        EXPECT_GT(countOf(game.out, line), before) << "a tap of " << key;
        game.pump(1500);
        EXPECT_EQ(countOf(game.out, line), before + 1) << "a tap of " << key << " answers once";
    }

    // A screenshot of a frame that shows what the game has heard of by now:
    // the key whose line has come, the mouse events just sent, the window's
    // new size.
    Picture shown(GameProcess& game, const char* name) {
        const std::string path = shot(name);
        EXPECT_TRUE(game.screenshotAfter(game.out.size(), path)) << name;
        return loadPicture(path);
    }

    // A quick right-button drag from the middle of the window, `dx` pixels
    // across in a few moves, over within milliseconds: far shorter than a
    // frame here.
    static void rightDrag(GameProcess& game, int dx) {
        const std::string id = std::to_string(game.window);
        GameProcess::shell("xdotool mousemove --window " + id + " 320 180");
        game.pump(300);
        std::string moves;
        for (int i = 0; i < 4; ++i) moves += " mousemove_relative -- " + std::to_string(dx / 4) + " 0";
        GameProcess::shell("xdotool mousedown 3" + moves + " mouseup 3");
        game.pump(300);
    }
};

TEST_F(ComfortsE2eTest, F12WritesTheWindowsPictureIntoTheWorkingDirectory) {
    const fs::path folder = fs::temp_directory_path() / ("quillmere-f12-" + std::to_string(getpid()));
    fs::create_directories(folder);
    GameProcess game(QUILLMERE_EXE, args(), folder.string(), played());
    startGame(game);
    game.pump(2000);
    tapOnce(game, "F12", "Screenshot saved: ");
    const std::string path = lastLine(game.out, "Screenshot saved: ");
    EXPECT_EQ(fs::path(path).parent_path(), folder) << path;
    EXPECT_EQ(path.rfind((folder / "quillmere-").string(), 0), 0u) << path;
    const Picture picture = loadPicture(path);
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 360);
    EXPECT_GT(shareOffMainColour(picture), 0.2) << "the level, not one colour: " << path;

    // Upright: the top of the saved picture is the top of the window.
    const std::string window = shot("f12-window");
    ASSERT_TRUE(game.screenshot(window));
    const Picture seen = loadPicture(window);
    const int third = picture.height / 3;
    EXPECT_LT(shareChanged(picture, seen, 0, 0, picture.width, third), 0.3) << path << " against " << window;

    // Two in the same second both stay.
    game.tapKey("F12");
    game.pump(100);
    game.tapKey("F12");
    for (int i = 0; i < 200 && countOf(game.out, "Screenshot saved: ") < 3 && !game.exited; ++i) game.pump(50);
    EXPECT_EQ(countOf(game.out, "Screenshot saved: "), 3u);
    size_t pictures = 0;
    for (const auto& entry : fs::directory_iterator(folder)) pictures += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(pictures, 3u);
    finish(game);
    if (!HasFailure()) fs::remove_all(folder);
}

TEST_F(ComfortsE2eTest, PausedTheHeldUpMovesNothingAndF2ChangesOnlyItsCorner) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, played());
    startGame(game);
    game.pump(2000);
    tapOnce(game, "p", "Paused, player at ");
    const std::string pausedAt = lastLine(game.out, "Paused, player at ");
    const Picture paused = shown(game, "paused");
    ASSERT_FALSE(paused.pixels.empty());

    // Up held for a few seconds: the picture and the body stay put.
    game.keyDown("Up");
    game.pump(4000);
    const std::string heldPath = shot("paused-up");
    ASSERT_TRUE(game.screenshot(heldPath));
    EXPECT_EQ(shareChanged(paused, loadPicture(heldPath)), 0.0) << "see " << heldPath;

    // F2: the readout appears in the top right corner and nowhere else.
    tapOnce(game, "F2", "Frame rate shown\n");
    // Its figures change twice a second: the picture never settles.
    constexpr int CornerX = 640 - 150, CornerY = 30;
    const std::string readoutPath = shot("readout");
    Picture readout;
    for (int i = 0; i < 30 && shareChanged(paused, readout, CornerX, 0, 640, CornerY) <= 0.2; ++i) {
        game.pump(500);
        ASSERT_TRUE(game.screenshot(readoutPath));
        readout = loadPicture(readoutPath);
    }
    EXPECT_GT(shareChanged(paused, readout, CornerX, 0, 640, CornerY), 0.2) << "see " << readoutPath;
    EXPECT_EQ(shareChanged(paused, readout, CornerX, 0, 640, CornerY, false), 0.0);

    // P again, Up still held: the player starts from where it stood, and
    // moves on.
    tapOnce(game, "p", "Going on, player at ");
    EXPECT_EQ(lastLine(game.out, "Going on, player at "), pausedAt);
    game.pump(3000);
    const std::string movingPath = shot("going-on");
    ASSERT_TRUE(game.screenshot(movingPath));
    EXPECT_GT(shareChanged(readout, loadPicture(movingPath), 0, CornerY, 640, 360), 0.05) << "see " << movingPath;
    tapOnce(game, "p", "Paused, player at ");
    game.keyUp("Up");
    EXPECT_NE(lastLine(game.out, "Paused, player at "), pausedAt);
    finish(game);
}

// Where X shows the window on the screen.
bool windowPlace(unsigned long window, int& x, int& y, int& width, int& height) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XWindowAttributes attributes{};
    Window child = 0;
    const bool ok = XGetWindowAttributes(d, window, &attributes) != 0 &&
                    XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    width = attributes.width;
    height = attributes.height;
    XCloseDisplay(d);
    return ok;
}

TEST_F(ComfortsE2eTest, F11FillsTheScreenAndGivesTheWindowBack) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, played());
    startGame(game);
    // Paused, so that nothing but the window changes the pictures.
    tapOnce(game, "p", "Paused, player at ");
    GameProcess::shell("xdotool windowmove " + std::to_string(game.window) + " 120 90");
    int x = 0, y = 0, width = 0, height = 0;
    for (int i = 0; i < 50 && !(x == 120 && y == 90); ++i) {
        game.pump(100);
        ASSERT_TRUE(windowPlace(game.window, x, y, width, height));
    }
    ASSERT_EQ(x, 120);
    ASSERT_EQ(y, 90);

    tapOnce(game, "F11", "Fullscreen on, 1024 x 768\n");
    for (int i = 0; i < 100 && !(width == ScreenWidth && height == ScreenHeight); ++i) {
        game.pump(100);
        ASSERT_TRUE(windowPlace(game.window, x, y, width, height));
    }
    EXPECT_EQ(width, ScreenWidth);
    EXPECT_EQ(height, ScreenHeight);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // The picture follows: filled to the bottom right corner.
    const Picture full = shown(game, "fullscreen");
    EXPECT_EQ(full.width, ScreenWidth);
    EXPECT_GT(shareOffMainColour(full), 0.2);
    int black = 0;
    for (int yy = ScreenHeight - 100; yy < ScreenHeight; ++yy)
        for (int xx = ScreenWidth - 300; xx < ScreenWidth; ++xx) {
            const unsigned char* p = &full.pixels[(static_cast<size_t>(yy) * full.width + xx) * 3];
            black += p[0] < 8 && p[1] < 8 && p[2] < 8 ? 1 : 0;
        }
    EXPECT_LT(black, 300) << "black where the window used to end";

    tapOnce(game, "F11", "Fullscreen off, 640 x 360\n");
    for (int i = 0; i < 100 && !(width == 640 && height == 360 && x == 120 && y == 90); ++i) {
        game.pump(100);
        ASSERT_TRUE(windowPlace(game.window, x, y, width, height));
    }
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 90);
    const Picture back = shown(game, "windowed");
    EXPECT_EQ(back.width, 640);
    EXPECT_GT(shareOffMainColour(back), 0.2);
    finish(game);
}

TEST_F(ComfortsE2eTest, ARightDragTurnsTheFreeCameraButNotTheFollowCamera) {
    GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, played());
    startGame(game);
    game.pump(2000);
    // Paused, so that only the camera can change the picture.
    tapOnce(game, "p", "Paused, player at ");
    const Picture follow = shown(game, "follow");
    rightDrag(game, 160);
    const Picture followAfter = shown(game, "follow-dragged");
    EXPECT_EQ(shareChanged(follow, followAfter), 0.0) << "the follow camera ignores the mouse";

    tapOnce(game, "k", "flyingView switched on\n");
    const Picture free = shown(game, "free");
    rightDrag(game, 160);
    const Picture turned = shown(game, "free-dragged");
    EXPECT_GT(shareChanged(free, turned), 0.3) << "a right-drag turns the free camera";
    // Moving without the button turns nothing.
    GameProcess::shell("xdotool mousemove_relative -- -200 40");
    const Picture still = shown(game, "free-moved");
    EXPECT_EQ(shareChanged(turned, still), 0.0);
    finish(game);
}

}  // namespace

namespace {

// A settings folder that the games of one test share (each names it in its
// environment).
class ConfigHome {
public:
    ConfigHome() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-settings-e2e-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~ConfigHome() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path file() const { return root / "quillmere" / "settings.ini"; }
    testgame::Variable variable() const { return {"XDG_CONFIG_HOME", root.string()}; }
    fs::path root;
};

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The window's size once it has settled at `width` x `height`, or what it
// is after a few seconds.
std::pair<int, int> settledSize(GameProcess& game, int width, int height) {
    int x = 0, y = 0, w = 0, h = 0;
    for (int i = 0; i < 50 && !(w == width && h == height); ++i) {
        game.pump(100);
        if (!windowPlace(game.window, x, y, w, h)) break;
    }
    return {w, h};
}

TEST_F(ComfortsE2eTest, WhatThePlayerSetIsThereAtTheNextStartAndTheCommandLineWins) {
    ConfigHome config;
    {
        GameProcess game(QUILLMERE_EXE, args(), QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        // The player's own size, then the keys.
        game.resize(700, 400);
        ASSERT_EQ(settledSize(game, 700, 400), std::make_pair(700, 400));
        tapOnce(game, "m", "sound: off\n");
        tapOnce(game, "F11", "Fullscreen on, 1024 x 768\n");
        finish(game);
    }
    const std::string kept = fileText(config.file());
    for (const char* line : {"\nsound = off\n", "\nfullscreen = on\n", "\nwindow = 700 400\n", "\nhelp = off\n"})
        EXPECT_THAT(kept, HasSubstr(line));

    // No size given: fullscreen and silent, as left; M turns the sound on.
    {
        GameProcess game(QUILLMERE_EXE, {}, QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        EXPECT_THAT(game.out, HasSubstr("Fullscreen on, 1024 x 768\n"));
        EXPECT_EQ(settledSize(game, ScreenWidth, ScreenHeight), std::make_pair(ScreenWidth, ScreenHeight));
        tapOnce(game, "m", "sound: on\n");
        finish(game);
    }
    EXPECT_THAT(fileText(config.file()), HasSubstr("\nsound = on\nfullscreen = on\nwindow = 700 400\n"));

    // A size on the command line opens that window, whatever was kept, and
    // --mute starts silent; neither changes what is kept.
    const std::string beforeSize = fileText(config.file());
    {
        GameProcess game(QUILLMERE_EXE, {"--mute", "800", "600"}, QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        EXPECT_EQ(settledSize(game, 800, 600), std::make_pair(800, 600));
        EXPECT_THAT(game.out, Not(HasSubstr("Fullscreen on")));
        finish(game);
    }
    EXPECT_EQ(fileText(config.file()), beforeSize);

    // --no-settings: the defaults (sound on, so M turns it off), nothing kept.
    {
        GameProcess game(QUILLMERE_EXE, {"--no-settings", "640", "360"}, QUILLMERE_BINARY_DIR,
                         played({config.variable()}));
        startGame(game);
        tapOnce(game, "m", "sound: off\n");
        finish(game);
    }
    EXPECT_EQ(fileText(config.file()), beforeSize);

    // A file that is not text at all (a program's bytes): set aside byte
    // for byte, one line, the defaults.
    const std::string garbage(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0 fullscreen = on\n",
        22);
    { std::ofstream(config.file(), std::ios::binary | std::ios::trunc) << garbage; }
    {
        GameProcess game(QUILLMERE_EXE, {}, QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        const fs::path aside = config.root / "quillmere" / "settings.bad";
        EXPECT_EQ(countOf(game.out, "Settings: "), 1u) << game.out;
        EXPECT_THAT(game.out,
                    HasSubstr("Settings: " + config.file().string() + " cannot be read (not text), moved aside to " +
                              aside.string() + "; starting with the defaults\n"));
        EXPECT_THAT(game.out, Not(HasSubstr("Fullscreen on")));
        EXPECT_EQ(fileText(aside), garbage);
        tapOnce(game, "m", "sound: off\n");
        finish(game);
    }
}

// A file the player edited: a byte-order mark from the editor, a comment,
// a size the game cannot open. The rest holds, the bad line is named, and
// the game's save changes only the sound's line. A size that can be opened
// but that no screen shows comes down to the screen's, with a line, and is
// kept so.
TEST_F(ComfortsE2eTest, ASettingsFileKeepsWhatItCanAndASizeNoScreenShowsComesDownToIt) {
    ConfigHome config;
    fs::create_directories(config.file().parent_path());
    {
        std::ofstream(config.file(), std::ios::binary)
            << "\xEF\xBB\xBFsound = off\n# mine\nwindow = 99999 99999\nhelp = off\n";
    }
    {
        GameProcess game(QUILLMERE_EXE, {}, QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        EXPECT_THAT(game.out, HasSubstr("Settings: " + config.file().string() +
                                        ": line 3 skipped (window takes a width and a height from 1 to 16384, not "
                                        "'99999 99999')\n"));
        EXPECT_EQ(countOf(game.out, "Settings: "), 1u) << game.out;
        int width = 0, height = 0;
        ASSERT_TRUE(game.windowSize(width, height));
        EXPECT_EQ(std::make_pair(width, height), std::make_pair(1600, 900)) << "the default size";
        tapOnce(game, "m", "sound: on\n");  // it was off
        finish(game);
    }
    EXPECT_EQ(fileText(config.file()), "\xEF\xBB\xBFsound = on\n# mine\nwindow = 99999 99999\nhelp = off\n");
    EXPECT_FALSE(fs::exists(config.root / "quillmere" / "settings.bad"));

    { std::ofstream(config.file(), std::ios::binary | std::ios::trunc) << "window = 16384 16384\n# mine\n"; }
    {
        GameProcess game(QUILLMERE_EXE, {}, QUILLMERE_BINARY_DIR, played({config.variable()}));
        startGame(game);
        EXPECT_THAT(game.out, HasSubstr("Window 16384 x 16384 is larger than the screen (1024 x 768): opening 1024 x "
                                        "768\n"));
        int width = 0, height = 0;
        ASSERT_TRUE(game.windowSize(width, height));
        EXPECT_LE(width, ScreenWidth);
        EXPECT_LE(height, ScreenHeight);
        // How long the end takes, for the record (a window of 16384 x 16384
        // took 45 s): a figure, not a test of the machine's speed.
        const auto escape = std::chrono::steady_clock::now();
        finish(game);
        RecordProperty("quit_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - escape)
                                                       .count()));
    }
    EXPECT_EQ(fileText(config.file()), "window = 1024 768\n# mine\n") << "the kept size corrected";
}

}  // namespace
