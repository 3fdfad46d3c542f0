// The run's clock as a table of passes: which pushes start it, what it
// counts and when a run stops being a record.
#include <cctype>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/RunClock.h"

namespace {

using Phase = rules::RunClock::Phase;

// One pass written as letters, in the order the game's pass does them:
// n  a new pass begins
// s  the player is placed at the start (after a fall, a win or R)
// p  a push (an arrow read down in this pass, also one let go of in it)
// b  the level turned or a vertical push
// a  the world stepped 1/60 s
// g  the goal line crossed
struct ClockCase {
    const char* name;
    const char* passes;
    Phase phase;
    int counted;  // passes on the clock
    bool record;
};

const ClockCase clockCases[] = {
    {"no push, no run", "ns a|n a|n a", Phase::Waiting, 0, true},
    {"the first push starts it, its pass counts", "ns a|np a|np a|n a", Phase::Running, 3, true},
    {"a push in the pass that placed the player starts nothing", "np a|nsp a|n a|n a", Phase::Waiting, 0, true},
    {"the push after the restart pass starts it", "np a|nsp a|np a|n a", Phase::Running, 2, true},
    {"a fall in the middle of a run resets it", "ns|np a|np a|n as|n a", Phase::Waiting, 0, true},
    {"the goal ends it and the time stands", "ns|np a|np a|np ag|np a|n a", Phase::Finished, 3, true},
    {"a bend makes it no record", "ns|np a|npb a|np ag", Phase::Finished, 3, false},
    {"a bend before the first push is kept into the run", "ns|nb a|np a|np ag", Phase::Finished, 2, false},
    {"a bend after the goal changes nothing", "ns|np ag|nb a", Phase::Finished, 1, true},
    {"a new start clears the mark", "ns|npb a|n s|np a", Phase::Running, 1, true},
};

void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.name; }

class RunClockTable : public ::testing::TestWithParam<ClockCase> {};

TEST_P(RunClockTable, CountsOnlyTheRunsPasses) {
    const ClockCase& c = GetParam();
    rules::RunClock clock;
    for (const char* at = c.passes; *at; ++at) {
        switch (*at) {
            case 'n': clock.newPass(); break;
            case 's': clock.placedAtStart(false); break;
            case 'p': clock.pushed(); break;
            case 'b': clock.bent(); break;
            case 'a': clock.step(); break;
            case 'g': clock.finish(); break;
            default: break;
        }
    }
    EXPECT_EQ(clock.state(), c.phase);
    EXPECT_NEAR(clock.seconds(), c.counted / 60.0, 1e-6);
    EXPECT_EQ(clock.isRecord(), c.record);
}

INSTANTIATE_TEST_SUITE_P(Passes, RunClockTable, ::testing::ValuesIn(clockCases), [](const auto& info) {
    std::string name;
    for (const char* at = info.param.name; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

}  // namespace
