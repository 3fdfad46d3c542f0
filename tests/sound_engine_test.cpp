// The sound engine on OpenAL Soft's null back end (a device that plays into
// nothing, as on a server): files that are missing or broken are one line
// each and stay silent, the others load, and passes with cues for the
// silent sounds go on without a word; M and --mute reach the listener, and
// the fanfare starts once however long the player stays beyond the line.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <AL/al.h>

#include "KeyScript.h"
#include "ScopedVariable.h"
#include "app/CommandLine.h"
#include "app/Comforts.h"
#include "app/Loop.h"
#include "app/Sound.h"
#include "OddEntries.h"
#include "core/DataPaths.h"
#include "core/FileGate.h"
#include "core/SoundFiles.h"

namespace {

namespace fs = std::filesystem;

bool writeTone(const fs::path& path, int channels, int frames = 2205) {
    SF_INFO info{};
    info.samplerate = soundfiles::SampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<short> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000.0 * std::sin(static_cast<double>(i / channels) * 0.1));
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    return true;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(SoundEngine, AMissingOrBrokenFileIsOneLineNamingItAndTheOtherSoundsPlay) {
    const fs::path folder = fs::temp_directory_path() / ("quillmere-sounds-" + std::to_string(getpid()));
    const fs::path sounds = folder / "resources" / "sounds";
    fs::create_directories(sounds);
    ASSERT_TRUE(writeTone(folder / "resources" / soundfiles::fileOf(soundfiles::Sound::Roll).file, 1));
    ASSERT_TRUE(writeTone(folder / "resources" / soundfiles::fileOf(soundfiles::Sound::Fall).file, 2));
    std::ofstream(folder / "resources" / soundfiles::fileOf(soundfiles::Sound::Impact).file) << "not a sound\n";
    // The fanfare is not there at all.
    useGameData({"test", folder.string() + "/", ""});

    const testenv::ScopedVariable nullDevice("ALSOFT_DRIVERS", "null");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    startSound(false);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(soundPlaying()) << out << err;
    EXPECT_EQ(err, "");

    const std::vector<std::string> said = lines(out);
    ASSERT_EQ(said.size(), 3u) << out;
    const char* const silent[] = {"impact.wav", "fanfare.wav", "fall.wav"};
    for (size_t i = 0; i < said.size(); ++i) {
        EXPECT_EQ(said[i].rfind(std::string("sound: could not read resources/sounds/") + silent[i] + " (", 0), 0u)
            << said[i];
        EXPECT_NE(said[i].find("), it stays silent"), std::string::npos) << said[i];
    }
    EXPECT_EQ(out.find("roll.wav"), std::string::npos) << "the good file loads without a word";

    // Passes that cue the silent sounds, muted and not, paused and not:
    // nothing more is said.
    LoopState state;
    state.frameTime = 1.0f / 60.0f;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 60; ++i) {
        hearJudgement(i % 20 == 5    ? rules::Judgement::Won
                      : i % 20 == 15 ? rules::Judgement::Lost
                                     : rules::Judgement::Playing);
        comforts.muted = i >= 20 && i < 30;
        comforts.paused = i >= 40 && i < 45;
        state.visible = i < 50;
        soundStep(state.frameTime, state.visible);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    comforts = ComfortState();

    stopSound();
    EXPECT_FALSE(soundPlaying());
    useGameData({"working directory", "", ""});
    fs::remove_all(folder);
}

// Something other than a sound file in a sound's place (a pipe above all,
// which a library opening the path would wait on): named in one line with
// the file gate's reason, and the start goes on.
TEST(SoundEngine, APipeOrAFolderInPlaceOfASoundIsNamedAndNeverWaitedOn) {
    const fs::path folder = fs::temp_directory_path() / ("quillmere-odd-sounds-" + std::to_string(getpid()));
    const testenv::ScopedVariable nullDevice("ALSOFT_DRIVERS", "null");
    for (const oddentries::OddEntry& entry : oddentries::oddEntries) {
        SCOPED_TRACE(entry.name);
        fs::remove_all(folder);
        fs::create_directories(folder / "resources" / "sounds");
        for (const soundfiles::SoundFile& f : soundfiles::Files)
            if (f.sound != soundfiles::Sound::Roll) {
                ASSERT_TRUE(writeTone(folder / "resources" / f.file, 1));
            }
        const fs::path roll = folder / "resources" / soundfiles::fileOf(soundfiles::Sound::Roll).file;
        ASSERT_NO_FATAL_FAILURE(entry.make(roll, FileKind::Sound));
        useGameData({"test", folder.string() + "/", ""});

        testing::internal::CaptureStdout();
        startSound(false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(soundPlaying());
        EXPECT_EQ(out, "sound: could not read resources/sounds/roll.wav (" +
                           oddentries::oddReason(entry, FileKind::Sound) + "), it stays silent\n");
        stopSound();
    }
    useGameData({"working directory", "", ""});
    fs::remove_all(folder);
}

// A device pulled out mid-game: one line within about a second of passes,
// then the game plays on without sound and says nothing more.
TEST(SoundEngine, ADeviceThatGoesIsLetGoOfWithOneLine) {
    const testenv::ScopedVariable nullDevice("ALSOFT_DRIVERS", "null");
    testing::internal::CaptureStdout();
    startSound(false);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(soundPlaying());

    bool (*const ask)() = soundDeviceConnected;
    EXPECT_TRUE(ask()) << "the null device stays";
    static bool there = true;
    soundDeviceConnected = [] { return there; };
    LoopState state;
    state.frameTime = 1.0f / 30.0f;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 30; ++i) soundStep(state.frameTime, state.visible);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a device that stays is not named";
    EXPECT_TRUE(soundPlaying());

    there = false;
    testing::internal::CaptureStdout();
    int passes = 0;
    while (soundPlaying() && passes < 100) {
        soundStep(state.frameTime, state.visible);
        ++passes;
    }
    for (int i = 0; i < 60; ++i) {
        hearJudgement(i == 10 ? rules::Judgement::Won : rules::Judgement::Playing);
        soundStep(state.frameTime, state.visible);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sound: audio device lost, playing without sound\n");
    EXPECT_FALSE(soundPlaying());
    EXPECT_LE(passes, 31) << "noticed within about a second";

    soundDeviceConnected = ask;
    there = true;
}

// Every sound as a readable mono tone of its own, in a folder of the test's
// own; the fanfare two seconds long. Null back end: a device that plays into
// nothing.
class SoundPasses : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("quillmere-sound-passes-" + std::to_string(getpid()));
        fs::create_directories(folder / "resources" / "sounds");
        for (const soundfiles::SoundFile& f : soundfiles::Files) {
            const int frames = f.sound == soundfiles::Sound::Fanfare ? 2 * soundfiles::SampleRate : 2205;
            ASSERT_TRUE(writeTone(folder / "resources" / f.file, 1, frames)) << f.file;
        }
        useGameData({"test", folder.string() + "/", ""});
        nullDevice.emplace("ALSOFT_DRIVERS", "null");
        keyStateQuery = keyscript::heldKeyDown;
        resetPlayState();
        state.frameTime = 1.0f / 60.0f;
    }
    void TearDown() override {
        stopSound();
        keyscript::heldKeys().clear();
        resetPlayState();
        nullDevice.reset();
        useGameData({"working directory", "", ""});
        fs::remove_all(folder);
    }
    void start(std::vector<const char*> arguments) {
        testing::internal::CaptureStdout();
        std::ostringstream options, refusal;
        startSound(
            readCommandLine(static_cast<int>(arguments.size()), const_cast<char**>(arguments.data()), options, refusal)
                .muted);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(soundPlaying()) << out;
        ASSERT_EQ(out, "") << "every file loads";
    }
    // One pass of the loop's controls and sound with these keys down.
    void pass(std::set<int> keys = {}) {
        controls.pass(std::move(keys));
        soundStep(state.frameTime, state.visible);
    }
    static float listenerGain() {
        ALfloat gain = -1.0f;
        alGetListenerf(AL_GAIN, &gain);
        return gain;
    }

