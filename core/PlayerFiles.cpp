#include "core/PlayerFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace playerfiles {

namespace {

std::string reason(int error) { return std::strerror(error); }

// Sets both answers of a failure; false, for the caller to return.
bool failed(std::string& error, int* code, std::string text, int number) {
    error = std::move(text);
    if (code) *code = number;
    return false;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes all of `bytes`; false with errno set on failure (a full disk, a
// file size limit: whatever cut the write short).
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = (writeCall ? writeCall : ::write)(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes, flushes to the disk and closes; false with errno set. The
// descriptor is closed either way.
bool writeFlushClose(int fd, const std::string& bytes) {
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

// A rename reaches the disk with its folder.
void flushFolder(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

std::string asideName(const std::string& base, int n) { return n == 0 ? base : base + "." + std::to_string(n); }

// Enough tries to get past any number of files a person set aside by hand,
// few enough that a folder full of them cannot stall the game.
constexpr int AsideTries = 1000;

// The name useNextTemporaryName set, until a try takes it. Saves run on
// the game's thread and beside it.
std::mutex nextNameLock;
std::string nextName;

// A name no other game and no earlier try of this game uses: the process,
// the time and a counter.
std::string freshTemporaryName(const std::string& folder, const std::string& fileName) {
    {
        const std::lock_guard<std::mutex> hold(nextNameLock);
        if (!nextName.empty()) {
            std::string name = folder + "/" + nextName;
            nextName.clear();
            return name;
        }
    }
    static unsigned counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char tail[64];
    std::snprintf(tail, sizeof tail, "%ld-%lx-%u", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec), ++counter);
    return folder + "/" + temporaryPrefix(fileName) + tail;
}

}  // namespace

std::string temporaryPrefix(const std::string& fileName) { return fileName + ".tmp-"; }

void useNextTemporaryName(const std::string& name) {
    const std::lock_guard<std::mutex> hold(nextNameLock);
    nextName = name;
}

std::string plainReason(int code) {
    switch (code) {
        case ENOSPC: return "no space left on the disk";
        case EDQUOT: return "the disk quota is used up";
        case EROFS: return "the disk is read-only";
        case EACCES:
        case EPERM: return "no permission to write there";
        case EIO: return "the disk failed to write";
        case EFBIG: return "the file grew too large";
        default: return "the file could not be written";
    }
}

bool makeFolder(const std::string& folder, std::string& error, int* code) {
    if (folder.empty()) return failed(error, code, "no folder named", 0);
    // Each missing step of the path in turn, so that the ones made here get
    // the player's own mode and the existing ones are left as they are.
    size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        const std::string step = folder.substr(0, at);
        if (step.empty() || step == "/") continue;
        if (::mkdir(step.c_str(), 0700) == 0) continue;
        const int made = errno;
        struct stat info {};
        if (made == EEXIST && ::stat(step.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        const int why = made == EEXIST ? ENOTDIR : made;
        return failed(error, code, reason(why), why);
    }
    return true;
}

GatedFile read(const std::string& path, FileKind kind) { return readGatedFile(path, kind); }

bool resolveTarget(const std::string& path, std::string& target, std::string& error) {
    target = path;
    // The kernel's own limit on links in a row.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT && hop > 0) {
                error = "dangling link";
                return false;
            }
            // Nothing there yet (a first save), or a folder the game cannot
            // look into: the write itself will say.
            return true;
        }
        if (!S_ISLNK(info.st_mode)) return true;
        std::string to(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0) {
            error = "cannot read the link: " + reason(errno);
            return false;
        }
        to.resize(static_cast<size_t>(n));
        target = (!to.empty() && to[0] == '/') ? to : folderOf(target) + "/" + to;
    }
    error = "link loop";
    return false;
}

bool madeReadOnly(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

bool replace(const std::string& path, const std::string& bytes, std::string& error, int* code) {
    std::string target;
    if (!resolveTarget(path, target, error)) return failed(error, code, error, 0);
    const std::string folder = folderOf(target);

    mode_t mode = 0600;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return failed(error, code, "not a regular file", 0);
        if ((info.st_mode & S_IWUSR) == 0) return failed(error, code, "the file is read-only", EACCES);
        mode = info.st_mode & 07777;
    }

    // O_EXCL | O_NOFOLLOW: whatever already has the name, a planted link
    // above all, is never opened; a fresh name is tried instead.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = freshTemporaryName(folder, nameOf(target));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return failed(error, code, temporary + ": " + reason(errno), errno);
    }
    if (fd < 0) return failed(error, code, "no free temporary name in " + folder, 0);
    // The mode as asked, whatever the umask took away.
    ::fchmod(fd, mode);

    // Only a file whose bytes are all on the disk may replace the old one.
    bool ok = writeFlushClose(fd, bytes);
    int failure = errno;
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return failed(error, code, reason(failure), failure);
    }
    flushFolder(folder);
    return true;
}

std::string moveAside(const std::string& path, const std::string& asideBase, std::string& error, int* code) {
    for (int n = 0; n < AsideTries; ++n) {
        const std::string aside = asideName(asideBase, n);
        // RENAME_NOREPLACE: a name taken between a look and the rename (by
        // another game doing the same) is not overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            flushFolder(folderOf(aside));
            return aside;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            failed(error, code, reason(errno), errno);
            return "";
        }
        // A file system without the flag: a hard link fails on a taken name
        // just the same.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            flushFolder(folderOf(aside));
            return aside;
        }
        if (errno == EEXIST) continue;
        failed(error, code, reason(errno), errno);
        return "";
    }
    failed(error, code, "no free name beside " + asideBase, 0);
    return "";
}

std::string copyAside(const std::string& bytes, const std::string& asideBase, std::string& error, int* code) {
    for (int n = 0; n < AsideTries; ++n) {
        const std::string aside = asideName(asideBase, n);
        const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            failed(error, code, reason(errno), errno);
            return "";
        }
        if (!writeFlushClose(fd, bytes)) {
            const int failure = errno;
            ::unlink(aside.c_str());
            failed(error, code, reason(failure), failure);
            return "";
        }
        flushFolder(folderOf(aside));
        return aside;
    }
    failed(error, code, "no free name beside " + asideBase, 0);
    return "";
}

void removeStaleTemporaries(const std::string& folder, const std::string& fileName) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = temporaryPrefix(fileName);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (now - info.st_mtime > 60) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

FolderLock::FolderLock(const std::string& lockPath) {
    // O_NONBLOCK only so that a pipe in its place cannot hold up the open;
    // flock waits as it should.
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = errno == ELOOP ? std::string("the lock file is a link") : reason(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "the lock file is not a regular file";
        ::close(fd);
        fd = -1;
        return;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (fd >= 0) ::close(fd);  // closing lets go of the lock
}

}  // namespace playerfiles
