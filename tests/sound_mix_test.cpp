// The real game's sound, recorded: OpenAL Soft's wave back end writes the
// mix to a file as it plays, in real time, so stretches of the recording
// line up with what the test did to the game. Holding Up makes the rolling
// sound, louder as the player speeds up; P and M give silence; a win plays
// the fanfare once, and the lift after it is quiet. And with no device the game says so in one line, keeps
// the sound libraries' own complaints off the console and plays on.
// (Not a *_e2e_test: the strict GL profile would only draw the same frames
// again, and the mix does not depend on it.)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "GameProcess.h"
#include "PrivateDisplay.h"
#include "TextCount.h"

namespace {

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

// The recording: mono samples at its own rate.
struct Recording {
    int rate = 0;
    std::vector<float> samples;

    // Root mean square over [from, to) seconds of the recording; not a
    // number (which fails every comparison) when the recording has none of it.
    double rms(double from, double to) const {
        const long a = std::max(0L, std::lround(from * rate));
        const long b = std::min(static_cast<long>(samples.size()), std::lround(to * rate));
        if (b <= a) return std::nan("");
        double sum = 0.0;
        for (long i = a; i < b; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        return std::sqrt(sum / static_cast<double>(b - a));
    }

    // The loudest half second in [from, to), in steps of a quarter second:
    // the roll stops whenever the player leaves the ground, over a bump or
    // off the edge, and a stretch that starts there hears nothing.
    double loudest(double from, double to) const {
        double most = std::nan("");
        for (double t = from; t + 0.5 <= to; t += 0.25) {
            const double r = rms(t, t + 0.5);
            if (!(most >= r)) most = r;
        }
        return most;
    }

    // Goertzel: the power at `hz` in [a, a + n) samples.
    double power(long a, long n, double hz) const {
        const double k = 2.0 * std::cos(2.0 * M_PI * hz / rate);
        double s1 = 0.0, s2 = 0.0;
        for (long i = a; i < a + n; ++i) {
            const double s = samples[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - k * s1 * s2;
    }
};

Recording readRecording(const std::string& path) {
    Recording r;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return r;
    r.rate = info.samplerate;
    std::vector<float> all(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t frames = sf_readf_float(file, all.data(), info.frames);
    sf_close(file);
    // Down to one channel, whatever the back end wrote.
    r.samples.resize(static_cast<size_t>(frames));
    for (sf_count_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < info.channels; ++c) sum += all[static_cast<size_t>(f * info.channels + c)];
        r.samples[static_cast<size_t>(f)] = sum / static_cast<float>(info.channels);
    }
    return r;
}

// The stretches of the recording (seconds) where the fanfare's top note, C6,
// rings as a tone: far stronger than the frequencies beside it, which the
// rolling noise and the knocks fill alike, and held for a few windows on
// end. The slow roll's noise, thin up there, now and then leaves one window
// with C6 twenty times its neighbours; the fanfare holds it for a second.
// Stretches closer than a second are one.
std::vector<std::pair<double, double>> fanfareStretches(const Recording& r) {
    const long window = r.rate / 20;
    const int held = 3;
    std::vector<std::pair<double, double>> found;
    int run = 0;
    double runStart = 0.0;
    for (long a = 0; a + window <= static_cast<long>(r.samples.size()); a += window) {
        const double tone = r.power(a, window, 1046.5);
        const double beside = std::max(r.power(a, window, 880.0), r.power(a, window, 1244.5));
        const double t = static_cast<double>(a) / r.rate;
        if (!(tone > 20.0 * beside && tone > 1.0)) {
            run = 0;
            continue;
        }
        if (run++ == 0) runStart = t;
        if (run < held) continue;
        if (!found.empty() && runStart - found.back().second < 1.0)
            found.back().second = t + 0.05;
        else
            found.push_back({runStart, t + 0.05});
    }
    return found;
}

class SoundMixTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillmere-sound-mix-" + std::to_string(getpid()));
        fs::create_directories(folder);
        recording = (folder / "mix.wav").string();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(folder);
    }
    // The game's environment for OpenAL Soft's back end `drivers` with its
    // configuration `conf`.
    testgame::Environment backEnd(const char* drivers, const std::string& conf) {
        const fs::path path = folder / "alsoft.conf";
        std::ofstream(path) << conf;
        return {{"ALSOFT_DRIVERS", drivers}, {"ALSOFT_CONF", path.string()}};
    }
    // Waits for a line that comes after `before` of its kind; the time it
    // came, in seconds since the first frame.
    double waitFor(GameProcess& game, const std::string& line, size_t before) {
        for (int i = 0; i < 600 && countOf(game.out, line) <= before && !game.exited; ++i) game.pump(20);
        EXPECT_GT(countOf(game.out, line), before) << line;
        return since();
    }
    double tap(GameProcess& game, const std::string& key, const std::string& line) {
        const size_t before = countOf(game.out, line);
        game.tapKey(key);
        return waitFor(game, line, before);
    }
    double since() const { return std::chrono::duration<double>(Clock::now() - firstFrame).count(); }

    fs::path folder;
    std::string recording;
    Clock::time_point firstFrame;
};

TEST_F(SoundMixTest, UpRollsLouderWithSpeedPauseAndMuteAreSilentAndAWinPlaysTheFanfareOnce) {
    GameProcess game(
        QUILLMERE_EXE, {"640", "360"}, QUILLMERE_BINARY_DIR,
        backEnd("wave", "[general]\nchannels = mono\nfrequency = 22050\n[wave]\nfile = " + recording + "\n"));
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    // The device opens just before the first pass, whose settings line
    // comes with its first frame: the recording's time 0, near enough.
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    firstFrame = Clock::now();

    // The level settles (the dropped bodies knock and come to rest).
    game.pump(5000);
    const double restEnd = since();

    game.keyDown("Up");
    const double upStart = since();
    game.pump(5000);
    const double upLate = since();

    const double paused = tap(game, "p", "Paused, player at ");
    game.pump(2000);
    const double goingOn = tap(game, "p", "Going on, player at ");
    game.pump(3000);

    const double muted = tap(game, "m", "sound: off\n");
    game.pump(2000);
    tap(game, "m", "sound: on\n");

    // Held to the goal line (see the game's end-to-end test for the run).
    const bool won = game.waitForOutput("YOU WON !\n", 150000);
    const double win = since();
    // Let go at once: held on, Up can press the lifted player against the
    // goal's gate, where it rightly rolls.
    game.keyUp("Up");
    game.pump(4000);
    ASSERT_TRUE(won) << "holding the up arrow for two and a half minutes";
    game.tapKey("Escape");
    ASSERT_EQ(game.waitExit(30000), 0) << game.err;
    EXPECT_THAT(game.out, Not(HasSubstr("sound: no audio device")));
    EXPECT_THAT(game.err, Not(HasSubstr("AL lib")));

    const Recording mix = readRecording(recording);
    ASSERT_GT(mix.rate, 0) << "no recording in " << recording;
    ASSERT_GT(static_cast<double>(mix.samples.size()) / mix.rate, win) << "the recording covers the game";

    // At rest: silent, or nearly. With Up: the roll, louder as it speeds up.
    const double rest = mix.rms(restEnd - 1.5, restEnd - 0.3);
    const double early = mix.rms(upStart + 0.3, upStart + 1.0);
    const double late = mix.rms(upLate - 1.2, upLate - 0.2);
    EXPECT_LT(rest, 0.01) << "the level at rest";
    EXPECT_GT(late, 0.03) << "the roll under Up";
    EXPECT_GT(late, 2.0 * early) << "louder with speed: " << early << " early, " << late << " later";

    // P holds every voice; going on brings the roll back. A pass or two
    // may come before the line and the device's mix runs a little ahead.
    EXPECT_GT(mix.loudest(paused - 2.0, paused - 0.2), 0.03) << "rolling before P";
    EXPECT_LT(mix.rms(paused + 0.4, paused + 1.6), 0.001) << "paused";
    EXPECT_GT(mix.loudest(goingOn + 0.4, muted - 0.2), 0.03) << "rolling again after P";
    EXPECT_LT(mix.rms(muted + 0.4, muted + 1.6), 0.001) << "muted";

    // One fanfare, where the goal line was crossed (the line may come a
    // pass late; stdout reaches the test a moment after the mix).
    const std::vector<std::pair<double, double>> fanfares = fanfareStretches(mix);
    ASSERT_EQ(fanfares.size(), 1u) << "the first at " << (fanfares.empty() ? -1.0 : fanfares[0].first)
                                   << " s; the win at " << win << " s";
    EXPECT_NEAR(fanfares[0].first, win, 1.0);
    // The top note rings for about a second; a fanfare started again on
    // every pass beyond the line would ring on for as long as the player
    // stays there.
    EXPECT_GT(fanfares[0].second - fanfares[0].first, 0.3) << "the held top note";
    EXPECT_LT(fanfares[0].second - fanfares[0].first, 2.0) << "one fanfare, played through once";
    EXPECT_GT(countOf(game.out, "YOU WON !\n"), 1u) << "the win line comes on every pass beyond the line";
    // Then the player is lifted away: nothing touches it, so nothing rolls,
    // though it still moves fast.
    const double lifted = std::max(win + 2.0, fanfares[0].second + 0.3);
    EXPECT_LT(mix.rms(lifted, win + 3.8), 0.01) << "the lift after the win, from " << lifted << " s";
}

// ALSA asked for a card no machine has: no device, whatever this machine
// has. ALSA and OpenAL Soft both have lines of their own to say about it.
TEST_F(SoundMixTest, WithoutADeviceOneLineAndTheGamePlaysOn) {
    GameProcess game(QUILLMERE_EXE, {"640", "360"}, QUILLMERE_BINARY_DIR, backEnd("alsa", "[alsa]\ndevice = hw:42\n"));
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    firstFrame = Clock::now();
    EXPECT_EQ(countOf(game.out, "sound: no audio device, playing without sound\n"), 1u) << game.out;
    EXPECT_EQ(countOf(game.out, "sound:"), 1u) << game.out;

    // Pushed forward, the player moves on: P tells where it is.
    game.pump(4000);
    tap(game, "p", "Paused, player at ");
    tap(game, "p", "Going on, player at ");
    game.keyDown("Up");
    game.pump(3000);
    game.keyUp("Up");
    tap(game, "p", "Paused, player at ");
    float before[3] = {}, after[3] = {};
    const size_t first = game.out.find("Paused, player at "), last = game.out.rfind("Paused, player at ");
    ASSERT_EQ(std::sscanf(game.out.c_str() + first, "Paused, player at %f %f %f", &before[0], &before[1], &before[2]),
              3);
    ASSERT_EQ(std::sscanf(game.out.c_str() + last, "Paused, player at %f %f %f", &after[0], &after[1], &after[2]), 3);
    EXPECT_GT(after[2], before[2] + 1.0f) << game.out;
    // M still answers.
    tap(game, "m", "sound: off\n");

    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(30000), 0) << game.err;
    EXPECT_THAT(game.err, Not(HasSubstr("ALSA lib")));
    EXPECT_THAT(game.err, Not(HasSubstr("AL lib")));
    EXPECT_THAT(game.out, Not(HasSubstr("ALSA lib")));
}

}  // namespace
