// Kept runs in the real game on its own virtual screen, with real key
// events and a data folder of the test's own: a win keeps its replay; the
// next run shows it as a see-through ghost (the only change G makes to a
// paused picture); V watches it and ends with the player at the start; a
// friend's file is raced with --ghost, and a file cut short, one with NaN in
// it and one from a newer version are each refused with one line while the
// game plays on. Two wins in a row: the second is raced against the first,
// passes it (the split readout turns from behind to ahead), and its replay
// reaches the goal line at the time it made; a kept run copied from that
// game's data folder is raced by a game with another one.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "GameProcess.h"
#include "Picture.h"
#include "PrivateDisplay.h"
#include "TextCount.h"
#include "core/Replay.h"

namespace {

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

using testpic::Picture;

std::string fileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class ReplaysE2eTest : public testgame::PlayedGameTest {
protected:
    // Taps a key and waits for the line it prints.
    static bool tapFor(GameProcess& game, const char* key, const std::string& line) {
        const size_t before = countOf(game.out, line);
        game.tapKey(key);
        for (int i = 0; i < 200 && countOf(game.out, line) == before && !game.exited; ++i) game.pump(50);
        return countOf(game.out, line) > before;
    }
    // Holds Up until a "Time: " line follows `from`.
    static bool winRun(GameProcess& game, size_t from) {
        game.keyDown("Up");
        for (int i = 0; i < 3000 && game.out.find("Time: ", from) == std::string::npos && !game.exited; ++i)
            game.pump(50);
        game.keyUp("Up");
        return game.out.find("Time: ", from) != std::string::npos;
    }
};

// The differences of the split lines in `text`, in order.
std::vector<double> splitsIn(const std::string& text) {
    std::vector<double> found;
    for (size_t at = text.find("Split "); at != std::string::npos; at = text.find("Split ", at + 1)) {
        double difference = 0.0;
        if (std::sscanf(text.c_str() + at, "Split %lf s", &difference) == 1) found.push_back(difference);
    }
    return found;
}

// The seconds of the "Time: " line after `from` (-1: none).
double timeAfter(const std::string& text, size_t from) {
    const size_t at = text.find("Time: ", from);
    double seconds = -1.0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at, "Time: %lf s", &seconds) != 1) return -1.0;
    return seconds;
}

TEST_F(ReplaysE2eTest, AWinIsRacedAsAGhostAndWatchedWithV) {
    // At the window's full resolution: the ghost is found by comparing two
    // pictures taken a second apart, and a scale the game keeps may step
    // between them.
    GameProcess game(QUILLMERE_EXE, {"--render-scale", "1", "640", "360"}, QUILLMERE_BINARY_DIR, played());
    startGame(game);
    EXPECT_TRUE(tapFor(game, "v", "Replay: no kept run to watch yet\n"));
    ASSERT_TRUE(winRun(game, 0)) << game.out;
    const fs::path best = dataHome / "quillmere" / "replays" / "best.qreplay";
    ASSERT_TRUE(fs::exists(best));
    const replay::ReadResult kept = replay::read(fileBytes(best));
    ASSERT_TRUE(kept.ok) << kept.reason;
    EXPECT_LT(fs::file_size(best), 1u << 20);

    // The lifted player starts over; R makes sure. The next run is pushed
    // back for a while, so the ghost climbs away from it, then paused: G
    // then changes only the ghost's pixels.
    game.tapKey("r");
    // The start settles (the cube drops onto the pad) before a push counts.
    game.pump(4000);
    game.holdKey("Down", 1200);
    ASSERT_TRUE(tapFor(game, "p", "Paused, player at "));
    const std::string withPath = shot("with"), withoutPath = shot("without");
    ASSERT_TRUE(game.screenshotAfter(game.out.size(), withPath));
    ASSERT_TRUE(tapFor(game, "g", "Ghost hidden\n"));
    ASSERT_TRUE(game.screenshotAfter(game.out.size(), withoutPath));
    const Picture with = testpic::loadPicture(withPath, testpic::Rows::FromTop);
    const Picture without = testpic::loadPicture(withoutPath, testpic::Rows::FromTop);
    ASSERT_FALSE(with.empty());
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    // Below the text in the top rows (the split readout under the run's
    // clock goes with the ghost too), every changed pixel is the picture
    // behind blended with the ghost's pale blue (0.55, 0.8, 1.0) at 0.35,
    // once or, where its back shows through its front, twice. Where the
    // player's particles, drawn after it, lie over the ghost, less of it
    // shows: the change is then a part of the twice-blended one, never more
    // nor away from the tint (an opaque or wrongly tinted ghost is neither).
    const float tint[3] = {0.55f * 255.0f, 0.8f * 255.0f, 255.0f};
    int blended = 0, overlaid = 0, other = 0;
    for (int y = with.height / 4; y < with.height; ++y)
        for (int x = 0; x < with.width; ++x) {
            const unsigned char* a = with.at(x, y);
            const unsigned char* b = without.at(x, y);
            bool changed = false, once = true, twice = true, part = true;
            for (int c = 0; c < 3; ++c) {
                changed = changed || std::abs(a[c] - b[c]) > 8;
                once = once && std::fabs(a[c] - (0.65f * b[c] + 0.35f * tint[c])) <= 12.0f;
                twice = twice && std::fabs(a[c] - (0.4225f * b[c] + 0.5775f * tint[c])) <= 12.0f;
                const float most = 0.5775f * (tint[c] - b[c]);
                const float seen = static_cast<float>(a[c] - b[c]);
                part = part && seen >= std::min(most, 0.0f) - 12.0f && seen <= std::max(most, 0.0f) + 12.0f;
            }
            if (changed) (once || twice ? blended : part ? overlaid : other)++;
        }
    EXPECT_GT(blended, 100) << "the ghost in " << withPath << " against " << withoutPath;
    EXPECT_LT(other, blended / 10) << withPath << " against " << withoutPath << " (" << overlaid
                                   << " seen through the particles)";
    ASSERT_TRUE(tapFor(game, "g", "Ghost shown\n"));
    ASSERT_TRUE(tapFor(game, "p", "Going on, player at "));

    // V watches the kept run to its end: no win, no time, no record of it.
    const size_t watchFrom = game.out.size();
    ASSERT_TRUE(tapFor(game, "v", "Replay of the run of " + kept.run.date));
    game.pump(static_cast<int>(kept.run.seconds * 1000.0) + 1500);
    ASSERT_TRUE(tapFor(game, "v", "Replay ended\n"));
    EXPECT_THAT(game.out.substr(watchFrom), Not(HasSubstr("Time: ")));
    EXPECT_THAT(game.out.substr(watchFrom), Not(HasSubstr("YOU WON")));
    finish(game);
    if (!HasFailure()) {
        std::remove(withPath.c_str());
        std::remove(withoutPath.c_str());
    }
}

