#include "app/Simulation.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <btBulletDynamicsCommon.h>

namespace sim {

namespace {

constexpr double LevelTurnRadiansPerStep = 0.3 * rules::FixedStep;
constexpr float PushStrength = 10.0f;

// The start has settled once the player and the cube have been this slow
// (units or radians a second) for this many steps in a row. The sphere
// never rests on the track's curve; it is put at rest with the others.
constexpr float RestSpeed = 0.05f;
constexpr int RestSteps = 30;

btVector3 toBullet(const rules::Vector& v) { return btVector3(v.x, v.y, v.z); }

btTransform at(const btVector3& position) { return btTransform(btQuaternion::getIdentity(), position); }

bool resting(const btRigidBody* body) {
    return body->getLinearVelocity().length() < RestSpeed && body->getAngularVelocity().length() < RestSpeed;
}

replay::BodyPose poseOf(const btTransform& transform) {
    const btVector3& origin = transform.getOrigin();
    const btQuaternion rotation = transform.getRotation();
    replay::BodyPose pose;
    pose.position = glm::vec3(origin.x(), origin.y(), origin.z());
    pose.orientation = glm::quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
    return pose;
}

}  // namespace

btVector3 pushForce(int push) {
    // The arrows push with a force the world applies for the whole step;
    // the vertical pushes are a step's share of one.
    switch (push) {
        case 0: return btVector3(0.0f, 0.0f, PushStrength);
        case 1: return btVector3(-PushStrength, 0.0f, 0.0f);
        case 2: return btVector3(PushStrength, 0.0f, 0.0f);
        case 3: return btVector3(0.0f, 0.0f, -PushStrength);
        case 4: return btVector3(0.0f, -PushStrength * rules::FixedStep, 0.0f);
        case 5: return btVector3(0.0f, PushStrength * rules::FixedStep, 0.0f);
        default: return btVector3(0.0f, 0.0f, 0.0f);
    }
}

Simulation::Simulation() : configuration(std::make_unique<btDefaultCollisionConfiguration>()) { makeWorld(); }

Simulation::~Simulation() {
    for (int i = 0; i < BodyCount; ++i) {
        if (!bodies[i]) continue;
        dynamicsWorld->removeRigidBody(bodies[i]);
        delete bodies[i];
        delete motions[i];
    }
    dynamicsWorld.reset();
}

void Simulation::makeWorld() {
    // A fresh world is the whole of Bullet's memory of the past: its
    // broadphase's tree and pairs, the contact manifolds and the solver's
    // warm start. A run started in one behaves the same every time.
    if (dynamicsWorld)
        for (btRigidBody* body : bodies)
            if (body) dynamicsWorld->removeRigidBody(body);
    dynamicsWorld.reset();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    dynamicsWorld = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                              configuration.get());
    // Every placement and every run's start is under the normal gravity.
    dynamicsWorld->setGravity(toBullet(rules::NormalGravity));
    // The motion states then hold the stepped pose itself, not Bullet's
    // guess between two steps: the picture does its own in-between.
    dynamicsWorld->setLatencyMotionStateInterpolation(false);
    applyListeners();
}

void Simulation::applyListeners() {
    if (!dynamicsWorld) return;
    dynamicsWorld->setInternalTickCallback(tickCallback, nullptr, false);
    dynamicsWorld->setDebugDrawer(debugDrawer);
}

