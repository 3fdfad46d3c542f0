// Timed runs in the real game on its own virtual screen, played with real
// key events and a records folder of the test's own: holding Up wins, the
// console tells the run's time, the window shows it large in the middle and
// the records file keeps it; the next start of the game wins again and
// tells the best; R a few seconds into a run puts the player back at the
// start without a "GameOver"; another window raised over the game in a run
// pauses it until the player comes back and presses an arrow.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameProcess.h"
#include "Picture.h"
#include "PrivateDisplay.h"
#include "app/Runs.h"
#include "TextCount.h"
// After gtest: its names clash with X11's macros.
#include <X11/Xlib.h>

namespace {

using testgame::GameProcess;
using testgame::Place;
using testgame::reportedCamera;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

using testpic::Picture;

Picture loadPicture(const std::string& path) { return testpic::loadPicture(path, testpic::Rows::FromTop); }

// Share of the pixels of [x0, x1) x [y0, y1) (rows from the top) that are
// the text's white: the level, lit and shaded, has next to none of it.
double shareWhite(const Picture& p, int x0, int y0, int x1, int y1) {
    if (p.empty()) return 0.0;
    int white = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++all) {
            const unsigned char* px = p.at(x, y);
            white += px[0] > 245 && px[1] > 245 && px[2] > 245 ? 1 : 0;
        }
    return all ? static_cast<double>(white) / all : 0.0;
}

// The seconds of the first "Time: " line after `from`; negative if none.
double timeLine(const std::string& out, size_t from, std::string& rest) {
    const size_t at = out.find("Time: ", from);
    if (at == std::string::npos) return -1.0;
    const size_t end = out.find('\n', at);
    if (end == std::string::npos) return -1.0;
    double seconds = -1.0;
    char tail[64] = {};
    if (std::sscanf(out.c_str() + at, "Time: %lf s %63[^\n]", &seconds, tail) != 2) return -1.0;
    rest = tail;
    return seconds;
}

class RunsE2eTest : public testgame::PlayedGameTest {
protected:
    // Holds Up until the game prints a "Time: " line after `from`; the
    // run up the course takes well under a minute of game time, but
    // sometimes after a fall or two (see game_e2e_test).
    static double winRun(GameProcess& game, size_t from, std::string& rest) {
        game.keyDown("Up");
        double seconds = -1.0;
        for (int i = 0; i < 3000 && seconds < 0.0 && !game.exited; ++i) {
            game.pump(50);
            seconds = timeLine(game.out, from, rest);
        }
        game.keyUp("Up");
        return seconds;
    }

    std::string recordsText() const {
        std::ostringstream text;
        text << std::ifstream(dataHome / "quillmere" / "records.txt").rdbuf();
        return text.str();
    }
};

// In a 640 x 360 window the text is at scale 1: the run's time is drawn 4
// window pixels per font pixel, 8 glyphs of 24 x 32, centred a little below
// the middle (under "YOU WON !").
constexpr int TimeX0 = 226, TimeY0 = 164, TimeX1 = 414, TimeY1 = 194;

