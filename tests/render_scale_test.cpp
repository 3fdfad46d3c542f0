// The render scale the game keeps: down a step after a second of frames
// over the target, up a step after a second of frames well under it, never
// more than one step a second, never below half the window, and a stall or
// noise on both sides of the target moves nothing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/RenderScale.h"

namespace {

using rules::RenderScaleKeeper;

constexpr float Target = 1.0f / 60.0f;

struct Stretch {
    float frameSeconds;
    float forSeconds;
};

struct KeeperCase {
    const char* name;
    std::vector<Stretch> frames;
    float expected;
    int changes;
};

const KeeperCase keeperCases[] = {
    {"at the target nothing moves", {{Target, 10.0f}}, 1.0f, 0},
    {"a hair over the target, as frames tied to the display measure: nothing moves",
     {{Target * 1.05f, 10.0f}},
     1.0f,
     0},
    {"over for less than a second: no step", {{0.030f, 0.95f}}, 1.0f, 0},
    {"over for a second: one step down", {{0.030f, 1.05f}}, 0.95f, 1},
    {"over for three seconds: three steps, one a second", {{0.030f, 3.05f}}, 0.85f, 3},
    {"over for a minute: down to half, never below", {{0.030f, 60.0f}}, 0.5f, 10},
    {"noise on both sides of the target moves nothing",
     {{0.030f, 0.5f}, {0.008f, 0.5f}, {0.030f, 0.5f}, {0.008f, 0.5f}, {0.030f, 0.5f}, {0.008f, 0.5f}},
     1.0f,
     0},
    {"a frame just under the target breaks the run", {{0.030f, 0.9f}, {0.015f, 0.015f}, {0.030f, 0.9f}}, 1.0f, 0},
    {"a stall counts for nothing", {{0.030f, 0.5f}, {5.0f, 5.0f}, {0.030f, 0.4f}}, 1.0f, 0},
    {"well under the target, down then up again", {{0.030f, 2.05f}, {0.010f, 2.05f}}, 1.0f, 4},
    {"under but not well under: no step up", {{0.030f, 2.05f}, {0.014f, 5.0f}}, 0.9f, 2},
};

void PrintTo(const KeeperCase& c, std::ostream* os) { *os << c.name; }

class RenderScaleKept : public ::testing::TestWithParam<KeeperCase> {};

TEST_P(RenderScaleKept, MovesSlowlyAndOnlyWhenTheFrameTimeHolds) {
    const KeeperCase& c = GetParam();
    RenderScaleKeeper keeper(Target);
    int changes = 0;
    for (const Stretch& stretch : c.frames) {
        const int count = std::max(1, static_cast<int>(std::lround(stretch.forSeconds / stretch.frameSeconds)));
        for (int i = 0; i < count; ++i) changes += keeper.frameTook(stretch.frameSeconds) ? 1 : 0;
    }
    EXPECT_NEAR(keeper.scale(), c.expected, 1e-4);
    EXPECT_EQ(changes, c.changes);
    EXPECT_GE(keeper.scale(), RenderScaleKeeper::MinScale);
    EXPECT_LE(keeper.scale(), RenderScaleKeeper::MaxScale);
}

INSTANTIATE_TEST_SUITE_P(Frames, RenderScaleKept, ::testing::ValuesIn(keeperCases), [](const auto& info) {
    std::string name;
    for (const char* at = info.param.name; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

TEST(RenderScale, AScaleThePlayerFixedStaysWhateverTheFrameTime) {
    for (const float asked : {0.5f, 0.75f, 1.0f}) {
        RenderScaleKeeper keeper = RenderScaleKeeper::fixed(asked);
        for (int i = 0; i < 600; ++i) keeper.frameTook(i % 2 ? 0.1f : 0.001f);
        EXPECT_FLOAT_EQ(keeper.scale(), asked);
        EXPECT_FALSE(keeper.kept());
    }
    EXPECT_FLOAT_EQ(RenderScaleKeeper::fixed(0.2f).scale(), 0.5f);
    EXPECT_FLOAT_EQ(RenderScaleKeeper::fixed(NAN).scale(), 0.5f);
    EXPECT_FLOAT_EQ(RenderScaleKeeper::fixed(3.0f).scale(), 1.0f);
    EXPECT_FALSE(RenderScaleKeeper::allowed(0.49f));
    EXPECT_FALSE(RenderScaleKeeper::allowed(NAN));
    EXPECT_TRUE(RenderScaleKeeper::allowed(0.5f));
    EXPECT_TRUE(RenderScaleKeeper::allowed(1.0f));
}

}  // namespace