void Simulation::makeBodies(const btTransform* poses) {
    for (int i = 0; i < BodyCount; ++i) {
        const BodyStart& start = level[i];
        if (!start.shape) continue;
        btTransform pose = poses ? poses[i] : at(start.position);
        if (i == Level) pose.setRotation(btQuaternion(btVector3(0.0f, 0.0f, 1.0f), static_cast<float>(angle)));
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        if (start.mass > 0.0f) start.shape->calculateLocalInertia(start.mass, inertia);
        if (!motions[i]) motions[i] = new btDefaultMotionState(pose);
        *motions[i] = btDefaultMotionState(pose);
        const btRigidBody::btRigidBodyConstructionInfo info(start.mass, motions[i], start.shape, inertia);
        // Built anew in its own memory: nothing of the last run's body is
        // left, and the scene object that draws it keeps its pointer.
        if (bodies[i]) {
            bodies[i]->~btRigidBody();
            new (bodies[i]) btRigidBody(info);
        } else {
            bodies[i] = new btRigidBody(info);
        }
        dynamicsWorld->addRigidBody(bodies[i]);
        // Sleeping bodies ignore forces, and the player is pushed by forces
        // only.
        bodies[i]->setActivationState(DISABLE_DEACTIVATION);
    }
    keepPoses();
}

void Simulation::start(const LevelStart& levelStart) {
    level = levelStart;
    angle = 0.0;
    gameWon = false;
    place();
}

void Simulation::place() {
    makeWorld();
    makeBodies(nullptr);
    if (recorder.recording()) recorder.stop();
    clock.placedAtStart(angle != 0.0);
    placedAt = stepCount;
}

void Simulation::placeSettled() {
    place();
    placedAt = stepCount - settledStart.steps;
}

void Simulation::findSettledStart() {
    const double keptAngle = angle;
    angle = 0.0;
    place();
    int restingFor = 0;
    int step = 0;
    for (; step < MaxSettleSteps && restingFor < RestSteps; ++step) {
        dynamicsWorld->stepSimulation(rules::FixedStep, 1, rules::FixedStep);
        const bool still = (!bodies[Player] || resting(bodies[Player])) && (!bodies[Cube] || resting(bodies[Cube]));
        restingFor = still ? restingFor + 1 : 0;
    }
    settledStart.found = restingFor >= RestSteps;
    settledStart.steps = step;
    for (int i = 0; i < BodyCount; ++i) settledStart.poses[i] = bodies[i] ? bodies[i]->getWorldTransform() : at({});
    angle = keptAngle;
    place();
}

const btTransform& Simulation::pose(Body which) const { return bodies[which]->getWorldTransform(); }

void Simulation::keepPoses() {
    for (int i = 0; i < BodyCount; ++i)
        if (bodies[i]) previous[i] = bodies[i]->getWorldTransform();
}

void Simulation::replayPoses(replay::BodyPose* poses) const {
    const Body order[replay::Bodies] = {Player, Cube, Sphere};
    for (int i = 0; i < replay::Bodies; ++i)
        poses[i] = bodies[order[i]] ? poseOf(bodies[order[i]]->getWorldTransform()) : replay::BodyPose();
}

void Simulation::turnLevelTo(double radians) {
    angle = radians;
    btRigidBody* body = bodies[Level];
    if (!body) return;
    btTransform transform = body->getWorldTransform();
    transform.setRotation(btQuaternion(btVector3(0.0f, 0.0f, 1.0f), static_cast<float>(angle)));
    body->getMotionState()->setWorldTransform(transform);
    body->setWorldTransform(transform);
}

void Simulation::setWon(bool won) {
    gameWon = won;
    dynamicsWorld->setGravity(toBullet(won ? rules::LiftingGravity : rules::NormalGravity));
}

btVector3 pushOf(const replay::Input& controls) {
    btVector3 force(0.0f, 0.0f, 0.0f);
    for (int push = 0; push < replay::Pushes; ++push)
        if (controls.held & (1u << push))
            force += pushForce(push) * (static_cast<float>(controls.share[push]) / replay::FullShare);
    return force;
}

void Simulation::applyPushes(const replay::Input& controls) {
    const btVector3 force = pushOf(controls);
    if (bodies[Player] && !force.isZero()) bodies[Player]->applyCentralForce(force);
}

