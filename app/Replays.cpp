#include "app/Replays.h"

#include <optional>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Globals.h"
#include "scene/CollidingObject.h"
#include "scene/Player.h"

namespace {

// Its memory is taken once, at start-up: a pass records without allocating.
replay::Recorder recorder;
std::optional<replay::Run> best;
std::optional<replay::Run> last;
std::optional<replay::Run> friendRun;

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
    if (record && (!best || seconds < best->seconds)) best = last;
}

const replay::Run* bestKeptRun() { return best ? &*best : nullptr; }
const replay::Run* lastFinishedRun() { return last ? &*last : nullptr; }
const replay::Run* ghostRun() { return friendRun ? &*friendRun : bestKeptRun(); }

void useGhostRun(replay::Run run) { friendRun = std::move(run); }

void resetReplays() {
    recorder.stop();
    best.reset();
    last.reset();
}