TEST_F(RunsE2eTest, AWinKeepsItsTimeTheNextGameTellsTheBestAndRGoesBackToTheStart) {
    {
        GameProcess game(QUILLMERE_EXE, {"640", "360"}, QUILLMERE_BINARY_DIR, played());
        startGame(game);
        const std::string beforePath = shot("before");
        ASSERT_TRUE(game.screenshotAfter(game.out.size(), beforePath));
        const Picture before = loadPicture(beforePath);
        EXPECT_LT(shareWhite(before, TimeX0, TimeY0, TimeX1, TimeY1), 0.02) << "see " << beforePath;

        std::string rest;
        const double first = winRun(game, 0, rest);
        ASSERT_GT(first, 0.0) << "holding the up arrow for two and a half minutes:\n" << game.out;
        EXPECT_EQ(rest, "(new best)");
        EXPECT_THAT(game.out, HasSubstr("YOU WON !\nTime: "));
        EXPECT_EQ(countOf(game.out, "Time: "), 1u);

        // The time, large in the middle of the window, from the pass that
        // told it.
        const std::string wonPath = shot("won");
        ASSERT_TRUE(game.screenshotAfter(game.out.size(), wonPath));
        const Picture won = loadPicture(wonPath);
        EXPECT_GT(shareWhite(won, TimeX0, TimeY0, TimeX1, TimeY1), 0.15)
            << "the time's glyphs where it is drawn; see " << wonPath << " against " << beforePath;
        finish(game);

        // One entry in the file, with that time.
        const std::string text = recordsText();
        EXPECT_EQ(countOf(text, "\n"), 2u) << text;
        double kept = 0.0;
        char date[32] = {};
        const size_t line = text.find('\n');
        ASSERT_NE(line, std::string::npos) << text;
        ASSERT_EQ(std::sscanf(text.c_str() + line + 1, "%lf %31[^\n]", &kept, date), 2) << text;
        EXPECT_NEAR(kept, first, 0.0051) << text;
    }
    const double first = [this] {
        double seconds = 0.0;
        std::sscanf(recordsText().substr(recordsText().find('\n') + 1).c_str(), "%lf", &seconds);
        return seconds;
    }();

    // The next start: R a few seconds into a run, then a win that names the
    // best time.
    GameProcess game(QUILLMERE_EXE, {"640", "360"}, QUILLMERE_BINARY_DIR, played());
    startGame(game);
    game.pump(2000);
    const Place start = reportedCamera(game);
    ASSERT_TRUE(start.known) << game.out;
    game.holdKey("Up", 4000);
    const Place pushed = reportedCamera(game);
    ASSERT_TRUE(pushed.known);
    EXPECT_GT(pushed.z, start.z + 1.0f) << "the player moved forward";
    game.tapKey("r");
    game.pump(2000);
    // Where a fall puts the player back, (0, 15, 0), which is not where the
    // level first puts it: the follow camera 10 behind and 4 above it, once
    // the player has dropped onto the start pad. The dropped cube bounces and
    // comes to rest about two units aside, later on a slow machine, so what
    // is checked is where it rests: on the pad, far behind where R found it.
    Place back = reportedCamera(game);
    for (int i = 0; i < 20 && back.known; ++i) {
        game.pump(500);
        const Place next = reportedCamera(game);
        const bool resting = next.known && std::fabs(next.x - back.x) < 0.05f && std::fabs(next.y - back.y) < 0.05f &&
                             std::fabs(next.z - back.z) < 0.05f;
        back = next;
        if (resting) break;
    }
    ASSERT_TRUE(back.known) << game.out;
    EXPECT_NEAR(back.x, 0.0f, 3.0f);
    EXPECT_NEAR(back.z, -10.0f, 1.5f);
    EXPECT_LT(back.y, 19.0f) << "fallen onto the pad";
    EXPECT_GT(back.y, 0.0f) << "onto the pad, not off the level";
    EXPECT_THAT(game.out, Not(HasSubstr("GameOver")));

    std::string rest;
    const size_t from = game.out.size();
    const double second = winRun(game, from, rest);
    ASSERT_GT(second, 0.0) << game.out;
    // The console shows hundredths, the file keeps milliseconds: which run
    // is the faster is told within half a hundredth, and the best time is
    // shown as the game rounds it everywhere (13.395 s as 13.40).
    if (rest == "(new best)") {
        EXPECT_LE(second, first + 0.005) << "a new best no slower than the kept " << first;
    } else {
        char shown[32];
        rules::formatSeconds(first, shown, sizeof shown);
        EXPECT_EQ(rest, "(best " + std::string(shown) + " s)");
        EXPECT_GE(second, first - 0.005) << "not called a new best, yet faster than the kept " << first;
    }
    finish(game);
    EXPECT_EQ(countOf(recordsText(), "\n"), 3u) << "both runs kept:\n" << recordsText();
}

