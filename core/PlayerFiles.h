#pragma once
// The player's own files (the best times, and whatever else the game keeps
// for the player) are read and written only here. Reading goes through the
// file gate. Writing never goes through a name someone else could have
// planted: the new bytes go to a temporary file made under a fresh name
// with O_EXCL | O_NOFOLLOW next to the file, are flushed to the disk and
// then renamed over it, so the file is always either the old one or the new
// one, whole. A file that is a symbolic link the player made (say, into a
// synced folder) keeps its link: the file it points at is replaced, in its
// own folder. What the game cannot read is moved or copied aside under a
// name of its own, never overwritten.
#include <sys/types.h>

#include <string>

#include "core/FileGate.h"

namespace playerfiles {

// Every byte the writer puts in a file goes through this call (write(2) in
// the game): tests make a disk that fills up through it.
using WriteCall = ssize_t (*)(int fd, const void* bytes, size_t count);
inline WriteCall writeCall = nullptr;

// The functions below that can fail say why twice: `error`, the words of the
// console's line, and, when asked for, `code`: the errno behind them (0 for
// a failure that has none), for the player's words on the screen.

// Why a save failed, in words for the screen: "no space left on the disk"
// for ENOSPC, and so on; something general for 0 or a code without words
// of its own.
std::string plainReason(int code);

// Makes the folder and any missing parents. Folders the game makes are the
// player's alone (0700); folders that exist stay as they are. False with
// `error` set when it cannot.
bool makeFolder(const std::string& folder, std::string& error, int* code = nullptr);

// Reads a player's file through the file gate (never blocks on a pipe,
// never reads past the kind's budget; links are followed).
GatedFile read(const std::string& path, FileKind kind);

// Where the bytes of `path` live: the path itself, or, for a symbolic link,
// the file it leads to (made absolute; links in a row are followed). False
// with `error` set for a dangling link or a loop.
bool resolveTarget(const std::string& path, std::string& target, std::string& error);

// Whether the file's owner took away its own write permission (a file made
// read-only on purpose, which the game then leaves alone). Asked of the mode
// rather than of access(): root may write anything, but a player running as
// root who made a file read-only still meant it.
bool madeReadOnly(const std::string& path);

// Replaces the file at `path` (or the file a link there leads to) with
// `bytes`. False with `error` set when it cannot; the old file is then as it
// was and no temporary file is left. A new file is made 0600; a replaced one
// keeps its permission bits.
bool replace(const std::string& path, const std::string& bytes, std::string& error, int* code = nullptr);

// Moves `path` aside, by rename, to the first name of `asideBase`,
// asideBase.1, asideBase.2, ... that is free; an earlier file set aside is
// never overwritten, not even by a second game doing the same at the same
// moment. Returns the new name, or "" with `error` set.
std::string moveAside(const std::string& path, const std::string& asideBase, std::string& error, int* code = nullptr);

// Writes `bytes` to a new file under the first free name of `asideBase`,
// asideBase.1, ... (made with O_EXCL | O_NOFOLLOW, flushed): for keeping a
// copy of a file whose link or name must stay. Returns the new name, or ""
// with `error` set.
std::string copyAside(const std::string& bytes, const std::string& asideBase, std::string& error, int* code = nullptr);

// Removes this game's own temporary files for `fileName` in `folder` that
// are older than a minute: left by a game killed in the middle of a save.
// A younger one may belong to a game saving right now.
void removeStaleTemporaries(const std::string& folder, const std::string& fileName);

// The temporary name prefix for a file: fileName + ".tmp-".
std::string temporaryPrefix(const std::string& fileName);

// A seam for the writer's trials: the next temporary file the writer tries
// (for whichever file, in its folder) takes `name` instead of a fresh name;
// the tries after it get fresh names again. So a trial plants a link or a
// file at exactly the name the writer is about to use, which it could never
// guess: fresh names hold the process, the time and a counter.
void useNextTemporaryName(const std::string& name);

// An exclusive lock on `lockPath` (made if missing, never through a link),
// held while the object lives; two games then never interleave a read,
// merge and write of the same file. It waits for the other game.
class FolderLock {
public:
    explicit FolderLock(const std::string& lockPath);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd >= 0; }
    // Why it is not held ("" when it is).
    const std::string& error() const { return why; }

private:
    int fd = -1;
    std::string why;
};

}  // namespace playerfiles
