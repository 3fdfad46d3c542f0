// What the sounds are made from, without a sound device: knocks heard in a
// small Bullet world's contacts, the rolling sound's glide, the gate that
// keeps a body to a few knocks a second, and the goal's and the fall's cues.
#include <cmath>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "app/SoundCues.h"

namespace {

using namespace soundcues;

// A floor and one loose box, stepped as the game steps its world, with the
// ear listening after each internal step.
struct SmallWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape floorShape{btVector3(50.0f, 1.0f, 50.0f)};
    btBoxShape boxShape{btVector3(1.0f, 1.0f, 1.0f)};
    btDefaultMotionState floorMotion{btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -1.0f, 0.0f))};
    btDefaultMotionState boxMotion;
    std::unique_ptr<btRigidBody> floor, box;
    WorldEar ear;
    int knocks = 0;
    std::vector<Impact> heard;

    // The box's lowest face starts `height` above the floor.
    SmallWorld(float height, float mass = 1.0f)
        : boxMotion(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, 1.0f + height, 0.0f))) {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        floor = std::make_unique<btRigidBody>(0.0f, &floorMotion, &floorShape);
        btVector3 inertia;
        boxShape.calculateLocalInertia(mass, inertia);
        box = std::make_unique<btRigidBody>(mass, &boxMotion, &boxShape, inertia);
        box->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(floor.get());
        world.addRigidBody(box.get());
        world.setInternalTickCallback(
            [](btDynamicsWorld* w, btScalar step) {
                auto* self = static_cast<SmallWorld*>(w->getWorldUserInfo());
                self->ear.afterStep(self->dispatcher, self->box.get(), step);
            },
            this);
    }
    ~SmallWorld() {
        world.removeRigidBody(box.get());
        world.removeRigidBody(floor.get());
    }
    // Passes of dt for `seconds`; the knocks of each pass are taken as the
    // game's sound pass takes them.
    void run(float seconds, float dt) {
        for (float t = 0.0f; t < seconds; t += dt) {
            world.stepSimulation(dt, 200, 1.0f / 60.0f);
            for (int i = 0; i < ear.heard.impactCount; ++i) heard.push_back(ear.heard.impacts[i]);
            ear.heard.clearImpacts();
        }
    }
};

TEST(WorldEar, ADroppedBoxKnocksOnceWhereItLandsAndThenRestsQuietly) {
    for (const float dt : {1.0f / 7.0f, 1.0f / 60.0f, 1.0f / 500.0f}) {
        SmallWorld w(4.0f);
        w.run(0.5f, dt);
        EXPECT_TRUE(w.heard.empty()) << "falling, not yet landed; dt " << dt;
        EXPECT_FALSE(w.ear.heard.playerTouching);
        w.run(3.5f, dt);
        ASSERT_FALSE(w.heard.empty()) << "a box falling 4 units lands with a knock; dt " << dt;
        const Impact& first = w.heard.front();
        EXPECT_NEAR(first.at.y, 0.0f, 0.1f) << "on the floor's top";
        EXPECT_LT(std::abs(first.at.x), 1.1f);
        EXPECT_LT(std::abs(first.at.z), 1.1f);
        EXPECT_GT(first.gain, 0.25f);
        EXPECT_LE(first.gain, 1.0f);
        // A box landing flat may bounce once or twice, but it settles.
        EXPECT_LE(w.heard.size(), 3u) << "dt " << dt;
        const size_t landed = w.heard.size();
        w.run(3.0f, dt);
        EXPECT_EQ(w.heard.size(), landed) << "a resting box is silent; dt " << dt;
        EXPECT_TRUE(w.ear.heard.playerTouching) << "the box rests on the floor";
    }
}

TEST(WorldEar, ABoxSetDownGentlyMakesNoKnock) {
    SmallWorld w(0.02f);
    w.run(3.0f, 1.0f / 60.0f);
    EXPECT_TRUE(w.heard.empty());
    EXPECT_TRUE(w.ear.heard.playerTouching);
}