    fs::path folder;
    std::optional<testenv::ScopedVariable> nullDevice;
    LoopState state;
    keyscript::ControlPasses controls;
};

// What the player hears goes through the listener's gain: M takes it to
// nothing and back, --mute starts at nothing until M.
TEST_F(SoundPasses, MTurnsTheListenerOffAndOnAndMuteStartsWithItOff) {
    const struct {
        const char* name;
        std::vector<const char*> arguments;
        float gains[3];  // at the start, after M, after M again
    } cases[] = {
        {"no option", {"quillmere", "640", "360"}, {1.0f, 0.0f, 1.0f}},
        {"--mute", {"quillmere", "--mute", "640", "360"}, {0.0f, 1.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(start(c.arguments));
        for (int i = 0; i < 3; ++i) pass();
        EXPECT_EQ(listenerGain(), c.gains[0]) << c.name << ": at the start";
        for (int m = 1; m <= 2; ++m) {
            pass({GLFW_KEY_M});
            for (int i = 0; i < 3; ++i) pass();
            EXPECT_EQ(listenerGain(), c.gains[m]) << c.name << ": after " << m << " presses of M";
        }
        stopSound();
        resetPlayState();
    }
}

// The voices the engine made; each one's source id (OpenAL's own, whatever
// the engine calls them).
std::vector<ALuint> voices() {
    std::vector<ALuint> found;
    for (ALuint id = 1; id < 256; ++id)
        if (alIsSource(id)) found.push_back(id);
    return found;
}

// The goal line crossed and the player beyond it for a second of passes:
// the fanfare starts once and plays on. Each pass, the fanfare is moved on
// to a known point first: a start puts it back before that point.
TEST_F(SoundPasses, TheFanfareStartsOncePerCrossingHoweverLongThePlayerStaysBeyond) {
    ASSERT_NO_FATAL_FAILURE(start({"quillmere"}));
    hearJudgement(rules::Judgement::Playing);
    pass();
    std::vector<ALuint> quiet;
    for (ALuint id : voices()) {
        ALint playing = 0, looping = 0;
        alGetSourcei(id, AL_SOURCE_STATE, &playing);
        alGetSourcei(id, AL_LOOPING, &looping);
        if (!looping) {
            EXPECT_NE(playing, AL_PLAYING) << "voice " << id << " before the line";
            quiet.push_back(id);
        }
    }

    hearJudgement(rules::Judgement::Won);
    pass();
    ALuint fanfare = 0;
    for (ALuint id : quiet) {
        ALint playing = 0;
        alGetSourcei(id, AL_SOURCE_STATE, &playing);
        if (playing != AL_PLAYING) continue;
        EXPECT_EQ(fanfare, 0u) << "one voice starts at the line";
        fanfare = id;
    }
    ASSERT_NE(fanfare, 0u) << "the fanfare starts at the line";

    int starts = 1;
    const float point = 0.5f;
    for (int i = 0; i < 60; ++i) {
        alSourcef(fanfare, AL_SEC_OFFSET, point);
        hearJudgement(rules::Judgement::Won);
        pass();
        ALint playing = 0;
        ALfloat at = 0.0f;
        alGetSourcei(fanfare, AL_SOURCE_STATE, &playing);
        alGetSourcef(fanfare, AL_SEC_OFFSET, &at);
        ASSERT_EQ(playing, AL_PLAYING) << "pass " << i << " beyond the line";
        if (at < point) ++starts;
    }
    EXPECT_EQ(starts, 1) << "starts in 61 passes beyond the line";
}

}  // namespace
