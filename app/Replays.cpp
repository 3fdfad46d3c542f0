#include "app/Replays.h"

#include <iostream>
#include <optional>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Globals.h"
#include "app/Runs.h"
#include "scene/CollidingObject.h"
#include "scene/Player.h"

namespace {

// Its memory is taken once, at start-up: a pass records without allocating.
replay::Recorder recorder;
std::optional<replay::Run> best;
std::optional<replay::Run> last;
std::optional<replay::Run> friendRun;

// The ghost: on unless G switched it off, for the whole game.
bool ghostOn = true;
glm::mat4 ghostMatrix{1.0f};
bool ghostPlaced = false;
replay::SplitTimes ghostSplits{};
replay::SplitTracker splits;

void ghostRunChanged() {
    if (const replay::Run* run = ghostRun()) ghostSplits = replay::splitTimesOf(*run);
}

replay::BodyPose poseOf(const gx::scene::CollidingObject* object) {
    replay::BodyPose pose;
    if (!object || !object->getRigidBody()) return pose;
    btTransform transform;
    object->getRigidBody()->getMotionState()->getWorldTransform(transform);
    const btVector3& origin = transform.getOrigin();
    const btQuaternion rotation = transform.getRotation();
    pose.position = glm::vec3(origin.x(), origin.y(), origin.z());
    pose.orientation = glm::quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
    return pose;
}

}  // namespace

void currentPoses(replay::BodyPose* poses) {
    poses[replay::PlayerBody] = poseOf(playerObject);
    poses[1] = poseOf(cubeObject);
    poses[2] = poseOf(sphereObject);
}

void recordRunStarted() {
    replay::BodyPose poses[replay::Bodies];
    currentPoses(poses);
    recorder.begin(replay::wrappedAngle(levelAngle), poses);
    splits.reset();
    splits.pass(0.0, poses[replay::PlayerBody].position.z, ghostSplits);
}

void recordRunStepped(double runSeconds) {
    if (!recorder.recording()) return;
    replay::BodyPose poses[replay::Bodies];
    currentPoses(poses);
    recorder.sample(runSeconds, levelAngle, poses);
}

void recordRunPlacedAtStart(bool fell) {
    if (!recorder.recording()) return;
    // The run in recording ends without a result; it is not kept.
    recorder.event(recorder.samples().back().time, fell ? replay::EventKind::Fall : replay::EventKind::Restart);
    recorder.stop();
}

void recordRunFinished(double seconds, const std::string& date, bool record) {
    replay::BodyPose poses[replay::Bodies];
    currentPoses(poses);
    recorder.finish(seconds, levelAngle, poses);
    if (!recorder.finished()) return;
    last = recorder.take(seconds, date);
    if (record && (!best || seconds < best->seconds)) {
        best = last;
        ghostRunChanged();
    }
}

const replay::Run* bestKeptRun() { return best ? &*best : nullptr; }
const replay::Run* lastFinishedRun() { return last ? &*last : nullptr; }
const replay::Run* ghostRun() { return friendRun ? &*friendRun : bestKeptRun(); }

void useGhostRun(replay::Run run) {
    friendRun = std::move(run);
    ghostRunChanged();
}

void resetReplays() {
    recorder.stop();
    best.reset();
    last.reset();
    splits.reset();
    ghostPlaced = false;
    ghostRunChanged();
}

const glm::mat4* ghostModel() { return ghostPlaced ? &ghostMatrix : nullptr; }

bool ghostWanted() { return ghostOn; }

void toggleGhost() {
    ghostOn = !ghostOn;
    if (!ghostOn) ghostPlaced = false;
    std::cout << (ghostOn ? (ghostRun() ? "Ghost shown" : "Ghost shown once a run is kept") : "Ghost hidden")
              << std::endl;
}

void followGhost() {
    const replay::Run* run = ghostRun();
    ghostPlaced = ghostOn && run != nullptr;
    if (!ghostPlaced) return;
    // At the run's own time: standing at the start until the push, then
    // where the kept run was after as long.
    const double t = runClock.seconds();
    const replay::Sample pose = replay::poseAt(run->samples, t);
    const replay::BodyPose& body = pose.bodies[replay::PlayerBody];
    ghostMatrix = glm::translate(glm::mat4(1.0f), body.position) * glm::mat4_cast(body.orientation);
    if (runClock.running()) splits.pass(t, poseOf(playerObject).position.z, ghostSplits);
}

bool splitShown(double& difference) {
    if (!ghostOn || !ghostRun() || !splits.any() || runClock.state() == rules::RunClock::Phase::Waiting) return false;
    difference = splits.difference();
    return true;
}