// The roll is silent in the air: a body that rests reads as touching, and
// once it leaves the ground (thrown up, or slid over the floor's edge) it
// reads as not touching within a few steps, for as long as it flies.
TEST(WorldEar, ABodyThatLeavesTheGroundStopsTouchingWithinAFewSteps) {
    const struct {
        const char* name;
        float x;             // where the box rests
        btVector3 velocity;  // what sends it off
        float within;        // seconds until it is in the air
    } cases[] = {
        {"thrown up", 0.0f, btVector3(0.0f, 8.0f, 0.0f), 0.05f},
        {"over the edge", 46.0f, btVector3(15.0f, 0.0f, 0.0f), 0.6f},
    };
    for (const auto& c : cases) {
        SmallWorld w(0.02f);
        btTransform at = w.box->getWorldTransform();
        at.setOrigin(btVector3(c.x, 1.02f, 0.0f));
        w.box->setWorldTransform(at);
        w.run(1.0f, 1.0f / 60.0f);
        ASSERT_TRUE(w.ear.heard.playerTouching) << c.name << ": at rest on the floor";

        w.box->setLinearVelocity(c.velocity);
        w.run(c.within, 1.0f / 60.0f);
        int touching = 0;
        for (int pass = 0; pass < 20; ++pass) {
            const float y = w.box->getWorldTransform().getOrigin().y();
            ASSERT_TRUE(y > 1.1f || y < 0.9f) << c.name << ": still in the air";
            touching += w.ear.heard.playerTouching ? 1 : 0;
            w.run(1.0f / 60.0f, 1.0f / 60.0f);
        }
        EXPECT_EQ(touching, 0) << c.name << ": passes in the air of 20 that read as touching";
    }
}

TEST(WorldEar, AHarderLandingIsLouder) {
    SmallWorld low(1.0f), high(12.0f);
    low.run(3.0f, 1.0f / 60.0f);
    high.run(4.0f, 1.0f / 60.0f);
    ASSERT_FALSE(low.heard.empty());
    ASSERT_FALSE(high.heard.empty());
    EXPECT_GT(high.heard.front().impulse, low.heard.front().impulse * 2.0f);
    EXPECT_GT(high.heard.front().gain, low.heard.front().gain);
}

TEST(ImpactGate, EachBodyKnocksAtMostOncePerGapAndOthersAreNotHeldBack) {
    ImpactGate gate;
    int a = 0, b = 0;
    EXPECT_TRUE(gate.allow(&a, 1.0));
    EXPECT_FALSE(gate.allow(&a, 1.0 + ImpactGap * 0.5));
    EXPECT_TRUE(gate.allow(&b, 1.0 + ImpactGap * 0.5));
    EXPECT_FALSE(gate.allow(&a, 1.0 + ImpactGap * 0.99));
    EXPECT_TRUE(gate.allow(&a, 1.0 + ImpactGap));
    // More bodies than slots: the newest is heard; none is held back for
    // ever.
    int many[MaxBodies + 4];
    for (int i = 0; i < MaxBodies + 4; ++i) EXPECT_TRUE(gate.allow(&many[i], 5.0 + 0.01 * i)) << i;
    EXPECT_FALSE(gate.allow(&many[MaxBodies + 3], 5.1));
    EXPECT_TRUE(gate.allow(&a, 5.0 + ImpactGap + 1.0));
}

