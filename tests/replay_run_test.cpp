// Fair runs without a window: the world's step driven on a small level of
// boxes (a long floor past the goal line, the player, a loose cube beside
// it and a loose ball in its way). The same keys give the same run whatever
// the frame rate and whenever the push comes, a run after R is the run
// before it again, and a kept run proves its time when driven again, and
// only then.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "app/ReplayCheck.h"
#include "app/Simulation.h"
#include "core/Replay.h"
#include "core/Rules.h"
#include "core/RunClock.h"

namespace {

constexpr float Pass60 = 1.0f / 60.0f;

struct BoxLevel {
    btBoxShape floorBox{btVector3(40.0f, 1.0f, 330.0f)};
    btCompoundShape floor;
    btBoxShape box{btVector3(1.0f, 1.0f, 1.0f)};
    btSphereShape ball{1.0f};
    sim::LevelStart start{};

    BoxLevel() {
        // The floor's top at y 0, from behind the start to past the goal.
        floor.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, -1.0f, 230.0f)), &floorBox);
        start[sim::Level] = {&floor, btVector3(0, 0, 0), 0.0f};
        start[sim::Cube] = {&box, btVector3(6.0f, 15.0f, 0.0f), 0.8f};
        start[sim::Player] = {&box, btVector3(rules::StartPosition.x, rules::StartPosition.y, rules::StartPosition.z),
                              rules::RestartMass};
        start[sim::Sphere] = {&ball, btVector3(0.5f, 15.0f, 20.0f), 0.1f};
    }
};

BoxLevel& level() {
    static BoxLevel built;
    return built;
}

std::unique_ptr<sim::Simulation> newWorld() {
    auto world = std::make_unique<sim::Simulation>();
    world->start(level().start);
    world->findSettledStart();
    return world;
}

replay::Input held(std::uint16_t bits) {
    replay::Input input;
    input.held = bits;
    for (int push = 0; push < replay::Pushes; ++push)
        if (bits & (1u << push)) input.share[push] = replay::FullShare;
    return input;
}

// What a player does, as the passes see it: keys held from a time on.
struct Hands {
    double upFrom = 0.0;     // Up held from then on
    double leftFrom = -1.0;  // Left held for half a second from then
    double tapAt = -1.0;     // Right tapped (down and up within the pass)
};

// A played run: the player's pose after every step of the run, its steps
// and the recording.
struct Played {
    std::vector<btTransform> poses;
    long goalStep = -1;
    replay::Run run;
};

bool samePoses(const std::vector<btTransform>& a, const std::vector<btTransform>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].getOrigin() == b[i].getOrigin()) || !(a[i].getRotation() == b[i].getRotation())) return false;
    return true;
}

// The keys of each step as a function of the step, counted from the call.
using StepScript = std::uint16_t (*)(long step);

// Plays in passes of the given lengths (cycled), through the loop's own
// timer and input latch, until the goal: the keys from `hands` (times from
// the call, as the passes see them) or, when given, from `script` (by step).
Played play(sim::Simulation& world, const std::vector<float>& passes, const Hands& hands, StepScript script = nullptr) {
    Played played;
    sim::StepTimer timer;
    sim::StepInputs inputs;
    double now = 0.0;
    long step = 0;
    constexpr long MaxSteps = 60L * 60;
    for (std::size_t pass = 0; step < MaxSteps; ++pass) {
        const float dt = passes[pass % passes.size()];
        now += dt;
        std::uint16_t bits = now >= hands.upFrom ? replay::PushForward : 0;
        if (hands.leftFrom >= 0.0 && now >= hands.leftFrom && now < hands.leftFrom + 0.5) bits |= replay::PushLeft;
        const bool tap = hands.tapAt >= 0.0 && now >= hands.tapAt && now - dt < hands.tapAt;
        inputs.pass(held(bits), tap ? replay::PushRight : 0, false);
        const int due = timer.due(dt);
        for (int i = 0; i < due; ++i, ++step) {
            sim::StepInput input = inputs.next();
            if (script) input.controls = held(script(step));
            const sim::StepEvents events = world.step(input);
            EXPECT_FALSE(events.fell) << "the run stays on the floor";
            if (world.clock.running() || events.finished) played.poses.push_back(world.pose(sim::Player));
            if (events.finished) {
                played.goalStep = world.clock.steps();
                played.run = world.recorder.take(world.clock.seconds(), "2026-12-18 12:00:00");
                return played;
            }
        }
    }
    return played;
}

double settledSeconds(const sim::Simulation& world) { return world.settled().steps * static_cast<double>(Pass60); }