TEST_F(ReplaysE2eTest, AFriendsFileIsRacedAndABadOneIsRefusedWithOneLine) {
    // A friend's run: a straight climb along the level.
    replay::Run run;
    run.seconds = 20.0;
    run.date = "2026-12-17 17:00:00";
    for (int i = 0; i <= 1200; ++i) {
        replay::Sample s;
        s.time = i == 1200 ? 20.0f : static_cast<float>(i / 60.0);
        s.bodies[0].position = glm::vec3(0.0f, 12.0f, 25.0f * s.time);
        run.samples.push_back(s);
    }
    const std::string good = replay::write(run);
    replay::Run withNaN = run;
    withNaN.samples[600].bodies[0].position.y = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
        bool taken;
        const char* line;
    };
    const Case cases[] = {
        // Taken as the ghost; a file without the steps' inputs (version 1)
        // cannot prove its time.
        {"friend", good, true, "not verified: version 1 keeps no inputs"},
        {"cut", good.substr(0, good.size() / 2), false, "refused: cut short ("},
        {"nan", replay::write(withNaN), false, "refused: a number that is not finite (sample 600)"},
        {"newer", "quillmere-replay 99\n" + good.substr(good.find('\n') + 1), false, "refused: made by a newer game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dataHome / (std::string(c.name) + ".qreplay");
        { std::ofstream(file, std::ios::binary) << c.bytes; }
        GameProcess game(QUILLMERE_EXE, {"--ghost=" + file.string(), "480", "270"}, "/", played());
        startGame(game);
        for (int i = 0; i < 100 && countOf(game.out, "Replay ") == 0; ++i) game.pump(50);
        EXPECT_EQ(countOf(game.out, "Replay "), 1u) << game.out;
        EXPECT_THAT(game.out, HasSubstr("Replay " + file.string() + " " + c.line));
        EXPECT_TRUE(tapFor(game, "g", "Ghost hidden\n"));
        EXPECT_TRUE(tapFor(game, "g", c.taken ? "Ghost shown\n" : "Ghost shown once a run is kept\n"));
        // The game plays on.
        game.holdKey("Up", 500);
        EXPECT_FALSE(game.exited) << game.err;
        finish(game);
    }
}

