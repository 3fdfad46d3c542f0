// The shadow maps' plan from one pass to the next: what a target draws
// when the light, the level or a body moves, and when nothing does.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/ShadowCache.h"

namespace {

// These tests feed ShadowCache::plan a light view, a target size and two caster sets, still and
// moving, and compare the plan it returns with one written by hand. The answer depends on the
// earlier calls to the same cache, so the order of passes matters and each script or test starts
// from a fresh cache. A table of scripted passes covers movement; the later tests cover
// forgetting, a change of size, and how caster sets compare, overflow included.
int levelTag, playerTag, ringTag;
// Only the addresses count: they tell one body from another, and the ints behind them are never
// read.
const void* const level = &levelTag;
const void* const player = &playerTag;
const void* const ring = &ringTag;

constexpr int Size = 1024;

// Places the light's view as well as the bodies. The same x gives an identical matrix, so a number
// repeated from one pass to the next means "did not move".
glm::mat4 at(float x) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, 0.0f)); }

// One pass as the light sees it: where the light is (its view), where the
// level and the player are, and whether each lies in the target.
struct Pass {
    float light;
    float levelAt;
    bool levelIn;
    float playerAt;
    bool playerIn;
    // Holds only after the passes listed before it in the same script.
    ShadowPlan expected;
};

struct Script {
    std::string what;
    std::vector<Pass> passes;
};

// Gives failures a readable plan. There is no default case, so a compiler can warn when a new plan
// is not named here.
const char* name(ShadowPlan plan) {
    switch (plan) {
        case ShadowPlan::Keep: return "Keep";
        case ShadowPlan::CopyStill: return "CopyStill";
        case ShadowPlan::RedrawStill: return "RedrawStill";
        case ShadowPlan::DrawAll: return "DrawAll";
    }
    return "?";
}

constexpr ShadowPlan Keep = ShadowPlan::Keep;
constexpr ShadowPlan Copy = ShadowPlan::CopyStill;
constexpr ShadowPlan Redraw = ShadowPlan::RedrawStill;
constexpr ShadowPlan All = ShadowPlan::DrawAll;

// The rows follow one pattern. With a still caster in the target and something changed, CopyStill
// needs a copy made at this light and level. Without one, RedrawStill is due if light and level
// match the previous pass, and DrawAll if either just moved. So in the turning script the level
// goes 0, 1, 2, 2: the copy from 0 is useless at 1 and 2, and a new one is made only on the second
// pass at 2.
TEST(ShadowCache, DrawsOnlyWhatChangedFromPassToPass) {
    // clang-format off
    const Script scripts[] = {
        {"nothing moves: drawn once, then kept",
         {{0, 0, true, 5, true, All}, {0, 0, true, 5, true, Keep}, {0, 0, true, 5, true, Keep}}},
        {"the player climbs under a still light: the still copy is drawn once, then copied",
         {{0, 0, true, 5, true, All}, {0, 0, true, 6, true, Redraw}, {0, 0, true, 7, true, Copy},
          {0, 0, true, 8, true, Copy}, {0, 0, true, 8, true, Keep}}},
        {"the light follows the player: everything, every pass",
         {{0, 0, true, 5, true, All}, {1, 0, true, 6, true, All}, {2, 0, true, 7, true, All}}},
        {"the light stops: the still copy is made and kept",
         {{1, 0, true, 5, true, All}, {2, 0, true, 6, true, All}, {2, 0, true, 7, true, Redraw},
          {2, 0, true, 8, true, Copy}}},
        {"the level turns: its copy is stale until it holds still again",
         {{0, 0, true, 5, true, All}, {0, 0, true, 6, true, Redraw}, {0, 1, true, 7, true, All},
          {0, 2, true, 8, true, All}, {0, 2, true, 9, true, Redraw}, {0, 2, true, 10, true, Copy}}},
        {"the light comes back to where the copy was made: it still holds",
         {{0, 0, true, 5, true, All}, {0, 0, true, 6, true, Redraw}, {1, 0, true, 7, true, All},
          {0, 0, true, 8, true, Copy}}},
        {"a body moving outside the target leaves it as it is",
         {{0, 0, true, 5, false, All}, {0, 0, true, 6, false, Keep}, {0, 0, true, 7, false, Keep},
          {0, 0, true, 8, true, Redraw}, {0, 0, true, 9, false, Copy}, {0, 0, true, 10, false, Keep}}},
        {"a target nothing reaches is cleared once, wherever the light goes",
         {{0, 0, false, 5, false, All}, {1, 0, false, 6, false, Keep}, {2, 1, false, 7, false, Keep},
          {3, 1, false, 8, true, All}, {3, 1, false, 9, true, All}, {3, 1, false, 9, true, Keep}}},
        {"without still casters in the target, clearing beats copying an empty copy",
         {{0, 0, false, 5, true, All}, {0, 0, false, 6, true, All}, {0, 0, false, 7, true, All}}},
    };
    // clang-format on
    for (const Script& script : scripts) {
        // One cache per script: a cache carried over could answer the first pass with something
        // other than DrawAll.
        ShadowCache cache;
        CasterSet still, moving;
        int n = 0;
        for (const Pass& pass : script.passes) {
            // The sets are reused, so without clearing, a body's earlier places would pile up
            // beside its present one.
            still.clear();
            moving.clear();
            still.add(level, at(pass.levelAt), pass.levelIn);
            moving.add(player, at(pass.playerAt), pass.playerIn);
            const ShadowPlan got = cache.plan(at(pass.light), Size, still, moving);
            // The std::string makes this compare text; two char pointers would be compared by
            // address.
            EXPECT_EQ(name(got), std::string(name(pass.expected))) << script.what << ", pass " << n;
            ++n;
        }
    }
}

