#pragma once
// A kept run proves its time: driven again from its inputs through the
// world's own step, from this game's settled start, it must cross the goal
// line in the step its time says and pass through every pose it keeps. A
// file's time line and poses are numbers anyone can write; its inputs,
// driven again, are not. A run from a build whose physics differs simply
// does not verify.
#include <atomic>
#include <string>

#include "app/Simulation.h"
#include "core/Replay.h"

namespace replaycheck {

struct Verdict {
    bool verified = false;
    std::string reason;  // why not, when not verified
};

// Drives `run` in a world of its own, built on the level's shapes (shared,
// never changed: this may run beside the game) and started from `settled`.
// A `stop` set meanwhile ends it early, not verified.
Verdict check(const replay::Run& run, const sim::LevelStart& level, const sim::SettledStart& settled,
              const std::atomic<bool>* stop = nullptr);

// The console's line: "Replay FILE verified: 11.74 s" or
// "Replay FILE not verified: REASON".
std::string verdictLine(const std::string& path, const replay::Run& run, const Verdict& verdict);

}  // namespace replaycheck
