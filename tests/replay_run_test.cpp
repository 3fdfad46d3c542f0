// A run recorded as the game records it, without a window: a box pushed
// along a long floor by Bullet in passes of uneven length, judged by the
// game's rules on the pose of the pass before (as updateScene does), timed
// by the run's clock, recorded after each step. Its replay, written to a
// file and read back, then watched at another frame rate, must cross the
// goal line at the recorded time, within one pass.
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "core/Replay.h"
#include "core/Rules.h"
#include "core/RunClock.h"

namespace {

struct BoxWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btStaticPlaneShape floorShape{btVector3(0, 1, 0), 0};
    btBoxShape boxShape{btVector3(1, 1, 1)};
    btSphereShape ballShape{1.0f};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BoxWorld() {
        world.setGravity(btVector3(rules::NormalGravity.x, rules::NormalGravity.y, rules::NormalGravity.z));
        add(&floorShape, btVector3(0, 0, 0), 0.0f);
        player = add(&boxShape, btVector3(rules::StartPosition.x, 1.0f, rules::StartPosition.z), 1.0f);
        cube = add(&boxShape, btVector3(0.0f, 1.0f, 30.0f), 0.8f);  // in the player's way
        ball = add(&ballShape, btVector3(-5.0f, 1.0f, 20.0f), 0.1f);
    }
    ~BoxWorld() {
        for (auto& body : bodies) world.removeRigidBody(body.get());
    }
    btRigidBody* add(btCollisionShape* shape, const btVector3& at, float mass) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, states.back().get(), shape, inertia)));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }
    // As the game takes them: the motion state's (interpolated) pose.
    static replay::BodyPose poseOf(const btRigidBody* body) {
        btTransform t;
        body->getMotionState()->getWorldTransform(t);
        const btQuaternion q = t.getRotation();
        return {glm::vec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()),
                glm::quat(q.w(), q.x(), q.y(), q.z())};
    }
    void poses(replay::BodyPose* out) const {
        out[0] = poseOf(player);
        out[1] = poseOf(cube);
        out[2] = poseOf(ball);
    }

    btRigidBody* player = nullptr;
    btRigidBody* cube = nullptr;
    btRigidBody* ball = nullptr;
};

TEST(RecordedRun, ItsReplayCrossesTheGoalLineAtTheRecordedTime) {
    BoxWorld box;
    rules::RunClock clock;
    replay::Recorder recorder;
    clock.placedAtStart(false);

    // Passes of uneven length, as a loaded machine gives them (about 50 a
    // second on average: fewer than the world's steps).
    const float passes[] = {1.0f / 60.0f, 1.0f / 45.0f, 1.0f / 30.0f, 1.0f / 75.0f};
    glm::vec3 cached = BoxWorld::poseOf(box.player).position;
    replay::BodyPose poses[replay::Bodies];
    double lastPass = 0.0;
    for (int pass = 0; pass < 100000 && !clock.finished(); ++pass) {
        const float dt = passes[pass % 4];
        clock.newPass();
        // The controls: the push starts the run.
        if (clock.state() == rules::RunClock::Phase::Waiting) {
            clock.pushed();
            box.poses(poses);
            recorder.begin(0.0f, poses);
        }
        box.player->applyCentralForce(btVector3(0.0f, 0.0f, 12.0f));
        // The rules judge the pose of the pass before.
        if (rules::judge(cached.y, cached.z) == rules::Judgement::Won && clock.finish()) {
            box.poses(poses);
            recorder.finish(clock.seconds(), 0.0, poses);
            break;
        }
        ASSERT_NE(rules::judge(cached.y, cached.z), rules::Judgement::Lost);
        box.world.stepSimulation(dt, rules::MaxSubSteps, rules::FixedStep);
        cached = BoxWorld::poseOf(box.player).position;
        clock.advance(dt);
        lastPass = dt;
        box.poses(poses);
        recorder.sample(clock.seconds(), 0.0, poses);
    }
    ASSERT_TRUE(clock.finished());
    ASSERT_TRUE(recorder.finished());
    const double recorded = clock.seconds();
    // The push was met by the cube in the way: the loose bodies moved too.
    EXPECT_GT(recorder.samples().back().bodies[1].position.z, 31.0f);

    const replay::ReadResult back = replay::read(replay::write(recorder.take(recorded, "2026-12-17 12:00:00")));
    ASSERT_TRUE(back.ok) << back.reason;
    const replay::Run& run = back.run;
    EXPECT_EQ(run.samples.back().bodies[0].position.z, cached.z);
    EXPECT_NEAR(run.samples.back().time, recorded, 1e-6);

    // Watched at 144 frames a second: the goal line is crossed within the
    // last recorded pass before the run's time, and by the run's time.
    replay::Playback playback;
    playback.start(&run);
    const double frame = 1.0 / 144.0;
    double crossedAt = -1.0;
    while (!playback.atEnd()) {
        playback.advance(frame);
        const replay::Sample pose = playback.pose();
        if (rules::judge(pose.bodies[0].position.y, pose.bodies[0].position.z) == rules::Judgement::Won) {
            crossedAt = playback.time();
            break;
        }
    }
    ASSERT_GE(crossedAt, 0.0) << "the replay never crossed the goal line";
    EXPECT_LE(crossedAt, recorded + frame);
    EXPECT_GT(crossedAt, recorded - lastPass - frame);
    // And the ghost of this run reaches each split before the goal.
    const replay::SplitTimes splits = replay::splitTimesOf(run);
    for (int i = 0; i < replay::Splits; ++i) {
        EXPECT_GT(splits.at[i], 0.0) << i;
        EXPECT_LE(splits.at[i], recorded + 1e-6) << i;
    }
}

}  // namespace
