#pragma once
// The game's sounds, synthesised: filtered noise for the roll and the
// knock, decaying tones for the fanfare and the fall. Written as 16-bit
// mono WAV with the header spelled out, so the bytes depend on this code
// alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "assetgen_image.h"
#include "core/SoundFiles.h"

namespace assetgen {

using Samples = std::vector<float>;

constexpr float Pi = 3.14159265358979f;
constexpr float Rate = static_cast<float>(soundfiles::SampleRate);

// White noise in [-1, 1] from the same hash as the textures.
inline float noiseAt(int i, int seed) { return hashUnit(i, 0, seed) * 2.0f - 1.0f; }

// One-pole low-pass: `cutoff` in Hz.
inline void lowPass(Samples& s, float cutoff) {
    const float a = 1.0f - std::exp(-2.0f * Pi * cutoff / Rate);
    float y = 0.0f;
    for (float& x : s) {
        y += a * (x - y);
        x = y;
    }
}

// Scales the sound so that its loudest sample is at `peak` (below full
// scale: nothing clips, also after rounding).
inline void normalise(Samples& s, float peak) {
    float most = 0.0f;
    for (float x : s) most = std::max(most, std::fabs(x));
    if (most > 0.0f)
        for (float& x : s) x *= peak / most;
}

// Short ramps at both ends: a sound that starts or stops on a non-zero
// sample clicks.
inline void fadeEnds(Samples& s, float inSeconds, float outSeconds) {
    const int in = static_cast<int>(inSeconds * Rate), out = static_cast<int>(outSeconds * Rate);
    const int n = static_cast<int>(s.size());
    for (int i = 0; i < in && i < n; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(in);
    for (int i = 0; i < out && i < n; ++i) s[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

// The roll: low rumbling noise with a slow wobble. Made a little longer and
// the extra tail cross-faded into the start, so that the loop's last sample
// runs on into its first without a step.
inline Samples rollSound() {
    const int n = soundfiles::fileOf(soundfiles::Sound::Roll).frames;
    const int overlap = n / 8;
    Samples raw(static_cast<size_t>(n + overlap));
    for (int i = 0; i < n + overlap; ++i) raw[i] = noiseAt(i, 71);
    lowPass(raw, 380.0f);
    lowPass(raw, 900.0f);
    // A wobble of whole periods per loop (4 Hz over 1 s), so it loops too.
    for (int i = 0; i < n + overlap; ++i)
        raw[i] *= 0.75f + 0.25f * std::sin(2.0f * Pi * 4.0f * static_cast<float>(i) / static_cast<float>(n));
    Samples s(raw.begin(), raw.begin() + n);
    for (int i = 0; i < overlap; ++i) {
        const float w = static_cast<float>(i) / static_cast<float>(overlap);
        s[i] = raw[i] * w + raw[n + i] * (1.0f - w);
    }
    normalise(s, 0.7f);
    return s;
}

// A knock: a low thump under a short burst of noise, both dying fast.
inline Samples impactSound() {
    const int n = soundfiles::fileOf(soundfiles::Sound::Impact).frames;
    Samples noise(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) noise[i] = noiseAt(i, 113);
    lowPass(noise, 1800.0f);
    Samples s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / Rate;
        const float thump = std::sin(2.0f * Pi * (95.0f * t - 60.0f * t * t)) * std::exp(-t / 0.06f);
        s[i] = thump + 0.8f * noise[i] * std::exp(-t / 0.018f);
    }
    fadeEnds(s, 0.002f, 0.02f);
    normalise(s, 0.85f);
    return s;
}

// A rising arpeggio, C E G C, the last note held.
inline Samples fanfareSound() {
    const int n = soundfiles::fileOf(soundfiles::Sound::Fanfare).frames;
    const float notes[] = {523.25f, 659.26f, 783.99f, 1046.5f};
    Samples s(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < 4; ++k) {
        const float start = 0.17f * static_cast<float>(k);
        const float decay = k == 3 ? 0.55f : 0.22f;
        for (int i = static_cast<int>(start * Rate); i < n; ++i) {
            const float t = static_cast<float>(i) / Rate - start;
            const float attack = std::min(1.0f, t / 0.008f);
            const float phase = 2.0f * Pi * notes[k] * t;
            const float tone = std::sin(phase) + 0.45f * std::sin(2.0f * phase) + 0.2f * std::sin(3.0f * phase);
            s[i] += tone * attack * std::exp(-t / decay);
        }
    }
    fadeEnds(s, 0.0f, 0.06f);
    normalise(s, 0.8f);
    return s;
}

// A falling whistle: a tone sliding down two and a half octaves, fading.
inline Samples fallSound() {
    const int n = soundfiles::fileOf(soundfiles::Sound::Fall).frames;
    const float length = static_cast<float>(n) / Rate;
    Samples s(static_cast<size_t>(n));
    float phase = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / Rate;
        const float frequency =
            700.0f * std::pow(110.0f / 700.0f, t / length) * (1.0f + 0.02f * std::sin(2.0f * Pi * 6.0f * t));
        phase += 2.0f * Pi * frequency / Rate;
        if (phase > 2.0f * Pi) phase -= 2.0f * Pi;
        s[i] = (std::sin(phase) + 0.3f * std::sin(3.0f * phase)) * (1.0f - t / length);
    }
    fadeEnds(s, 0.01f, 0.05f);
    normalise(s, 0.75f);
    return s;
}

// Little-endian whatever the machine.
inline void put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

inline bool writeWav(const std::string& path, const Samples& s) {
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    std::string out = "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, soundfiles::SampleRate);
    put32(out, soundfiles::SampleRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (float x : s) {
        const long v = std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f);
        put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

// Writes every sound of the table into <dir>/sounds.
inline bool writeSounds(const std::string& dir) {
    using soundfiles::Sound;
    bool ok = true;
    ok &= writeWav(dir + "/" + soundfiles::fileOf(Sound::Roll).file, rollSound());
    ok &= writeWav(dir + "/" + soundfiles::fileOf(Sound::Impact).file, impactSound());
    ok &= writeWav(dir + "/" + soundfiles::fileOf(Sound::Fanfare).file, fanfareSound());
    ok &= writeWav(dir + "/" + soundfiles::fileOf(Sound::Fall).file, fallSound());
    return ok;
}

}  // namespace assetgen
