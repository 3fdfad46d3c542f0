#include "app/Runs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>

#include <btBulletDynamicsCommon.h>

#include "app/Globals.h"
#include "app/Replays.h"
#include "app/Simulation.h"
#include "core/Rules.h"
#include "scene/Player.h"

RunNews runNews;

rules::RunClock& runClock() {
    // Before the world is made (a test of the controls alone) no run is on.
    static rules::RunClock idle;
    return simulation ? simulation->clock : idle;
}

namespace {
std::unique_ptr<records::RecordsFile> recordsFile;
// The records' lines wait here for the game's thread: a win's save may
// write them from beside the game.
std::ostringstream recordsLines;
std::ostream* recordsLog = nullptr;
// The best times as the game's thread last saw them, for the text over the
// picture while a save runs beside it.
std::vector<records::Entry> shownBest;
// Without a records file (a game built by a test or a tool) the best time
// is known for this game only.
double unkeptBest = -1.0;

void passOnRecordsLines() {
    if (!recordsLog || recordsLines.tellp() <= 0) return;
    *recordsLog << recordsLines.str() << std::flush;
    recordsLines.str("");
}

// A win's saves: the replays and the best times, each merged with the disk
// under its lock and flushed there (about 25 ms on this machine's disk).
// Beside the game they leave the frame that crosses the goal line alone;
// the result is told (the console's "Time:" line, the text over the
// picture) only once they are on the disk, so whoever reads that line finds
// the files written and a game killed before it has lost nothing it said.
bool savesBeside = false;
struct WinSave {
    std::thread beside;  // joinable while a save is handed and not yet told
    std::atomic<bool> ended{false};
    double seconds = 0.0;
    std::string date;
    bool record = false;
    bool recorded = false;  // the recording held the whole run
    // The save's answer, read once it ended.
    bool newBest = false;
    double bestSeconds = -1.0;
    std::string notSaved;  // why a file was not written, for the screen

    ~WinSave() {
        if (beside.joinable()) beside.join();
    }
};
WinSave winSave;

// On either thread; the game's thread leaves the folders alone meanwhile.
void saveWin() {
    winSave.notSaved.clear();
    if (winSave.recorded) winSave.notSaved = keepFinishedRun(winSave.record);
    if (winSave.record && recordsFile) {
        winSave.newBest = recordsFile->add({winSave.seconds, winSave.date});
        winSave.bestSeconds = recordsFile->bestSeconds();
        // The time is what the player loses first.
        if (!recordsFile->failure().empty()) winSave.notSaved = recordsFile->failure();
    }
}

void tellWin() {
    if (winSave.recorded) takeKeptRun(winSave.record);
    passOnRecordsLines();
    runNews.resultShown = true;
    runNews.resultSeconds = winSave.seconds;
    runNews.resultIsRecord = winSave.record;
    runNews.resultNewBest = false;
    runNews.notSaved = winSave.notSaved;

    char line[96], time[32], best[32];
    rules::formatSeconds(winSave.seconds, time, sizeof time);
    if (!winSave.record) {
        std::snprintf(line, sizeof line, "Time: %s s (not a record)", time);
    } else {
        if (recordsFile) {
            runNews.resultNewBest = winSave.newBest;
            runNews.bestSeconds = winSave.bestSeconds;
            shownBest = recordsFile->best();
        } else {
            runNews.resultNewBest = unkeptBest < 0.0 || winSave.seconds < unkeptBest;
            if (runNews.resultNewBest) unkeptBest = winSave.seconds;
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

void settle(bool wait) {
    if (!winSave.beside.joinable()) return;
    if (!wait && !winSave.ended.load(std::memory_order_acquire)) return;
    winSave.beside.join();
    tellWin();
}
}  // namespace

void saveWinsBesideTheGame(bool on) {
    finishWinSaves();
    savesBeside = on;
}

void settleWinSaves() { settle(false); }

void finishWinSaves() { settle(true); }

void openRecords(std::ostream& log, const std::string& folder) {
    finishWinSaves();
    recordsLog = &log;
    recordsFile =
        std::make_unique<records::RecordsFile>(folder.empty() ? records::defaultFolder() : folder, recordsLines);
    passOnRecordsLines();
    shownBest = recordsFile->best();
}

const records::RecordsFile* bestTimes() {
    finishWinSaves();
    return recordsFile.get();
}

const std::vector<records::Entry>& shownBestTimes() { return shownBest; }

void resetRuns() {
    finishWinSaves();
    if (simulation) simulation->clock = rules::RunClock();
    runNews = RunNews();
    unkeptBest = -1.0;
}

void closeRecords() {
    finishWinSaves();
    recordsFile.reset();
    recordsLog = nullptr;
    shownBest.clear();
}

void runStarted() {
    // The last result gives way to the new run.
    runNews.resultShown = false;
    recordRunStarted();
}

void runPlacedAtStart(bool fell) {
    // A new run's news must not be overtaken by the last one's.
    finishWinSaves();
    if (fell) runNews.fellShownFor = FellMessageSeconds;
}

void runCrossedGoal() {
    const rules::RunClock& clock = simulation->clock;
    if (!clock.finished()) return;
    winSave.seconds = clock.seconds();
    winSave.date = records::dateNow();
    winSave.record = clock.isRecord();
    winSave.recorded = recordRunFinished(winSave.seconds, winSave.date);
    if (savesBeside) {
        winSave.ended.store(false, std::memory_order_relaxed);
        try {
            winSave.beside = std::thread([] {
                saveWin();
                winSave.ended.store(true, std::memory_order_release);
            });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the save runs in this frame.
        }
    }
    saveWin();
    tellWin();
}

void returnToStart(bool fell) {
    simulation->place();
    // Drawn there from now on, not between the old place and the new.
    for (gx::scene::SceneObject* object : sceneObjects) object->update(0.0f);
    runPlacedAtStart(fell);
}

void restartRun() { returnToStart(false); }
