/*
 * Steps a fresh world through a run's kept inputs and, after each step, compares the newest
 * recorded sample with the one the run keeps. The first mismatch ends the check with a reason, so
 * a positive verdict needs every step to agree, the goal to be reached in the last one and the
 * clock to show the run's exact seconds. The verdict then becomes a console line that carries
 * either the time or that reason.
 */
#include "app/ReplayCheck.h"

#include <cstdio>

#include <btBulletDynamicsCommon.h>

#include "core/RunClock.h"

namespace replaycheck {

namespace {

Verdict notVerified(std::string reason) {
    Verdict verdict;
    verdict.reason = std::move(reason);
    return verdict;
}

std::string secondsText(double seconds) {
    char text[32];
    rules::formatSeconds(seconds, text, sizeof text);
    return text;
}

bool samePose(const replay::BodyPose& a, const replay::BodyPose& b) {
    return a.position == b.position && a.orientation == b.orientation;
}

// Exact equality with no tolerance: a difference in the last bit of one number is enough to fail
// the run.
bool sameSample(const replay::Sample& a, const replay::Sample& b) {
    if (a.time != b.time || a.levelAngle != b.levelAngle) return false;
    for (int i = 0; i < replay::Bodies; ++i)
        if (!samePose(a.bodies[i], b.bodies[i])) return false;
    return true;
}

}  // namespace

Verdict check(const replay::Run& run, const sim::LevelStart& level, const sim::SettledStart& settled,
              const std::atomic<bool>* stop) {
    if (run.inputs.empty()) return notVerified("version 1 keeps no inputs");
    if (!settled.found) return notVerified("this game found no settled start");
    // One input a step, a sample before the first step and after each.
    if (run.inputs.size() + 1 != run.samples.size()) return notVerified("not one input a step");

    sim::Simulation world;
    world.useSettledStart(settled);
    world.start(level);
    // The two size tests above guarantee at least two samples, so front() is valid here.
    world.turnLevelTo(run.samples.front().levelAngle);
    world.placeSettled();

    const std::size_t steps = run.inputs.size();
    for (std::size_t k = 0; k < steps; ++k) {
        // Relaxed order is enough because the flag carries no other data. It is read once a step,
        // so whoever joins the thread waits for about one step at most.
        if (stop && stop->load(std::memory_order_relaxed)) return notVerified("not checked to its end");
        sim::StepInput input;
        input.controls = run.inputs[k];
        const sim::StepEvents events = world.step(input);
        if (k == 0) {
            // Recording begins in the step that starts the run, so this test must come before the
            // recorder's first sample is read.
            if (!events.started) return notVerified("its first step is no push from the start");
            const replay::Sample& start = world.recorder.samples().front();
            if (!sameSample(start, run.samples.front())) return notVerified("a start this game does not have");
        }
        if (events.fell) return notVerified("the player falls off at " + secondsText(world.clock.seconds()) + " s");
        if (events.placed) return notVerified("the run is over before its end");
        const std::vector<replay::Sample>& driven = world.recorder.samples();
        // The recorder holds the start plus one sample a step: at k = 59 that is 61 samples, and
        // index 60 is compared. The size test goes first to keep that index in range.
        if (driven.size() != k + 2 || !sameSample(driven[k + 1], run.samples[k + 1]))
            return notVerified("its poses differ from the driven run's at " +
                               secondsText(static_cast<double>(k + 1) / rules::StepsPerSecond) + " s");
        // With 600 inputs, only k = 599 may finish the run.
        if (events.finished && k + 1 < steps)
            return notVerified("the driven run reaches the goal sooner, at " + secondsText(world.clock.seconds()) +
                               " s");
    }
    if (!world.clock.finished()) return notVerified("the driven run does not reach the goal");
    // The time line must be the time the steps take, as the clock counts it.
    if (world.clock.seconds() != run.seconds)
        return notVerified("its time " + secondsText(run.seconds) + " s is not its steps' " +
                           secondsText(world.clock.seconds()) + " s");
    return Verdict{true, ""};
}

std::string verdictLine(const std::string& path, const replay::Run& run, const Verdict& verdict) {
    if (verdict.verified) return "Replay " + path + " verified: " + secondsText(run.seconds) + " s";
    return "Replay " + path + " not verified: " + verdict.reason;
}

}  // namespace replaycheck
