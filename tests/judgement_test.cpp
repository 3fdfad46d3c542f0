// The win/loss judgement and the restart height, without a world or a
// window: each line tried on both sides, with the values the game is
// specified with (the real update is tried in rules_test).
#include <gtest/gtest.h>

#include "core/Rules.h"

namespace {

using rules::Judgement;

TEST(Judgement, EachLineDecidesOnItsOwnSideOnly) {
    struct Case {
        float y, z;
        Judgement expected;
        const char* what;
    };
    const Case cases[] = {
        {15.0f, 0.0f, Judgement::Playing, "at the start"},
        {-100.0f, 120.0f, Judgement::Playing, "on the loss line"},
        {-100.01f, 120.0f, Judgement::Lost, "just below it"},
        {-5000.0f, -300.0f, Judgement::Lost, "far below, behind the start"},
        {10.0f, 450.0f, Judgement::Playing, "on the goal line"},
        {10.0f, 450.01f, Judgement::Won, "just beyond it"},
        {250.0f, 900.0f, Judgement::Won, "high up beyond it"},
        {-100.01f, 460.0f, Judgement::Lost, "fallen beyond the goal line: a fall, not a win"},
        {-99.99f, 460.0f, Judgement::Won, "just above the loss line beyond the goal"},
    };
    for (const Case& c : cases) EXPECT_EQ(rules::judge(c.y, c.z), c.expected) << c.what;
}

TEST(Judgement, TheLiftedPlayerStartsOverAboveTheRestartHeightOnly) {
    EXPECT_FALSE(rules::liftedToRestart(199.99f));
    EXPECT_FALSE(rules::liftedToRestart(200.0f));
    EXPECT_TRUE(rules::liftedToRestart(200.01f));
}

}  // namespace
