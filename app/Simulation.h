#pragma once
// The world as the rules see it, and its one step. Everything a run depends
// on lives here and changes only in a step of 1/60 s: the physics world and
// the level's bodies, the level's turn, whether the game is won, the run's
// clock and its recording. A step takes the game's state and that step's
// input and says what happened; it knows no window and no GL, so the frame
// loop, the replay check and the tests all drive the same function, and the
// same inputs give the same run whatever the frame rate.
#include <array>
#include <memory>

#include <LinearMath/btTransform.h>

#include "core/Replay.h"
#include "core/Rules.h"
#include "core/RunClock.h"

class btBroadphaseInterface;
class btCollisionShape;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
class btSequentialImpulseConstraintSolver;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btDefaultMotionState;
class btIDebugDraw;
class btDynamicsWorld;

namespace sim {

// The level's bodies, in the order they enter the world (the order the
// physics resolves their contacts in).
enum Body { Level, Cube, Player, Sphere, BodyCount };

// Where a body starts and what it is made of. The shapes are shared, never
// changed: the game's world and a replay's check use the same ones.
struct BodyStart {
    btCollisionShape* shape = nullptr;
    btVector3 position{0.0f, 0.0f, 0.0f};
    float mass = 0.0f;
};
using LevelStart = std::array<BodyStart, BodyCount>;

// The steps a placed start takes to settle are found once, at most this
// many (ten seconds).
constexpr int MaxSettleSteps = 600;
// A frame runs at most this many steps; a machine slower than that plays
// slower rather than falling ever further behind.
constexpr int MaxStepsPerFrame = 8;

// One step's input: the controls that push and turn (core/Replay.h's bits
// and shares, as a replay keeps them), and R.
struct StepInput {
    replay::Input controls;
    bool restart = false;  // back to the start, as after a fall but no loss
};

// What one step did.
struct StepEvents {
    bool placed = false;      // the player was put back at the start
    bool fell = false;        // ... because it fell off the level
    bool started = false;     // the run's first push: its clock started
    bool pushed = false;      // a push acted on the player
    bool beyondGoal = false;  // the player is past the goal line
    bool finished = false;    // the run ended at the goal line in this step
    rules::Judgement judgement = rules::Judgement::Playing;
};

// The start every run begins from: the bodies at rest where the level's
// start leaves them, found by stepping a fresh world once.
struct SettledStart {
    bool found = false;
    int steps = 0;  // steps after a placement until it holds
    btTransform poses[BodyCount];
};

class Simulation {
public:
    // An empty world; the bodies come with start(). Its memory for a run's
    // recording is taken here, once.
    Simulation();
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // The level's bodies, made and put at the start (the first run is
    // placed as every later one is).
    void start(const LevelStart& level);
    // Steps a placed start until the player and the cube rest, keeps those
    // poses as the start of every run, then places the start again. Another
    // simulation of the same level can take them instead (useSettledStart).
    void findSettledStart();
    void useSettledStart(const SettledStart& settled) { settledStart = settled; }
    const SettledStart& settled() const { return settledStart; }

    // One step of 1/60 s, in order: R's placement, the pushes and the
    // level's turn, one world step, the rules on the stepped poses (fall,
    // win, the lift back), the run's clock and its recording.
    StepEvents step(const StepInput& input);

    // The player and the loose bodies back at their start in a fresh world
    // (the level keeps its turn); the run's clock waits for the next push.
    void place();
    // As place, with the start already settled: the next push starts a run
    // (a replay's check drives its run from there).
    void placeSettled();
    const LevelStart& levelStart() const { return level; }
    // Whether a push now would start a run: the start has settled.
    bool startSettled() const { return stepCount - placedAt >= settledStart.steps; }

    btDiscreteDynamicsWorld* world() const { return dynamicsWorld.get(); }
    btRigidBody* body(Body which) const { return bodies[which]; }
    // The body's pose after the last step and the one before it, for a
    // picture drawn between the two.
    const btTransform& pose(Body which) const;
    const btTransform& previousPose(Body which) const { return previous[which]; }
    // The poses of the bodies a replay keeps (player, cube, sphere).
    void replayPoses(replay::BodyPose* poses) const;

    double levelAngle() const { return angle; }
    bool won() const { return gameWon; }
    long steps() const { return stepCount; }
    rules::RunClock clock;
    replay::Recorder recorder;

    // The world's gravity and the level's turn set from outside a step
    // (tests, watching a kept run); the next step goes on from there.
    void turnLevelTo(double radians);
    void setWon(bool won);

    // Who hears the world after each of its steps and who draws its debug
    // lines: kept here, since every placement makes the world anew.
    using TickCallback = void (*)(btDynamicsWorld* world, float timeStep);
    void listen(TickCallback callback) {
        tickCallback = callback;
        applyListeners();
    }
    void drawDebugWith(btIDebugDraw* drawer) {
        debugDrawer = drawer;
        applyListeners();
    }

private:
    void makeWorld();
    // The bodies built afresh at `poses` (null: the level's start).
    void makeBodies(const btTransform* poses);
    void applyPushes(const replay::Input& controls);
    void keepPoses();
    void applyListeners();

    LevelStart level{};
    SettledStart settledStart;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamicsWorld;
    // Made once; a placement builds a fresh body in the same memory, so
    // whoever points at them (the scene objects) keeps a valid pointer.
    std::array<btRigidBody*, BodyCount> bodies{};
    std::array<btDefaultMotionState*, BodyCount> motions{};
    btTransform previous[BodyCount];
    double angle = 0.0;
    bool gameWon = false;
    long stepCount = 0;
    long placedAt = 0;
    TickCallback tickCallback = nullptr;
    btIDebugDraw* debugDrawer = nullptr;
};

// How many steps a pass's time holds. Time left over waits for the next
// pass; a pass longer than MaxStepsPerFrame steps drops the rest, so a slow
// machine plays slower instead of falling ever further behind (the run's
// clock counts steps, so its times stay fair).
class StepTimer {
public:
    int due(float frameTime);
    // How far the pass is into the next step (0 to 1): where the picture
    // stands between the last two steps.
    float fraction() const;
    void reset() { unstepped = 0.0; }

private:
    double unstepped = 0.0;  // seconds, under a step
};

// The controls from one pass to the steps it runs: what is held acts in
// every step until the next pass; a tap (pressed and let go of since the
// pass before) and R act in one step, the next one, even when a pass is
// shorter than a step and runs none.
class StepInputs {
public:
    void pass(const replay::Input& held, std::uint16_t tapped, bool restart);
    StepInput next();
    // A paused pass: nothing waits for the steps after the pause.
    void drop();

private:
    replay::Input held;
    std::uint16_t tapped = 0;
    bool restart = false;
};

// A pushing control's force on the player in one step, at its full share,
// and the force a step's input puts on the player (each push by its share).
btVector3 pushForce(int push);
btVector3 pushOf(const replay::Input& controls);

}  // namespace sim