TEST(ShadowCache, ForgettingDrawsEverythingAgain) {
    ShadowCache cache;
    CasterSet still, moving;
    still.add(level, at(0), true);
    moving.add(player, at(5), true);
    // The result is not needed: this pass gives the cache a past, so that the move from 5 to 6
    // below is a RedrawStill and not a first DrawAll.
    cache.plan(at(0), Size, still, moving);
    moving.clear();
    moving.add(player, at(6), true);
    EXPECT_EQ(cache.plan(at(0), Size, still, moving), ShadowPlan::RedrawStill);
    // Without this, the next call would repeat the same input and be answered with Keep.
    cache.forget();
    EXPECT_EQ(cache.plan(at(0), Size, still, moving), ShadowPlan::DrawAll);
    // Nor is the still copy trusted after a forget: it is drawn again first.
    moving.clear();
    moving.add(player, at(7), true);
    EXPECT_EQ(cache.plan(at(0), Size, still, moving), ShadowPlan::RedrawStill);
}

// The quality ladder swaps the cube's faces for ones of another size: that
// texture and its still copy hold whatever they held when last used, so
// nothing of them is kept, however still the scene, on the way down and
// back up.
TEST(ShadowCache, ANewSizeDrawsEverythingAndTrustsNoStillCopy) {
    ShadowCache cache;
    CasterSet still, moving, empty;
    still.add(level, at(0), true);
    float playerAt = 5.0f;
    // Reads playerAt by reference, so each assignment below moves the player for the next call.
    // Light and level stay at 0, leaving size and player as the only changes.
    auto pass = [&](int size) {
        moving.clear();
        moving.add(player, at(playerAt), true);
        return name(cache.plan(at(0), size, still, moving));
    };
    EXPECT_STREQ(pass(1024), "DrawAll");
    playerAt = 6.0f;
    EXPECT_STREQ(pass(1024), "RedrawStill");
    playerAt = 7.0f;
    EXPECT_STREQ(pass(1024), "CopyStill");
    EXPECT_STREQ(pass(512), "DrawAll") << "nothing moved, but the faces shrank";
    EXPECT_STREQ(pass(1024), "DrawAll") << "nothing moved, but the faces grew back";
    EXPECT_STREQ(pass(1024), "Keep");
    // Light, level and size all equal those of the earlier copy at 1024, so only the 512 pass in
    // between rules out CopyStill.
    playerAt = 8.0f;
    EXPECT_STREQ(pass(1024), "RedrawStill") << "the copy made at 1024 before the 512 pass is not trusted";
    EXPECT_STREQ(pass(1024), "Keep");

    // A face nothing reaches is cleared again at its new size.
    ShadowCache bare;
    // Both sets are empty, so moving the light from 0 to 1 keeps the target, while going from 1024
    // to 512 at the same light does not.
    EXPECT_EQ(bare.plan(at(0), 1024, empty, empty), ShadowPlan::DrawAll);
    EXPECT_EQ(bare.plan(at(1), 1024, empty, empty), ShadowPlan::Keep);
    EXPECT_EQ(bare.plan(at(1), 512, empty, empty), ShadowPlan::DrawAll);
    EXPECT_EQ(bare.plan(at(2), 512, empty, empty), ShadowPlan::Keep);
}

TEST(ShadowCache, CasterSetsTellWhoIsWhereAndOverflowNeverMatches) {
    CasterSet a, b;
    a.add(player, at(1), true);
    b.add(ring, at(1), true);
    EXPECT_NE(a, b) << "another body at the same place is another picture";
    b.clear();
    b.add(player, at(1), true);
    EXPECT_EQ(a, b);
    b.clear();
    b.add(player, at(1), false);
    EXPECT_NE(a, b);
    a.clear();
    a.add(player, at(9), false);
    EXPECT_EQ(a, b) << "where an unseen body is does not matter";

    CasterSet many;
    // The <= adds Capacity + 1 casters, one more than fit. They are all the same body at the same
    // place, so repeats must take up room too.
    for (std::size_t i = 0; i <= CasterSet::Capacity; ++i) many.add(player, at(1), true);
    EXPECT_TRUE(many.full());
    // Equality is deliberately not reflexive here: a full set differs even from itself, much as
    // NaN does.
    EXPECT_NE(many, many) << "an overflowed set must never let a target keep its depths";
    ShadowCache cache;
    CasterSet still;
    still.add(level, at(0), true);
    // Identical passes would give Keep from the second on; with the overflowed set, all three must
    // draw everything.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(cache.plan(at(0), Size, still, many), ShadowPlan::DrawAll) << "pass " << pass;
}

}  // namespace
