#pragma once
// The kept runs on disk: the best run's and the last finished run's replay
// files in the replays folder beside the best times
// ($XDG_DATA_HOME/quillmere/replays/), read and written only through the
// player's files (core/PlayerFiles): a save is a fresh temporary file
// renamed over the old one, under a lock, and a file that cannot be read is
// moved aside whole (best.bad, best.bad.1, ...), never overwritten. Nothing
// here ends the game: every problem is one line on the given stream.
#include <optional>
#include <ostream>
#include <string>

#include "core/Replay.h"

namespace replayfiles {

inline constexpr const char* FolderName = "replays";
inline constexpr const char* BestName = "best.qreplay";
inline constexpr const char* LastName = "last.qreplay";
inline constexpr const char* LockName = "replays.lock";

// The replays folder inside the game's data folder (records::defaultFolder).
std::string folderIn(const std::string& dataFolder);

class ReplayFolder {
public:
    // Makes the folder and reads both files. An empty name, or a folder
    // that cannot be made, keeps nothing on disk (one line says so).
    ReplayFolder(std::string folder, std::ostream& log);

    bool kept() const { return usable; }
    const std::string& path() const { return folder; }
    const std::optional<replay::Run>& best() const { return bestRun; }
    const std::optional<replay::Run>& last() const { return lastRun; }

    // A finished run: always the last one; the best one when it is a
    // record faster than the best on disk (which another game may have
    // written meanwhile: read again under the lock first). Each file is read
    // before it is replaced: one that is not a replay of this game is moved
    // aside, never written over or through (a link that leads to a replay
    // stays a link, and the replay it leads to is replaced). Returns whether
    // it became the best.
    bool add(const replay::Run& run, bool record);
    // Why the last run added did not reach the disk, in the player's words
    // for the screen ("no space left on the disk"); empty when it did.
    const std::string& failure() const { return failed; }

private:
    // The run in the file `name`, or none: missing, or refused with a line
    // and moved aside (`inTheWay` set when it could not be).
    std::optional<replay::Run> readFile(const std::string& name, bool* inTheWay = nullptr);
    // Replaces the file `name` with `run`, once readFile has looked at it;
    // not when what is there could not be moved aside (`inTheWay`).
    bool save(const std::string& name, const replay::Run& run, bool inTheWay);

    std::string folder;
    std::ostream& log;
    bool usable = false;
    std::string notKept;  // why nothing is kept, in the player's words
    std::string failed;
    std::optional<replay::Run> bestRun;
    std::optional<replay::Run> lastRun;
};

}  // namespace replayfiles
