/*
 * Hands the bytes to the replay reader and holds it to its promises. A refusal must carry a
 * one-line reason and no samples. An accepted run is checked for counts, inputs and rising times,
 * must write back to the same bytes, and is then sampled, played, rewound and split. The later
 * steps rely on the earlier ones, since they take the run's times and poses as already checked.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "core/Replay.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

// Used for stored, interpolated and played poses alike. The finite test must stand beside the
// bound test, because a NaN compared with LevelBound is false and would slip through.
bool finitePose(const replay::Sample& s) {
    if (!std::isfinite(s.time) || !std::isfinite(s.levelAngle)) return false;
    for (const replay::BodyPose& b : s.bodies) {
        const float values[] = {b.position.x,    b.position.y,    b.position.z,   b.orientation.w,
                                b.orientation.x, b.orientation.y, b.orientation.z};
        for (float v : values)
            if (!std::isfinite(v)) return false;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(b.position[i]) > replay::LevelBound) return false;
    }
    return true;
}

}  // namespace

std::string replayReader(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const replay::ReadResult result = replay::read(bytes);
    if (!result.ok) {
        if (result.reason.empty()) return "a refusal without a reason";
        if (result.reason.find('\n') != std::string::npos) return "a refusal over more than one line";
        if (!result.run.samples.empty()) return "a refused file was half read";
        return "";
    }
    const replay::Run& run = result.run;
    if (run.samples.size() < 2 || run.samples.size() > replay::MaxSamples) return "a sample count out of range";
    if (run.events.size() > replay::MaxEvents) return "an event count out of range";
    // A run that keeps inputs keeps one a step.
    if (!run.inputs.empty() && run.inputs.size() + 1 != run.samples.size()) return "inputs that are not one a step";
    for (const replay::Input& input : run.inputs)
        if (input.held & ~replay::KnownInputBits) return "an input with a control the game does not have";
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        if (!finitePose(run.samples[i])) return "a sample let through that cannot be shown";
        // Written as a negated "greater", so equal times fail as well.
        if (i > 0 && !(run.samples[i].time > run.samples[i - 1].time)) return "times let through that do not rise";
    }
    // What the reader takes, the writer writes back byte for byte.
    if (replay::write(run) != bytes) return "a file read does not write back as it was";

    // Watching it anywhere, at any speed, shows a pose inside the level.
    replay::Playback playback;
    // Playback is given a pointer to the run, which lives in result until the function returns.
    playback.start(&run);
    const double end = playback.end();
    // For a run ending at 10 this asks at -1, 0, 3.7, 5, 10 and 11, so times outside the run must
    // give a showable pose too.
    const double times[] = {-1.0, 0.0, end * 0.37, end * 0.5, end, end + 1.0};
    for (double t : times) {
        const replay::Sample pose = replay::poseAt(run.samples, t);
        if (!finitePose(pose)) return "a pose between samples that cannot be shown";
    }
    for (int i = 0; i < 40 && !playback.atEnd(); ++i) {
        playback.faster();
        // The step scales with the run: with an end of 10 it is about 0.517, so some 20 rounds
        // cross it even without speeding up. The limit of 40 ends the loop in any case.
        playback.advance(1.0 / 60.0 + end / 20.0);
        if (playback.time() < 0.0 || playback.time() > end) return "the watched time left the run";
        if (!finitePose(playback.pose())) return "a watched pose that cannot be shown";
    }
    playback.seek(-1e9);
    if (playback.time() != 0.0) return "a seek back did not stop at the start";

    // The splits of a kept run are times within it, rising.
    const replay::SplitTimes splits = replay::splitTimesOf(run);
    double previous = 0.0;
    for (double t : splits.at) {
        // Negative slots are skipped and leave previous alone: 3.2, -1, 5.0 passes for a run
        // ending at 5, but 5.0, 3.2 does not. A NaN is not below zero, so it reaches the finite
        // test.
        if (t < 0.0) continue;
        if (!std::isfinite(t) || t < previous || t > end + 1e-6) return "a split time outside the run";
        previous = t;
    }
    return "";
}

}  // namespace fuzz
