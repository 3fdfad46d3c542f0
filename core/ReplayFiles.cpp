/*
 * Keeps the last finished run and the best run in memory and mirrors them to two files in one
 * folder. The constructor makes the folder and loads both files; add() then takes each finished
 * run and, under a lock, passes each file it replaces through readFile() before save(). That order
 * matters: readFile() clears away anything that is not a replay, and its inTheWay flag tells
 * save() when it could not. Without a usable folder the runs live in memory only.
 */
#include "core/ReplayFiles.h"

#include "core/Console.h"
#include "core/PlayerFiles.h"

namespace replayfiles {

namespace {
// Cuts at the first dot, so "best.qreplay" gives "best.bad"; a name without a dot is kept whole.
std::string asideBase(const std::string& name) { return name.substr(0, name.find('.')) + ".bad"; }
}  // namespace

std::string folderIn(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : dataFolder + "/" + FolderName;
}

ReplayFolder::ReplayFolder(std::string folderName, std::ostream& log) : folder(std::move(folderName)), log(log) {
    if (folder.empty()) {
        log << "Replays not kept: no data folder (set XDG_DATA_HOME or HOME)" << std::endl;
        notKept = "no folder for the replays";
        return;
    }
    std::string error;
    int code = 0;
    if (!playerfiles::makeFolder(folder, error, &code)) {
        log << "Replays not kept: " << shownName(folder) << ": " << error << std::endl;
        notKept = playerfiles::plainReason(code);
        return;
    }
    usable = true;
    playerfiles::removeStaleTemporaries(folder, BestName);
    playerfiles::removeStaleTemporaries(folder, LastName);
    bestRun = readFile(BestName);
    lastRun = readFile(LastName);
}

// Only ever sets inTheWay to true, so the caller must clear it before each call.
std::optional<replay::Run> ReplayFolder::readFile(const std::string& name, bool* inTheWay) {
    const std::string path = folder + "/" + name;
    const GatedFile file = playerfiles::read(path, FileKind::Replay);
    // A missing file is normal, as before the first finished run, so it is not logged.
    if (file.missing) return std::nullopt;
    std::string why = file.reason;
    if (file.ok) {
        replay::ReadResult result = replay::read(file.bytes);
        if (result.ok) return std::move(result.run);
        why = result.reason;
    }
    // Never written over: kept aside whole for the player to look at.
    std::string error;
    const std::string aside = playerfiles::moveAside(path, folder + "/" + asideBase(name), error);
    if (aside.empty()) {
        log << replay::refusedLine(path, why) << "; it could not be moved aside: " << error << std::endl;
        if (inTheWay) *inTheWay = true;
    } else
        log << replay::refusedLine(path, why) << "; moved aside to " << shownName(aside) << std::endl;
    return std::nullopt;
}

bool ReplayFolder::save(const std::string& name, const replay::Run& run, bool inTheWay) {
    if (inTheWay) {
        log << "Replay not saved to " << shownName(folder + "/" + name)
            << ": what is there is no replay and cannot be moved aside" << std::endl;
        // The first failure is kept: if both saves fail, the reason shown is that of the last
        // run's file.
        if (failed.empty()) failed = "the replay file is in the way";
        return false;
    }
    std::string error;
    int code = 0;
    if (playerfiles::replace(folder + "/" + name, replay::write(run), error, &code)) return true;
    log << "Replay not saved to " << shownName(folder + "/" + name) << ": " << error << std::endl;
    if (failed.empty()) failed = playerfiles::plainReason(code);
    return false;
}

bool ReplayFolder::add(const replay::Run& run, bool record) {
    lastRun = run;
    // Clears the previous run's failure, as notKept is empty when the folder is usable.
    failed = notKept;
    bool newBest = record && (!bestRun || run.seconds < bestRun->seconds);
    if (!usable) {
        if (newBest) bestRun = run;
        return newBest;
    }
    // Held until add() returns, so reading the best file and replacing it happen under the same
    // lock.
    const playerfiles::FolderLock lock(folder + "/" + LockName);
    if (!lock.held()) log << "Replays: no lock (" << lock.error() << "), saving without it" << std::endl;
    // Each file is looked at before it is replaced: whatever is not a
    // replay (a link to another of the player's files, say) goes aside
    // whole instead of being written over or through.
    bool inTheWay = false;
    // The run it returns is dropped; the call is made for moving a bad file aside.
    readFile(LastName, &inTheWay);
    save(LastName, run, inTheWay);
    if (!record) return false;
    // Another game may have kept a faster run since this one read the file.
    inTheWay = false;
    // A tie keeps the run on disk: 61.5 s against 61.5 s returns false. The flag is cleared first,
    // or a stuck last file would also block the best one.
    if (std::optional<replay::Run> disk = readFile(BestName, &inTheWay); disk && disk->seconds <= run.seconds) {
        bestRun = std::move(disk);
        return false;
    }
    // Set before saving, so the run counts as the best in memory even when the write fails.
    bestRun = run;
    save(BestName, run, inTheWay);
    return true;
}

}  // namespace replayfiles