TEST(ImpactGain, SilentBelowTheThresholdAndRisingToFull) {
    const struct {
        float impulse, gain;
    } cases[] = {
        {0.0f, 0.0f},          {0.16f, 0.0f}, {ImpactThreshold, 0.0f}, {LoudImpact, 1.0f}, {LoudImpact * 5.0f, 1.0f},
        {std::nanf(""), 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(impactGain(c.impulse), c.gain) << c.impulse;
    float last = 0.0f;
    for (float i = ImpactThreshold + 0.01f; i < LoudImpact; i += 0.1f) {
        EXPECT_GT(impactGain(i), last) << i;
        last = impactGain(i);
    }
}

TEST(RollVoice, SilentAtRestOrInTheAirLouderAndHigherWithSpeed) {
    EXPECT_EQ(rollTarget(true, 0.0f).gain, 0.0f);
    EXPECT_EQ(rollTarget(true, RollRestSpeed * 0.5f).gain, 0.0f);
    EXPECT_EQ(rollTarget(false, 10.0f).gain, 0.0f) << "flying through the air";
    EXPECT_EQ(rollTarget(true, std::nanf("")).gain, 0.0f);
    RollVoice last = rollTarget(true, 0.5f);
    for (float speed = 1.0f; speed <= RollFullSpeed; speed += 1.0f) {
        const RollVoice v = rollTarget(true, speed);
        EXPECT_GT(v.gain, last.gain) << speed;
        EXPECT_GT(v.pitch, last.pitch) << speed;
        last = v;
    }
    EXPECT_FLOAT_EQ(rollTarget(true, RollFullSpeed * 3.0f).gain, 1.0f);
}

// Sampled at the slow rate's pass times, the glide is the same at 7 and at
// 500 passes a second, comes within a few percent in a third of a second,
// and a fast pass never moves the volume by more than a sliver (a step in
// volume is a click).
TEST(RollVoice, GlidesToItsTargetAlikeAtAnyFrameRateWithoutSteps) {
    const RollVoice loud = rollTarget(true, RollFullSpeed), quiet = rollTarget(true, 0.0f);
    for (const RollVoice& target : {loud, quiet}) {
        const RollVoice start = target.gain > 0.0f ? RollVoice() : loud;
        RollVoice slow = start, fast = start;
        const float slowDt = 1.0f / 7.0f, fastDt = 1.0f / 500.0f;
        float largestFastStep = 0.0f;
        for (int i = 1; i <= 7; ++i) {
            slow = followRoll(slow, target, slowDt);
            for (int j = 0; j < 500 / 7; ++j) {
                const RollVoice next = followRoll(fast, target, fastDt);
                largestFastStep = std::max(largestFastStep, std::abs(next.gain - fast.gain));
                fast = next;
            }
            EXPECT_NEAR(slow.gain, fast.gain, 0.03f) << "after " << i << " slow passes";
            if (i >= 3) {
                EXPECT_NEAR(slow.gain, target.gain, 0.05f) << "after " << i << " slow passes";
            }
        }
        EXPECT_LT(largestFastStep, 0.03f);
        EXPECT_EQ(followRoll(slow, target, 0.0f).gain, slow.gain) << "a pass of no time changes nothing";
    }
    // Silent at the end: exactly 0, not a trace that never dies away.
    RollVoice v = loud;
    for (int i = 0; i < 200; ++i) v = followRoll(v, quiet, 1.0f / 60.0f);
    EXPECT_EQ(v.gain, 0.0f);
}

TEST(JudgementEar, TheFanfareOncePerCrossingAndTheFallOncePerLoss) {
    using rules::Judgement;
    const struct {
        const char* name;
        std::vector<Judgement> passes;
        int fanfares, falls;
    } cases[] = {
        {"playing", {Judgement::Playing, Judgement::Playing}, 0, 0},
        {"a win held over many passes",
         {Judgement::Playing, Judgement::Won, Judgement::Won, Judgement::Won, Judgement::Won},
         1,
         0},
        {"won, back behind the line, won again",
         {Judgement::Won, Judgement::Won, Judgement::Playing, Judgement::Won},
         2,
         0},
        {"a fall", {Judgement::Playing, Judgement::Lost, Judgement::Playing}, 0, 1},
        {"two falls", {Judgement::Lost, Judgement::Playing, Judgement::Lost}, 0, 2},
        {"a fall right after a win", {Judgement::Won, Judgement::Lost, Judgement::Won}, 2, 1},
    };
    for (const auto& c : cases) {
        JudgementEar ear;
        int fanfares = 0, falls = 0;
        for (Judgement j : c.passes) {
            const JudgementCue cue = ear.hear(j);
            fanfares += cue.fanfare;
            falls += cue.fall;
        }
        EXPECT_EQ(fanfares, c.fanfares) << c.name;
        EXPECT_EQ(falls, c.falls) << c.name;
    }
}

}  // namespace
