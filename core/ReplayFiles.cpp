#include "core/ReplayFiles.h"

#include "core/PlayerFiles.h"

namespace replayfiles {

namespace {
std::string asideBase(const std::string& name) { return name.substr(0, name.find('.')) + ".bad"; }
}  // namespace

std::string folderIn(const std::string& dataFolder) {
    return dataFolder.empty() ? std::string() : dataFolder + "/" + FolderName;
}

ReplayFolder::ReplayFolder(std::string folderName, std::ostream& log) : folder(std::move(folderName)), log(log) {
    if (folder.empty()) {
        log << "Replays not kept: no data folder (set XDG_DATA_HOME or HOME)" << std::endl;
        return;
    }
    std::string error;
    if (!playerfiles::makeFolder(folder, error)) {
        log << "Replays not kept: " << folder << ": " << error << std::endl;
        return;
    }
    usable = true;
    playerfiles::removeStaleTemporaries(folder, BestName);
    playerfiles::removeStaleTemporaries(folder, LastName);
    bestRun = readFile(BestName);
    lastRun = readFile(LastName);
}

std::optional<replay::Run> ReplayFolder::readFile(const std::string& name) {
    const std::string path = folder + "/" + name;
    const GatedFile file = playerfiles::read(path, FileKind::Replay);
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
    if (aside.empty())
        log << replay::refusedLine(path, why) << "; it could not be moved aside: " << error << std::endl;
    else
        log << replay::refusedLine(path, why) << "; moved aside to " << aside << std::endl;
    return std::nullopt;
}

bool ReplayFolder::save(const std::string& name, const replay::Run& run) {
    std::string error;
    if (playerfiles::replace(folder + "/" + name, replay::write(run), error)) return true;
    log << "Replay not saved to " << folder << "/" << name << ": " << error << std::endl;
    return false;
}

bool ReplayFolder::add(const replay::Run& run, bool record) {
    lastRun = run;
    bool newBest = record && (!bestRun || run.seconds < bestRun->seconds);
    if (!usable) {
        if (newBest) bestRun = run;
        return newBest;
    }
    const playerfiles::FolderLock lock(folder + "/" + LockName);
    if (!lock.held()) log << "Replays: no lock (" << lock.error() << "), saving without it" << std::endl;
    save(LastName, run);
    if (!record) return false;
    // Another game may have kept a faster run since this one read the file.
    if (std::optional<replay::Run> disk = readFile(BestName); disk && disk->seconds <= run.seconds) {
        bestRun = std::move(disk);
        return false;
    }
    bestRun = run;
    save(BestName, run);
    return true;
}

}  // namespace replayfiles
