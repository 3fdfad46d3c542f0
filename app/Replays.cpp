#include "app/Replays.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "app/Comforts.h"
#include "app/Controls.h"
#include "app/ReplayCheck.h"
#include "app/Globals.h"
#include "app/Simulation.h"
#include "core/FileGate.h"
#include "core/Records.h"
#include "core/ReplayFiles.h"
#include "core/Rules.h"
#include "scene/CollidingObject.h"
#include "scene/Player.h"

namespace {

std::optional<replay::Run> best;
std::optional<replay::Run> last;
std::optional<replay::Run> friendRun;
std::unique_ptr<replayfiles::ReplayFolder> replayFolder;
// A win's save runs beside the game (app/Runs.cpp): the folder's lines wait
// here for the game's thread, and so does the best run the save leaves.
std::ostringstream folderLines;
std::ostream* folderLog = nullptr;
std::optional<replay::Run> keptBest;
// Taken by the save while it works on the folder and reads the last run,
// and by whatever else replaces or drops them.
std::mutex folderMutex;

// The ghost: on unless G switched it off, for the whole game.
bool ghostOn = true;
glm::mat4 ghostMatrix{1.0f};
bool ghostPlaced = false;
replay::SplitTimes ghostSplits{};
replay::SplitTracker splits;

// Watching: the run and the cursor, and what the loose bodies and the
// level were when it began, given back at its end.
replay::Playback playback;
const replay::Run* watched = nullptr;
std::optional<replay::Run> fileReplay;
struct SavedBody {
    btTransform transform;
    btVector3 linear, angular;
};
SavedBody savedLoose[2];
double savedAngle = 0.0;
// Where the watched player was shown in the pass before: the pass that
// first shows it beyond the goal line says when, as a won run says its time.
float watchedZ = 0.0f;

// Each run the game shows from elsewhere is driven again beside the game
// to see whether it proves its time: the ghost's file, the watched file
// and the best kept run. The check works on a copy of its own.
enum CheckSlot { GhostFile, WatchFile, BestKept, CheckSlots };
struct RunCheck {
    std::string path;                    // the console names it; empty: told nowhere
    const replay::Run* shown = nullptr;  // the run whose label this is
    replay::Run run;
    std::thread beside;
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    replaycheck::Verdict verdict;
    bool told = true;

