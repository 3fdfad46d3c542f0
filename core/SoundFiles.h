#pragma once
// The game's sound files: the asset generator writes them, the game loads
// them, the tests read them back. One table for all three, so that none of
// them checks a copy.
namespace soundfiles {

// Mono 16-bit PCM: mono so that OpenAL can place each sound in the world.
constexpr int SampleRate = 22050;

enum class Sound { Roll, Impact, Fanfare, Fall, Count };
constexpr int SoundCount = static_cast<int>(Sound::Count);

struct SoundFile {
    Sound sound;
    const char* file;  // under resources/
    int frames;        // length in samples
    bool loops;        // played as a seamless loop
};

constexpr SoundFile Files[SoundCount] = {
    {Sound::Roll, "sounds/roll.wav", SampleRate, true},                 // 1 s
    {Sound::Impact, "sounds/impact.wav", SampleRate / 4, false},        // 0.25 s
    {Sound::Fanfare, "sounds/fanfare.wav", SampleRate * 8 / 5, false},  // 1.6 s
    {Sound::Fall, "sounds/fall.wav", SampleRate * 6 / 5, false},        // 1.2 s
};

constexpr const SoundFile& fileOf(Sound s) { return Files[static_cast<int>(s)]; }

}  // namespace soundfiles
