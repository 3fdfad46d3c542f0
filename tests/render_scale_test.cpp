// The quality the game keeps, a ladder: full, then the lamp's shadow faces
// at 512, then the render scale down in steps to half the window. Down a
// rung after a second of frames over the target, up a rung after a second
// of frames well under it, never more than one rung a second, and a stall
// or noise on both sides of the target moves nothing. The player's own
// scale holds whatever the frames take, with the shadows at full.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/RenderScale.h"

namespace {

using rules::QualityLadder;

constexpr float Target = 1.0f / 60.0f;
constexpr int Full = QualityLadder::FullShadowFaces;
constexpr int Low = QualityLadder::LowShadowFaces;

struct Stretch {
    float frameSeconds;
    float forSeconds;
};

struct LadderCase {
    const char* name;
    std::vector<Stretch> frames;
    float expectedScale;
    int expectedFaces;
    int changes;
};

const LadderCase ladderCases[] = {
    {"at the target nothing moves", {{Target, 10.0f}}, 1.0f, Full, 0},
    {"a hair over the target, as frames tied to the display measure: nothing moves",
     {{Target * 1.05f, 10.0f}},
     1.0f,
     Full,
     0},
    {"over for less than a second: no change", {{0.030f, 0.95f}}, 1.0f, Full, 0},
    {"over for a second: the shadows first, the scale kept", {{0.030f, 1.05f}}, 1.0f, Low, 1},
    {"over for three seconds: then the scale, one step a second", {{0.030f, 3.05f}}, 0.9f, Low, 3},
    {"over for a minute: down to half, never below", {{0.030f, 60.0f}}, 0.5f, Low, 11},
    {"noise on both sides of the target moves nothing",
     {{0.030f, 0.5f}, {0.008f, 0.5f}, {0.030f, 0.5f}, {0.008f, 0.5f}, {0.030f, 0.5f}, {0.008f, 0.5f}},
     1.0f,
     Full,
     0},
    {"a frame just under the target breaks the run", {{0.030f, 0.9f}, {0.015f, 0.015f}, {0.030f, 0.9f}}, 1.0f, Full, 0},
    {"a stall counts for nothing", {{0.030f, 0.5f}, {5.0f, 5.0f}, {0.030f, 0.4f}}, 1.0f, Full, 0},
    {"well under the target, down then up again", {{0.030f, 2.05f}, {0.010f, 2.05f}}, 1.0f, Full, 4},
    {"under but not well under: no step up", {{0.030f, 2.05f}, {0.014f, 5.0f}}, 0.95f, Low, 2},
    {"at the top, well under: nothing to climb", {{0.005f, 10.0f}}, 1.0f, Full, 0},
};

void PrintTo(const LadderCase& c, std::ostream* os) { *os << c.name; }

class QualityKept : public ::testing::TestWithParam<LadderCase> {};

TEST_P(QualityKept, MovesSlowlyAndOnlyWhenTheFrameTimeHolds) {
    const LadderCase& c = GetParam();
    QualityLadder ladder(Target);
    int changes = 0;
    for (const Stretch& stretch : c.frames) {
        const int count = std::max(1, static_cast<int>(std::lround(stretch.forSeconds / stretch.frameSeconds)));
        for (int i = 0; i < count; ++i) changes += ladder.frameTook(stretch.frameSeconds) ? 1 : 0;
    }
    EXPECT_NEAR(ladder.scale(), c.expectedScale, 1e-4);
    EXPECT_EQ(ladder.shadowFaces(), c.expectedFaces);
    EXPECT_EQ(changes, c.changes);
    EXPECT_TRUE(ladder.kept());
}

INSTANTIATE_TEST_SUITE_P(Frames, QualityKept, ::testing::ValuesIn(ladderCases), [](const auto& info) {
    std::string name;
    for (const char* at = info.param.name; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
    return name;
});

struct Rung {
    int faces;
    float scale;
    bool operator==(const Rung& other) const { return faces == other.faces && scale == other.scale; }
};

std::ostream& operator<<(std::ostream& os, const Rung& rung) {
    return os << "faces " << rung.faces << " at x" << rung.scale;
}

// Every rung the ladder stands on while frames take `seconds`, from where
// it stands, until it has stood still for five seconds.
std::vector<Rung> walk(QualityLadder& ladder, float seconds) {
    std::vector<Rung> rungs{{ladder.shadowFaces(), ladder.scale()}};
    float still = 0.0f;
    while (still < 5.0f) {
        still += seconds;
        if (!ladder.frameTook(seconds)) continue;
        rungs.push_back({ladder.shadowFaces(), ladder.scale()});
        still = 0.0f;
    }
    return rungs;
}

TEST(QualityLadder, TheShadowsGoFirstAndComeBackLast) {
    QualityLadder ladder(Target);
    const std::vector<Rung> down = walk(ladder, 0.030f);
    std::vector<Rung> expected{{Full, 1.0f}, {Low, 1.0f}};
    // Ten whole steps, the last on exactly half.
    for (int step = 19; step >= 10; --step) expected.push_back({Low, static_cast<float>(step) * 0.05f});
    EXPECT_EQ(down, expected);
    EXPECT_EQ(ladder.scale(), 0.5f);
    EXPECT_EQ(ladder.rung(), QualityLadder::LowestRung);

    const std::vector<Rung> up = walk(ladder, 0.010f);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(up, expected) << "the way up is the way down backwards";
    EXPECT_EQ(ladder.rung(), QualityLadder::FullRung);
}

// A machine whose frame costs a fixed part, the lamp's cube map (four
// times the work at faces of 1024 as at 512) and a part that follows the
// pixels, each frame up to 2 % off its mean as measured frames are. Each
// machine's frames on every rung it passes lie clearly on one side of the
// target's edges (1.1 and 0.75 times it), jitter included.
struct Machine {
    const char* name;
    float fixedMs, cubeMsAt512, pixelMsAtScale1;
    float settledScale;
    int settledFaces;
};

float frameSeconds(const Machine& m, const QualityLadder& ladder, std::uint32_t& noise) {
    noise = noise * 1664525u + 1013904223u;
    const float jitter = 0.98f + 0.04f * static_cast<float>(noise >> 8) / static_cast<float>(1u << 24);
    const float cube = m.cubeMsAt512 * (ladder.shadowFaces() == Full ? 4.0f : 1.0f);
    const float scale = ladder.scale();
    return (m.fixedMs + cube + m.pixelMsAtScale1 * scale * scale) * jitter / 1000.0f;
}

TEST(QualityLadder, SettlesAtTheEdgeOfTheTargetWithoutPumping) {
    const Machine machines[] = {
        // 19.6 ms at full, 14.8 with the small faces: over, then under
        // the target but not well under it.
        {"just over at full, the shadows are enough", 2.0f, 1.6f, 11.2f, 1.0f, Low},
        // 13 ms at full: under the target but not well under.
        {"just under at full: nothing is given up", 2.0f, 0.7f, 8.2f, 1.0f, Full},
        // 10.5 ms at full: well under, stays there.
        {"well under at full", 2.0f, 0.5f, 6.5f, 1.0f, Full},
        // 19 ms at 0.85, 17.3 at 0.8.
        {"a slow machine settles on the scale", 3.0f, 1.5f, 20.0f, 0.8f, Low},
        {"a very slow machine ends at half", 6.0f, 3.0f, 40.0f, 0.5f, Low},
    };
    for (const Machine& m : machines) {
        QualityLadder ladder(Target);
        std::uint32_t noise = 12345u;
        int changesLate = 0;
        // Two minutes of play; after the first 30 s the ladder must have
        // found its rung and stay on it.
        for (float t = 0.0f; t < 120.0f;) {
            const float seconds = frameSeconds(m, ladder, noise);
            t += seconds;
            if (ladder.frameTook(seconds) && t > 30.0f) ++changesLate;
        }
        EXPECT_EQ(changesLate, 0) << m.name;
        EXPECT_EQ(ladder.shadowFaces(), m.settledFaces) << m.name;
        EXPECT_FLOAT_EQ(ladder.scale(), m.settledScale) << m.name;
        // Where it settled, frames are not clearly over the target, or it
        // could go no lower.
        const float settled = frameSeconds(m, ladder, noise);
        if (ladder.rung() != QualityLadder::LowestRung) {
            EXPECT_LE(settled, Target * QualityLadder::OverShare) << m.name;
        }
    }
}

TEST(QualityLadder, AScaleThePlayerFixedStaysWithFullShadowsWhateverTheFrameTime) {
    for (const float asked : {0.5f, 0.73f, 1.0f}) {
        QualityLadder ladder = QualityLadder::fixed(asked);
        for (int i = 0; i < 600; ++i) ladder.frameTook(i % 200 < 100 ? 0.1f : 0.001f);
        EXPECT_FLOAT_EQ(ladder.scale(), asked);
        EXPECT_EQ(ladder.shadowFaces(), Full) << "the hand-set quality keeps the level's shadows";
        EXPECT_FALSE(ladder.kept());
    }
    // Only the bench asks for the small faces, to price them.
    EXPECT_EQ(QualityLadder::fixed(0.75f, Low).shadowFaces(), Low);
    EXPECT_EQ(QualityLadder::fixed(0.75f, 700).shadowFaces(), Full);
    EXPECT_FLOAT_EQ(QualityLadder::fixed(0.2f).scale(), 0.5f);
    EXPECT_FLOAT_EQ(QualityLadder::fixed(NAN).scale(), 0.5f);
    EXPECT_FLOAT_EQ(QualityLadder::fixed(3.0f).scale(), 1.0f);
    EXPECT_FALSE(QualityLadder::allowed(0.49f));
    EXPECT_FALSE(QualityLadder::allowed(NAN));
    EXPECT_TRUE(QualityLadder::allowed(0.5f));
    EXPECT_TRUE(QualityLadder::allowed(1.0f));
}

}  // namespace