// Pixels of [x0, x1) x [y0, y1) (rows from the top) in the colour of the
// text that says what was not saved (a pale red, drawn unlit, exactly).
int warningPixels(const Picture& p, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1 && y < p.height; ++y)
        for (int x = x0; x < x1 && x < p.width; ++x) {
            const unsigned char* px = p.at(x, y);
            count += std::abs(px[0] - 255) <= 3 && std::abs(px[1] - 102) <= 3 && std::abs(px[2] - 89) <= 3 ? 1 : 0;
        }
    return count;
}

// The arguments that start `game` (with `args`) on a disk of its own with
// no room left: a small tmpfs mounted over `disk` in a mount namespace the
// game alone sees (gone with it), with the data and settings folders made
// and the rest filled. Empty where the machine lets no tmpfs be mounted.
std::vector<std::string> onAFullDisk(const fs::path& disk, const std::vector<std::string>& args, std::string& unshare) {
    unshare = GameProcess::shell("command -v unshare");
    while (!unshare.empty() && unshare.back() == '\n') unshare.pop_back();
    if (unshare.empty()) return {};
    // Root (CI's fresh roots run as root, in a chroot where no user
    // namespace may be made) mounts in a mount namespace alone; anyone else
    // in a user namespace of their own.
    const std::vector<std::string> flags =
        geteuid() == 0 ? std::vector<std::string>{"--mount"} : std::vector<std::string>{"--mount", "--map-root-user"};
    std::string probe = unshare;
    for (const std::string& flag : flags) probe += " " + flag;
    probe += " sh -c 'mount -t tmpfs -o size=64k quillmere-probe \"$0\"' '" + disk.string() + "' >/dev/null 2>&1";
    if (std::system(probe.c_str()) != 0) return {};
    std::vector<std::string> all = flags;
    const std::vector<std::string> script = {
        "sh", "-c",
        "mount -t tmpfs -o size=1m quillmere-full \"$0\" && mkdir -p \"$0/data/quillmere/replays\" "
        "\"$0/config/quillmere\" && { dd if=/dev/zero of=\"$0/filler\" bs=4k 2>/dev/null; true; } && exec \"$@\"",
        disk.string(), QUILLMERE_EXE};
    all.insert(all.end(), script.begin(), script.end());
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// A full disk (the machine's own kind, not a stand-in): a win and a setting
// are told as before on the console, and the window says what was not
// saved, in the win's panel in place of "New best time" and, for the
// settings, once at the top.
TEST_F(RunsE2eTest, OnAFullDiskTheWindowSaysWhatWasNotSaved) {
    const fs::path disk = dataHome / "disk";
    fs::create_directories(disk);
    std::string unshare;
    const std::vector<std::string> args = onAFullDisk(disk, {"640", "360"}, unshare);
    if (args.empty()) GTEST_SKIP() << "no tmpfs can be mounted here (unshare --mount)";
    GameProcess game(
        unshare, args, QUILLMERE_BINARY_DIR,
        played({{"XDG_DATA_HOME", (disk / "data").string()}, {"XDG_CONFIG_HOME", (disk / "config").string()}}));
    startGame(game);
    game.pump(1000);
    const std::string beforePath = shot("full-before");
    ASSERT_TRUE(game.screenshot(beforePath));
    const Picture before = loadPicture(beforePath);
    EXPECT_LT(warningPixels(before, 0, 0, 640, 360), 20) << "see " << beforePath;

    // M: the setting cannot be kept.
    game.tapKey("m");
    ASSERT_TRUE(game.waitForOutput(
        "Settings not saved to " + (disk / "config/quillmere/settings.ini").string() + ": No space left on device\n",
        30000))
        << game.out;
    game.pump(700);
    const std::string settingsPath = shot("full-settings");
    ASSERT_TRUE(game.screenshot(settingsPath));
    EXPECT_GT(warningPixels(loadPicture(settingsPath), 0, 0, 640, 90), 150)
        << "\"Settings not saved: no space left on the disk\" at the top; see " << settingsPath;

    // A win: its time and replays cannot be kept.
    std::string rest;
    const size_t from = game.out.size();
    const double seconds = winRun(game, from, rest);
    ASSERT_GT(seconds, 0.0) << game.out;
    EXPECT_EQ(rest, "(new best)");
    EXPECT_THAT(game.out.substr(from),
                HasSubstr("Best times not saved to " + (disk / "data/quillmere/records.txt").string() +
                          ": No space left on device\n"));
    EXPECT_THAT(game.out.substr(from),
                HasSubstr("Replay not saved to " + (disk / "data/quillmere/replays/last.qreplay").string() +
                          ": No space left on device\n"));
    game.pump(1500);
    const std::string wonPath = shot("full-won");
    ASSERT_TRUE(game.screenshot(wonPath));
    const Picture won = loadPicture(wonPath);
    EXPECT_GT(shareWhite(won, TimeX0, TimeY0, TimeX1, TimeY1), 0.15) << "the time as ever; see " << wonPath;
    EXPECT_GT(warningPixels(won, 0, TimeY1, 640, 260), 300)
        << "\"Not saved: no space left on the disk\" under the time; see " << wonPath;
    finish(game);
}

// Another program's window, mapped over the game and given the keyboard,
// as when the player switches to another program; gone at the end of its
// scope.
class OtherWindow {
public:
    OtherWindow() {
        display = XOpenDisplay(nullptr);
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 200, 0, 0, 0);
        XSelectInput(display, window, StructureNotifyMask);
        XMapRaised(display, window);
        // The focus can go only to a window that is shown.
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window) break;
        }
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
    ~OtherWindow() {
        if (!display) return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    bool open() const { return display != nullptr; }

private:
    Display* display = nullptr;
    Window window = 0;
};