TEST_F(ReplaysE2eTest, TwoWinsInARowTheSecondPassesTheFirstAndItsReplayEndsAtItsTime) {
    // Started from another folder than the game's own, as a player may.
    GameProcess game(QUILLMERE_EXE, {"640", "360"}, "/", played());
    startGame(game);

    // A slow first win: pushed past the first split (the camera follows
    // some 11 units behind the cube), left standing for a while, then pushed
    // on to the goal. No ghost yet, so no split.
    game.keyDown("Up");
    for (int i = 0; i < 100 && !game.exited; ++i) {
        const testgame::Place camera = testgame::reportedCamera(game);
        if (camera.known && camera.z > replay::SplitSpacing + 10.0f) break;
    }
    game.keyUp("Up");
    game.pump(14000);
    ASSERT_TRUE(winRun(game, 0)) << game.out;
    const double first = timeAfter(game.out, 0);
    EXPECT_THAT(game.out, HasSubstr(" s (new best)"));
    EXPECT_EQ(splitsIn(game.out), std::vector<double>());

    // The second run is pushed back first, so it is behind the ghost at
    // the first split, then straight up: it passes the ghost standing still.
    game.tapKey("r");
    // The start settles (the cube drops onto the pad) before a push counts.
    game.pump(4000);
    const size_t secondFrom = game.out.size();
    game.holdKey("Down", 1500);
    ASSERT_TRUE(winRun(game, secondFrom)) << game.out.substr(secondFrom);
    const double second = timeAfter(game.out, secondFrom);
    EXPECT_LT(second, first);
    EXPECT_THAT(game.out.substr(secondFrom), HasSubstr(" s (new best)"));
    const std::vector<double> splits = splitsIn(game.out.substr(secondFrom));
    ASSERT_GE(splits.size(), 2u) << game.out.substr(secondFrom);
    EXPECT_GT(splits.front(), 0.0) << game.out.substr(secondFrom);
    EXPECT_LT(splits.back(), 0.0) << game.out.substr(secondFrom);
    EXPECT_THAT(game.out.substr(secondFrom), HasSubstr("behind the ghost)\n"));
    EXPECT_THAT(game.out.substr(secondFrom), HasSubstr("ahead of the ghost)\n"));

    const fs::path best = dataHome / "quillmere" / "replays" / "best.qreplay";
    const replay::ReadResult kept = replay::read(fileBytes(best));
    ASSERT_TRUE(kept.ok) << kept.reason;
    EXPECT_NEAR(kept.run.seconds, second, 0.006) << "the best kept run is the second";
    const std::vector<replay::Sample>& samples = kept.run.samples;
    ASSERT_GE(samples.size(), 2u);
    // The frame of the run that crossed the goal line.
    const double lastFrame = samples.back().time - samples[samples.size() - 2].time;

    // V at a quarter of the speed, seeked to a few seconds before the end:
    // a pass of the replay then moves its clock on by far less than a frame
    // of the run.
    ASSERT_TRUE(tapFor(game, "v", "Replay of the run of " + kept.run.date));
    ASSERT_TRUE(tapFor(game, "Down", "Replay speed 0.5x\n"));
    ASSERT_TRUE(tapFor(game, "Down", "Replay speed 0.25x\n"));
    for (int i = 0; i < static_cast<int>((kept.run.seconds - 2.0) / replay::Playback::SeekSeconds); ++i) {
        game.tapKey("Right");
        game.pump(100);
    }
    const std::string goal = "Replay at the goal line: ";
    ASSERT_TRUE(game.waitForOutput(goal, 60000)) << game.out.substr(secondFrom);
    double shown = -1.0, made = -1.0;
    ASSERT_EQ(std::sscanf(game.out.c_str() + game.out.find(goal),
                          "Replay at the goal line: %lf s (the run's time %lf s)", &shown, &made),
              2);
    EXPECT_NEAR(made, kept.run.seconds, 0.0006);
    // Within the run's own last frame before its time, and a pass of the
    // replay at a quarter of the speed (a pass of 0.1 s at most here).
    EXPECT_LE(shown, kept.run.seconds + 0.0006);
    EXPECT_GE(shown, kept.run.seconds - lastFrame - 0.025) << "the run's last frame: " << lastFrame << " s";
    ASSERT_TRUE(tapFor(game, "v", "Replay ended\n"));
    EXPECT_EQ(countOf(game.out.substr(secondFrom), "Time: "), 1u) << "a replay is no run";
    finish(game);

    // The kept run copied into another player's folder, raced there by a
    // game with a data folder of its own, which has kept nothing.
    const fs::path friendHome = dataHome / "friend";
    fs::create_directories(friendHome);
    fs::copy_file(best, friendHome / "from-a-friend.qreplay");
    GameProcess racer(QUILLMERE_EXE, {"--ghost", (friendHome / "from-a-friend.qreplay").string(), "640", "360"}, "/",
                      played({{"XDG_DATA_HOME", friendHome.string()}}));
    startGame(racer);
    EXPECT_THAT(racer.out, Not(HasSubstr("refused")));
    EXPECT_TRUE(tapFor(racer, "g", "Ghost hidden\n"));
    EXPECT_TRUE(tapFor(racer, "g", "Ghost shown\n"));
    EXPECT_FALSE(fs::exists(friendHome / "quillmere" / "replays" / "best.qreplay"));
    // Splits in its first run: against the friend's run, as it has kept
    // none of its own yet.
    racer.keyDown("Up");
    for (int i = 0; i < 1200 && racer.out.find("Split ") == std::string::npos &&
                    racer.out.find("Time: ") == std::string::npos && !racer.exited;
         ++i)
        racer.pump(50);
    racer.keyUp("Up");
    const std::string played = racer.out.substr(racer.out.find("wireframe: off\n"));
    EXPECT_THAT(played, HasSubstr("Split "));
    EXPECT_THAT(played, Not(HasSubstr("Time: ")));
    finish(racer);
}

}  // namespace