const std::vector<float>& jittered() {
    static const std::vector<float> passes = [] {
        std::mt19937 random(7);
        std::vector<float> made;
        for (int i = 0; i < 97; ++i) made.push_back(std::uniform_real_distribution<float>(0.003f, 0.07f)(random));
        return made;
    }();
    return passes;
}

// The same input for every step, driven in passes of 7 ms, a step's length,
// 50 ms and a jittered mix: the same poses at every step, the same goal.
TEST(FairRun, TheSameStepsInputsGiveTheSameRunAtAnyFrameRate) {
    const StepScript script = [](long step) -> std::uint16_t {
        // Up from a second after the start settled, Left for half a second
        // on the way, Page Up for a moment (a vertical push: no record).
        std::uint16_t bits = step >= 260 ? replay::PushForward : 0;
        if (step >= 500 && step < 530) bits |= replay::PushLeft;
        if (step >= 700 && step < 703) bits |= replay::PushDown;
        return bits;
    };
    std::vector<Played> runs;
    for (const std::vector<float>& passes :
         {std::vector<float>{0.007f}, std::vector<float>{Pass60}, std::vector<float>{0.05f}, jittered()}) {
        auto world = newWorld();
        ASSERT_LT(world->settled().steps, 260) << "the script pushes once the start has settled";
        runs.push_back(play(*world, passes, Hands{}, script));
        ASSERT_GT(runs.back().goalStep, 0) << passes.size() << " passes, the first " << passes[0];
        EXPECT_EQ(runs.back().goalStep, runs.front().goalStep) << passes[0];
        EXPECT_TRUE(samePoses(runs.back().poses, runs.front().poses)) << passes[0];
        EXPECT_FALSE(world->clock.isRecord()) << "the push down marked it";
    }
}

// Up held from rest, pushed off whenever the player likes, in passes of any
// length: the same run each time, to the step.
TEST(FairRun, UpHeldFromRestGivesTheSameRunWheneverItStarts) {
    const struct {
        std::vector<float> passes;
        double pushAfter;  // seconds after the start settled
    } tries[] = {{{0.007f}, 0.1}, {{Pass60}, 2.0}, {{0.05f}, 0.7}, {jittered(), 5.3}};
    std::vector<Played> runs;
    for (const auto& t : tries) {
        auto world = newWorld();
        Hands hands;
        hands.upFrom = settledSeconds(*world) + t.pushAfter;
        runs.push_back(play(*world, t.passes, hands));
        ASSERT_GT(runs.back().goalStep, 0);
        EXPECT_EQ(runs.back().goalStep, runs.front().goalStep) << t.pushAfter;
        EXPECT_TRUE(samePoses(runs.back().poses, runs.front().poses)) << t.pushAfter;
        EXPECT_EQ(runs.back().run.seconds, runs.front().run.seconds);
    }
}

// A push before the start has settled waits for it: held from the moment
// the player is placed, the run still starts from the settled start.
TEST(FairRun, APushWhileTheStartSettlesWaitsForIt) {
    auto early = newWorld();
    Hands now;
    now.upFrom = 0.0;
    const Played fromPlacing = play(*early, {Pass60}, now);
    auto late = newWorld();
    Hands later;
    later.upFrom = settledSeconds(*late) + 4.0;
    const Played fromRest = play(*late, {Pass60}, later);
    ASSERT_GT(fromPlacing.goalStep, 0);
    EXPECT_EQ(fromPlacing.goalStep, fromRest.goalStep);
    EXPECT_TRUE(samePoses(fromPlacing.poses, fromRest.poses));
}

// A tap of an arrow shorter than a step, in a pass that runs no step,
// still pushes, in exactly one step; a held arrow pushes in every step.
TEST(FairRun, ATapBetweenTwoStepsPushesInOneStep) {
    sim::StepInputs inputs;
    inputs.pass(held(0), replay::PushRight, false);  // a pass of 5 ms: no step
    inputs.pass(held(replay::PushForward), 0, true);
    const sim::StepInput first = inputs.next();
    EXPECT_EQ(first.controls.held, replay::PushForward | replay::PushRight);
    EXPECT_EQ(first.controls.share[1], replay::FullShare);
    EXPECT_TRUE(first.restart) << "R waits for a step too";
    const sim::StepInput second = inputs.next();
    EXPECT_EQ(second.controls.held, replay::PushForward) << "the tap acted once";
    EXPECT_FALSE(second.restart);
    inputs.drop();
    EXPECT_EQ(inputs.next().controls.held, 0) << "a pause drops what waited";

    sim::StepTimer timer;
    EXPECT_EQ(timer.due(0.005f), 0);
    EXPECT_EQ(timer.due(0.005f), 0);
    EXPECT_EQ(timer.due(0.007f), 1) << "17 ms hold a step";
    EXPECT_EQ(timer.due(1.0f), sim::MaxStepsPerFrame) << "a stall is capped";
    EXPECT_EQ(timer.due(Pass60), 1) << "and what it held beyond the cap is dropped";
    for (int i = 0; i < 120; ++i) EXPECT_EQ(timer.due(Pass60), 1) << i;
}