// The player's place in the first line after `from` that starts with
// `line` and ends in "player at x y z"; false when there is none.
bool placeAfter(const std::string& out, size_t from, const std::string& line, double place[3]) {
    const size_t at = out.find(line, from);
    if (at == std::string::npos) return false;
    return std::sscanf(out.c_str() + at + line.size(), "player at %lf %lf %lf", &place[0], &place[1], &place[2]) == 3;
}

TEST_F(RunsE2eTest, AnotherWindowRaisedInARunPausesItUntilAnArrowIsPressedAgain) {
    GameProcess game(QUILLMERE_EXE, {"640", "360"}, QUILLMERE_BINARY_DIR, played());
    startGame(game);
    // The start settles (the cube drops onto the pad) before a push counts.
    game.pump(4000);
    game.holdKey("Up", 1500);
    const size_t from = game.out.size();
    double paused[3] = {}, goingOn[3] = {};
    {
        OtherWindow other;
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(game.waitForOutput("Paused, the window is in the background, ", 30000)) << game.out.substr(from);
        // Seconds in the background, and back without a key: still paused.
        game.pump(2000);
    }
    // The game has the focus again (a key it does not answer brings it).
    game.tapKey("x");
    game.pump(1000);
    EXPECT_THAT(game.out.substr(from), Not(HasSubstr("Going on")));
    const std::string shotPath = shot("background");
    ASSERT_TRUE(game.screenshotAfter(game.out.size(), shotPath));
    EXPECT_GT(shareWhite(loadPicture(shotPath), 160, 120, 480, 240), 0.02)
        << "the pause's text in the middle; see " << shotPath;

    game.tapKey("Left");
    ASSERT_TRUE(game.waitForOutput("Going on, player at ", 30000)) << game.out.substr(from);
    ASSERT_TRUE(placeAfter(game.out, from, "Paused, the window is in the background, ", paused)) << game.out;
    ASSERT_TRUE(placeAfter(game.out, from, "Going on, ", goingOn)) << game.out;
    // The world stood still all the while, and with it the run's clock,
    // which counts only the world's time.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(paused[i], goingOn[i]) << game.out.substr(from);
    finish(game);
}

}  // namespace