StepEvents Simulation::step(const StepInput& input) {
    StepEvents events;
    ++stepCount;
    keepPoses();
    clock.newPass();
    if (input.restart) {
        place();
        events.placed = true;
    }

    // The pushes and the turn this step asks for.
    const replay::Input& controls = input.controls;
    const std::uint16_t pushBits = controls.held & ((1u << replay::Pushes) - 1u);
    const bool bends = (controls.held & (replay::PushDown | replay::PushUp | replay::TurnIn | replay::TurnOut)) != 0;
    if (controls.held & replay::TurnIn) turnLevelTo(angle + LevelTurnRadiansPerStep);
    if (controls.held & replay::TurnOut) turnLevelTo(angle - LevelTurnRadiansPerStep);
    if (bends) clock.bent();
    bool pushes = pushBits != 0;
    if (pushes && clock.state() == rules::RunClock::Phase::Waiting) {
        // A run starts from the settled start, whatever the wait before
        // it: a push is taken once the start has settled (the player has
        // landed), and puts that start in place. The bodies barely move
        // when it comes.
        if (startSettled() && settledStart.found) {
            makeWorld();
            makeBodies(settledStart.poses);
            clock.pushed();
        }
        if (clock.running()) {
            replay::BodyPose poses[replay::Bodies];
            replayPoses(poses);
            recorder.begin(replay::wrappedAngle(angle), poses);
            events.started = true;
        } else {
            pushes = false;
        }
    }
    if (pushes) {
        applyPushes(controls);
        events.pushed = true;
    }

    dynamicsWorld->stepSimulation(rules::FixedStep, 1, rules::FixedStep);
    clock.step();
    if (clock.running()) {
        replay::BodyPose poses[replay::Bodies];
        replayPoses(poses);
        recorder.step(controls, clock.seconds(), angle, poses);
    }

    // The rules on the stepped pose.
    const btVector3 at = bodies[Player] ? bodies[Player]->getWorldTransform().getOrigin() : btVector3(0, 0, 0);
    events.judgement = rules::judge(at.y(), at.z());
    switch (events.judgement) {
        case rules::Judgement::Lost:
            place();
            events.placed = events.fell = true;
            return events;
        case rules::Judgement::Won:
            events.beyondGoal = true;
            if (clock.finish()) {
                replay::BodyPose poses[replay::Bodies];
                replayPoses(poses);
                recorder.finish(clock.seconds(), angle, poses);
                events.finished = true;
            }
            setWon(true);
            break;
        case rules::Judgement::Playing: break;
    }
    if (gameWon && rules::liftedToRestart(at.y())) {
        place();
        events.placed = true;
    }
    return events;
}

int StepTimer::due(float frameTime) {
    if (frameTime > 0.0f) unstepped += static_cast<double>(frameTime);
    // A pass of exactly a step, measured by a clock that rounds, must not
    // come out a hair short of it.
    constexpr double step = static_cast<double>(rules::FixedStep);
    const int steps = static_cast<int>((unstepped + 1e-7) / step);
    if (steps > MaxStepsPerFrame) {
        unstepped = 0.0;
        return MaxStepsPerFrame;
    }
    unstepped = std::max(0.0, unstepped - steps * step);
    return steps;
}

float StepTimer::fraction() const {
    return static_cast<float>(std::min(1.0, unstepped / static_cast<double>(rules::FixedStep)));
}

void StepInputs::pass(const replay::Input& nowHeld, std::uint16_t nowTapped, bool nowRestart) {
    held = nowHeld;
    tapped |= nowTapped;
    restart = restart || nowRestart;
}

StepInput StepInputs::next() {
    StepInput input;
    input.controls = held;
    // A tap pushes all the way, for one step.
    for (int push = 0; push < replay::Pushes; ++push) {
        const auto bit = static_cast<std::uint16_t>(1u << push);
        if ((tapped & bit) && !(held.held & bit)) {
            input.controls.held |= bit;
            input.controls.share[push] = replay::FullShare;
        }
    }
    input.restart = restart;
    tapped = 0;
    restart = false;
    return input;
}

void StepInputs::drop() {
    held = replay::Input();
    tapped = 0;
    restart = false;
}

}  // namespace sim