// R, then the same keys: the same run as after the R before it, though the
// first run knocked the ball and the cube about and the wait differed.
TEST(FairRun, ARunAfterRIsTheRunBeforeItAgain) {
    auto world = newWorld();
    Hands hands;
    hands.upFrom = settledSeconds(*world) + 0.5;
    hands.leftFrom = hands.upFrom + 1.0;
    hands.tapAt = hands.upFrom + 2.0;
    const Played first = play(*world, {Pass60}, hands);
    ASSERT_GT(first.goalStep, 0);

    for (double wait : {0.3, 2.9}) {
        SCOPED_TRACE(wait);
        sim::StepInput restart;
        restart.restart = true;
        ASSERT_TRUE(world->step(restart).placed);
        // The keys again, from R: the same once the start has settled.
        Hands again = hands;
        const double shift = wait - 0.5;
        again.upFrom += shift;
        again.leftFrom += shift;
        again.tapAt += shift;
        const Played run = play(*world, {Pass60}, again);
        ASSERT_GT(run.goalStep, 0);
        EXPECT_EQ(run.goalStep, first.goalStep);
        EXPECT_TRUE(samePoses(run.poses, first.poses)) << "a pose differs";
        EXPECT_EQ(run.run.inputs, first.run.inputs);
    }
}

// A kept run, written and read back, drives again to its own time; with its
// time line changed, one pose moved or one input flipped it does not, and a
// run without its inputs (version 1) cannot.
TEST(FairRun, AKeptRunProvesItsTimeAndADoctoredOneDoesNot) {
    auto world = newWorld();
    Hands hands;
    hands.upFrom = settledSeconds(*world) + 1.0;
    hands.leftFrom = hands.upFrom + 2.0;
    const Played played = play(*world, {Pass60, 0.03f}, hands);
    ASSERT_GT(played.goalStep, 0);
    const replay::ReadResult kept = replay::read(replay::write(played.run));
    ASSERT_TRUE(kept.ok) << kept.reason;
    ASSERT_EQ(kept.run.inputs.size() + 1, kept.run.samples.size());
    EXPECT_NEAR(kept.run.seconds, played.goalStep / 60.0, 1e-12);

    const replaycheck::Verdict verdict = replaycheck::check(kept.run, level().start, world->settled());
    EXPECT_TRUE(verdict.verified) << verdict.reason;
    char seconds[32];
    rules::formatSeconds(kept.run.seconds, seconds, sizeof seconds);
    EXPECT_EQ(replaycheck::verdictLine("r.qreplay", kept.run, verdict),
              std::string("Replay r.qreplay verified: ") + seconds + " s");

    const struct {
        const char* name;
        void (*doctor)(replay::Run&);
        const char* reason;
    } doctored[] = {
        {"time", [](replay::Run& r) { r.seconds += 1.0 / 60.0; }, "is not its steps'"},
        {"pose", [](replay::Run& r) { r.samples[100].bodies[replay::PlayerBody].position.x += 0.001f; },
         "poses differ"},
        {"input", [](replay::Run& r) { r.inputs[50].held ^= replay::PushForward; }, "poses differ"},
        {"start", [](replay::Run& r) { r.samples[0].bodies[1].position.y += 0.01f; },
         "a start this game does not have"},
        {"version 1", [](replay::Run& r) { r.inputs.clear(); }, "version 1 keeps no inputs"},
    };
    for (const auto& d : doctored) {
        SCOPED_TRACE(d.name);
        replay::Run run = kept.run;
        d.doctor(run);
        const replay::ReadResult back = replay::read(replay::write(run));
        ASSERT_TRUE(back.ok) << back.reason;
        const replaycheck::Verdict no = replaycheck::check(back.run, level().start, world->settled());
        EXPECT_FALSE(no.verified);
        EXPECT_NE(no.reason.find(d.reason), std::string::npos) << no.reason;
        EXPECT_EQ(replaycheck::verdictLine("r.qreplay", back.run, no), "Replay r.qreplay not verified: " + no.reason);
    }
}

}  // namespace