    void finish() {
        if (!beside.joinable()) return;
        stop.store(true);
        beside.join();
    }
    ~RunCheck() { finish(); }
};
std::array<RunCheck, CheckSlots> checks;

void startCheck(CheckSlot slot, const replay::Run* shown, const std::string& path) {
    RunCheck& check = checks[slot];
    check.finish();
    check.shown = shown;
    check.path = path;
    check.told = path.empty();
    // One line a file: the kept best given again with --replay says it once.
    for (RunCheck& other : checks)
        if (&other != &check && !path.empty() && other.path == path) other.told = true;
    check.verdict = replaycheck::Verdict();
    if (!shown || !simulation) return;
    check.run = *shown;
    check.done.store(false);
    check.stop.store(false);
    const sim::LevelStart level = simulation->levelStart();
    const sim::SettledStart settled = simulation->settled();
    try {
        check.beside = std::thread([&check, level, settled] {
            check.verdict = replaycheck::check(check.run, level, settled, &check.stop);
            check.done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: checked here, before the game goes on.
        check.verdict = replaycheck::check(check.run, level, settled);
        check.done.store(true);
    }
}

gx::scene::CollidingObject* looseBody(int i) { return i == 0 ? cubeObject : sphereObject; }

void placeBody(gx::scene::CollidingObject* object, const replay::BodyPose& pose) {
    if (!object || !object->getRigidBody()) return;
    btRigidBody* body = object->getRigidBody();
    const btTransform transform(
        btQuaternion(pose.orientation.x, pose.orientation.y, pose.orientation.z, pose.orientation.w),
        btVector3(pose.position.x, pose.position.y, pose.position.z));
    body->getMotionState()->setWorldTransform(transform);
    body->setWorldTransform(transform);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    object->update(0.0f);
}

void turnLevelTo(double angle) {
    simulation->turnLevelTo(angle);
    if (levelObject) levelObject->update(0.0f);
}

void showWatchedPose() {
    const replay::Sample pose = playback.pose();
    placeBody(playerObject, pose.bodies[replay::PlayerBody]);
    watchedZ = pose.bodies[replay::PlayerBody].position.z;
    placeBody(cubeObject, pose.bodies[1]);
    placeBody(sphereObject, pose.bodies[2]);
    turnLevelTo(pose.levelAngle);
}

void passOnFolderLines() {
    if (!folderLog || folderLines.tellp() <= 0) return;
    *folderLog << folderLines.str() << std::flush;
    folderLines.str("");
}

void ghostRunChanged() {
    if (const replay::Run* run = ghostRun()) ghostSplits = replay::splitTimesOf(*run);
}

}  // namespace

void recordRunStarted() {
    // The step that started the run also started its recording.
    const replay::Recorder& recorder = simulation->recorder;
    splits.reset();
    if (!recorder.samples().empty())
        splits.pass(0.0, recorder.samples().front().bodies[replay::PlayerBody].position.z, ghostSplits);
}

bool recordRunFinished(double seconds, const std::string& date) {
    const replay::Recorder& recorder = simulation->recorder;
    if (!recorder.finished()) return false;
    replay::Run run = recorder.take(seconds, date);
    std::lock_guard<std::mutex> guard(folderMutex);
    last = std::move(run);
    return true;
}

std::string keepFinishedRun(bool record) {
    std::lock_guard<std::mutex> guard(folderMutex);
    if (!replayFolder || !last) return "";
    // The folder knows what another game kept meanwhile.
    replayFolder->add(*last, record);
    keptBest = replayFolder->best();
    return replayFolder->failure();
}

void takeKeptRun(bool record) {
    std::lock_guard<std::mutex> guard(folderMutex);
    if (replayFolder) {
        best = std::move(keptBest);
        keptBest.reset();
        passOnFolderLines();
        ghostRunChanged();
    } else if (record && last && (!best || last->seconds < best->seconds)) {
        best = last;
        ghostRunChanged();
    }
    // A new best: its label comes from its own check, told nowhere.
    const RunCheck& check = checks[BestKept];
    if (best && (check.shown != &*best || check.run.seconds != best->seconds || check.run.date != best->date))
        startCheck(BestKept, &*best, "");
}

void openReplays(std::ostream& log, const std::string& dataFolder) {
    std::lock_guard<std::mutex> guard(folderMutex);
    folderLog = &log;
    replayFolder = std::make_unique<replayfiles::ReplayFolder>(
        replayfiles::folderIn(dataFolder.empty() ? records::defaultFolder() : dataFolder), folderLines);
    passOnFolderLines();
    best = replayFolder->best();
    last = replayFolder->last();
    ghostRunChanged();
    if (best) startCheck(BestKept, &*best, replayFolder->path() + "/" + replayfiles::BestName);
}

void closeReplays() {
    std::lock_guard<std::mutex> guard(folderMutex);
    replayFolder.reset();
    folderLog = nullptr;
}

const replay::Run* bestKeptRun() { return best ? &*best : nullptr; }
const replay::Run* lastFinishedRun() { return last ? &*last : nullptr; }
const replay::Run* ghostRun() { return friendRun ? &*friendRun : bestKeptRun(); }

void useGhostRun(replay::Run run) {
    friendRun = std::move(run);
    ghostRunChanged();
}

void resetReplays() {
    std::lock_guard<std::mutex> guard(folderMutex);
    for (RunCheck& check : checks) {
        check.finish();
        check.shown = nullptr;
        check.told = true;
    }
    playback.stop();
    watched = nullptr;
    if (simulation) simulation->recorder.stop();
    best.reset();
    last.reset();
    splits.reset();
    ghostPlaced = false;
    ghostRunChanged();
}

const glm::mat4* ghostModel() { return ghostPlaced && !playback.active() ? &ghostMatrix : nullptr; }

bool ghostWanted() { return ghostOn; }

void toggleGhost() {
    ghostOn = !ghostOn;
    if (!ghostOn) ghostPlaced = false;
    std::cout << (ghostOn ? (ghostRun() ? "Ghost shown" : "Ghost shown once a run is kept") : "Ghost hidden")
              << std::endl;
}

void followGhost(const rules::RunClock& runClock, double t) {
    const replay::Run* run = ghostRun();
    ghostPlaced = ghostOn && run != nullptr;
    if (!ghostPlaced) return;
    // At the run's own time: standing at the start until the push, then
    // where the kept run was after as long.
    const replay::Sample pose = replay::poseAt(run->samples, t);
    const replay::BodyPose& body = pose.bodies[replay::PlayerBody];
    ghostMatrix = glm::translate(glm::mat4(1.0f), body.position) * glm::mat4_cast(body.orientation);
    if (runClock.running() && splits.pass(t, playerObject->getPosition().z, ghostSplits)) {
        // The readout's news on the console too, once a split.
        const double difference = splits.difference();
        char line[64];
        std::snprintf(line, sizeof line, "Split %+.2f s (%s the ghost)", difference,
                      difference < 0.0 ? "ahead of" : "behind");
        std::cout << line << std::endl;
    }
}

bool splitShown(const rules::RunClock& runClock, double& difference) {
    if (!ghostOn || !ghostRun() || !splits.any() || runClock.state() == rules::RunClock::Phase::Waiting) return false;
    difference = splits.difference();
    return true;
}

bool watchingReplay() { return playback.active(); }
const replay::Playback& watchedReplay() { return playback; }
const replay::Run* watchedRun() { return playback.active() ? watched : nullptr; }

void useReplayRun(replay::Run run) { fileReplay = std::move(run); }

bool startWatching(const replay::Run* run) {
    if (!run) {
        std::cout << "Replay: no kept run to watch yet" << std::endl;
        return false;
    }
    // The run on is dropped: V puts the player back at the start after.
    simulation->recorder.stop();
    for (int i = 0; i < 2; ++i) {
        const gx::scene::CollidingObject* object = looseBody(i);
        if (!object || !object->getRigidBody()) continue;
        const btRigidBody* body = object->getRigidBody();
        savedLoose[i] = {body->getWorldTransform(), body->getLinearVelocity(), body->getAngularVelocity()};
    }
    savedAngle = simulation->levelAngle();
    // P pauses the replay from here on: a pause of the world from before
    // would hold it with no key left to end it.
    comforts.paused = false;
    watched = run;
    playback.start(run);
    ghostPlaced = false;
    char seconds[32];
    rules::formatSeconds(run->seconds, seconds, sizeof seconds);
    std::cout << "Replay of the run of " << run->date << ": " << seconds << " s" << std::endl;
    showWatchedPose();
    return true;
}

void endWatching() {
    if (!playback.active()) return;
    playback.stop();
    watched = nullptr;
    for (int i = 0; i < 2; ++i) {
        gx::scene::CollidingObject* object = looseBody(i);
        if (!object || !object->getRigidBody()) continue;
        btRigidBody* body = object->getRigidBody();
        body->getMotionState()->setWorldTransform(savedLoose[i].transform);
        body->setWorldTransform(savedLoose[i].transform);
        body->setLinearVelocity(savedLoose[i].linear);
        body->setAngularVelocity(savedLoose[i].angular);
        object->update(0.0f);
    }
    turnLevelTo(savedAngle);
    std::cout << "Replay ended" << std::endl;
}

void steerReplay(WantedActions& wanted) {
    if (wanted.flipWatch) {
        if (playback.active()) {
            endWatching();
            // Back at the start through the restart the controls carry out
            // (app/Actions.cpp), as R does.
            wanted.restart = true;
        } else {
            startWatching(bestKeptRun() ? bestKeptRun() : (fileReplay ? &*fileReplay : ghostRun()));
        }
    }
    if (!playback.active()) return;
    if (wanted.flipPause) {
        playback.togglePause();
        std::cout << (playback.isPaused() ? "Replay paused" : "Replay going on") << std::endl;
    }
    if (wanted.seekBack) playback.seek(-replay::Playback::SeekSeconds);
    if (wanted.seekForward) playback.seek(replay::Playback::SeekSeconds);
    if (wanted.faster) playback.faster();
    if (wanted.slower) playback.slower();
    if (wanted.faster || wanted.slower) std::cout << "Replay speed " << playback.speed() << "x" << std::endl;
    // The replay moves the bodies: the player's keys do not.
    wanted.flipPause = false;
    wanted.held = replay::Input();
    wanted.tapped = 0;
    wanted.moved = false;
    wanted.restart = false;
}

void watchStep(float dt) {
    playback.advance(dt);
    const float before = watchedZ;
    showWatchedPose();
    if (before <= rules::GoalLine && watchedZ > rules::GoalLine) {
        char line[96];
        std::snprintf(line, sizeof line, "Replay at the goal line: %.3f s (the run's time %.3f s)", playback.time(),
                      watched ? watched->seconds : 0.0);
        std::cout << line << std::endl;
    }
}

bool useRunFile(const std::string& path, RunFileUse use, std::ostream& log) {
    const GatedFile file = readGatedFile(path, FileKind::Replay);
    if (!file.ok) {
        log << replay::refusedLine(path, file.missing ? "no such file" : file.reason) << std::endl;
        return false;
    }
    replay::ReadResult result = replay::read(file.bytes);
    if (!result.ok) {
        log << replay::refusedLine(path, result.reason) << std::endl;
        return false;
    }
    if (use == RunFileUse::Ghost) {
        useGhostRun(std::move(result.run));
        startCheck(GhostFile, &*friendRun, path);
    } else {
        useReplayRun(std::move(result.run));
        startCheck(WatchFile, &*fileReplay, path);
        startWatching(&*fileReplay);
    }
    return true;
}

void settleRunChecks(std::ostream& log) {
    for (RunCheck& check : checks) {
        if (!check.beside.joinable() || !check.done.load(std::memory_order_acquire)) continue;
        check.beside.join();
        if (!check.told) log << replaycheck::verdictLine(check.path, check.run, check.verdict) << std::endl;
        check.told = true;
    }
}

const char* checkWord(const replay::Run* run) {
    if (!run) return nullptr;
    for (const RunCheck& check : checks) {
        if (check.shown != run) continue;
        if (check.beside.joinable()) return "checking";
        return check.verdict.verified ? "verified" : "not verified";
    }
    return nullptr;
}
