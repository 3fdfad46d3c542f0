#include "app/Runs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "app/Globals.h"
#include "app/Replays.h"
#include "core/Rules.h"
#include "scene/Player.h"

rules::RunClock runClock;
RunNews runNews;

namespace {
std::unique_ptr<records::RecordsFile> recordsFile;
// Without a records file (a game built by a test or a tool) the best time
// is known for this game only.
double unkeptBest = -1.0;
}  // namespace

void openRecords(std::ostream& log, const std::string& folder) {
    recordsFile = std::make_unique<records::RecordsFile>(folder.empty() ? records::defaultFolder() : folder, log);
}

const records::RecordsFile* bestTimes() { return recordsFile.get(); }

void resetRuns() {
    runClock = rules::RunClock();
    runNews = RunNews();
    unkeptBest = -1.0;
}

void closeRecords() { recordsFile.reset(); }

void noteRunControls(bool pushed, bool bent) {
    if (bent) runClock.bent();
    if (pushed && !runClock.running() && !runClock.finished()) {
        runClock.pushed();
        // The last result gives way to the new run.
        runNews.resultShown = false;
        if (runClock.running()) recordRunStarted();
    }
}

void runPlacedAtStart(bool fell) {
    // A level left turned makes the new run no record from its start.
    runClock.placedAtStart(levelAngle != 0.0);
    recordRunPlacedAtStart(fell);
    if (fell) runNews.fellShownFor = FellMessageSeconds;
}

void runCrossedGoal() {
    if (!runClock.finish()) return;
    const double seconds = runClock.seconds();
    runNews.resultShown = true;
    runNews.resultSeconds = seconds;
    runNews.resultIsRecord = runClock.isRecord();
    runNews.resultNewBest = false;

    const std::string date = records::dateNow();
    recordRunFinished(seconds, date, runClock.isRecord());

    char line[96], time[32], best[32];
    rules::formatSeconds(seconds, time, sizeof time);
    if (!runClock.isRecord()) {
        std::snprintf(line, sizeof line, "Time: %s s (not a record)", time);
    } else {
        if (recordsFile) {
            runNews.resultNewBest = recordsFile->add({seconds, date});
            runNews.bestSeconds = recordsFile->bestSeconds();
        } else {
            runNews.resultNewBest = unkeptBest < 0.0 || seconds < unkeptBest;
            if (runNews.resultNewBest) unkeptBest = seconds;
            runNews.bestSeconds = unkeptBest;
        }
        rules::formatSeconds(runNews.bestSeconds, best, sizeof best);
        if (runNews.resultNewBest)
            std::snprintf(line, sizeof line, "Time: %s s (new best)", time);
        else
            std::snprintf(line, sizeof line, "Time: %s s (best %s s)", time, best);
    }
    std::cout << line << std::endl;
}

void advanceRun(float dt, bool counts) {
    // A pass longer than the world's sub-steps can take (a stall) advances
    // the world only that far, and so does the run.
    if (counts) runClock.advance(std::min(dt, rules::MaxSubSteps * rules::FixedStep));
    if (runClock.running()) recordRunStepped(runClock.seconds());
    followGhost(runClock);
}

void returnToStart(bool fell) {
    playerObject->respawn(dynamicsWorld);
    // The new body was added under the world's gravity, the lifting one
    // after a win; this hands it the normal one.
    dynamicsWorld->setGravity(gx::scene::toBullet(rules::NormalGravity));
    // The rules of this very pass must see the player at the start, not
    // where it was (beyond the goal line it would win again).
    playerObject->update(0.0f);
    runPlacedAtStart(fell);
}

void restartRun() { returnToStart(false); }
