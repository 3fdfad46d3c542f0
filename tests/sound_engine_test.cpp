// The sound engine on OpenAL Soft's null back end (a device that plays into
// nothing, as on a server): files that are missing or broken are one line
// each and stay silent, the others load, and passes with cues for the
// silent sounds go on without a word.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include "app/Comforts.h"
#include "app/Loop.h"
#include "app/Sound.h"
#include "OddEntries.h"
#include "core/DataPaths.h"
#include "core/FileGate.h"
#include "core/SoundFiles.h"

namespace {

namespace fs = std::filesystem;

bool writeTone(const fs::path& path, int channels) {
    SF_INFO info{};
    info.samplerate = soundfiles::SampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<short> samples(static_cast<size_t>(2205 * channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000.0 * std::sin(static_cast<double>(i / channels) * 0.1));
    sf_writef_short(file, samples.data(), 2205);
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

    setenv("ALSOFT_DRIVERS", "null", 1);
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
        soundStep(state);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    comforts = ComfortState();

    stopSound();
    EXPECT_FALSE(soundPlaying());
    unsetenv("ALSOFT_DRIVERS");
    useGameData({"working directory", "", ""});
    fs::remove_all(folder);
}

// Something other than a sound file in a sound's place (a pipe above all,
// which a library opening the path would wait on): named in one line with
// the file gate's reason, and the start goes on.
TEST(SoundEngine, APipeOrAFolderInPlaceOfASoundIsNamedAndNeverWaitedOn) {
    const fs::path folder = fs::temp_directory_path() / ("quillmere-odd-sounds-" + std::to_string(getpid()));
    setenv("ALSOFT_DRIVERS", "null", 1);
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
    unsetenv("ALSOFT_DRIVERS");
    useGameData({"working directory", "", ""});
    fs::remove_all(folder);
}

// A device pulled out mid-game: one line within about a second of passes,
// then the game plays on without sound and says nothing more.
TEST(SoundEngine, ADeviceThatGoesIsLetGoOfWithOneLine) {
    setenv("ALSOFT_DRIVERS", "null", 1);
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
    for (int i = 0; i < 30; ++i) soundStep(state);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a device that stays is not named";
    EXPECT_TRUE(soundPlaying());

    there = false;
    testing::internal::CaptureStdout();
    int passes = 0;
    while (soundPlaying() && passes < 100) {
        soundStep(state);
        ++passes;
    }
    for (int i = 0; i < 60; ++i) {
        hearJudgement(i == 10 ? rules::Judgement::Won : rules::Judgement::Playing);
        soundStep(state);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sound: audio device lost, playing without sound\n");
    EXPECT_FALSE(soundPlaying());
    EXPECT_LE(passes, 31) << "noticed within about a second";

    soundDeviceConnected = ask;
    there = true;
    unsetenv("ALSOFT_DRIVERS");
}

}  // namespace
