#include "core/FileGate.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t MiB = 1024 * 1024;

GatedFile refused(std::string reason) {
    GatedFile file;
    file.reason = std::move(reason);
    return file;
}

GatedFile emptyFile() {
    GatedFile file = refused("empty file");
    file.empty = true;
    return file;
}

std::string tooLarge(unsigned long long size, std::size_t limit) {
    return "too large: " + std::to_string(size) + " bytes, limit " + std::to_string(limit);
}

// Why a path that does not open is refused, told apart from a path with
// nothing behind it at all.
GatedFile openFailure(const std::string& path, int error) {
    struct stat entry {};
    if (error == ENOENT && lstat(path.c_str(), &entry) != 0) {
        GatedFile file;
        file.missing = true;
        return file;
    }
    if (error == ENOENT) return refused("dangling link");
    if (error == ELOOP) return refused("link loop");
    if (error == EISDIR) return refused("not a regular file");
    return refused(std::string("cannot open: ") + std::strerror(error));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

}  // namespace

std::size_t fileBudget(FileKind kind) {
    switch (kind) {
        case FileKind::Model: return 64 * MiB;
        case FileKind::Material: return 1 * MiB;
        case FileKind::Image: return 32 * MiB;
        case FileKind::Shader: return 1 * MiB;
        case FileKind::Sound: return 32 * MiB;
        case FileKind::Records: return 1 * MiB;
        // Ten minutes of samples at the world's step, a little over 3 MiB.
        case FileKind::Replay: return 4 * MiB;
        case FileKind::Settings: return 64 * 1024;
    }
    return 0;
}

GatedFile readGatedFile(const std::string& path, FileKind kind) {
    if (path.empty()) {
        GatedFile file;
        file.missing = true;
        return file;
    }
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a
    // writer that never comes.
    const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) return openFailure(path, errno);

    // Asked of the open descriptor, not of the path: what was checked is
    // what is read, even if the entry is replaced meanwhile.
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return refused(std::string("cannot open: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return refused("not a regular file");

    const std::size_t limit = fileBudget(kind);
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size > limit) return refused(tooLarge(size, limit));
    if (size == 0) return emptyFile();

    // One byte more than the budget allows tells a file that grew after the
    // check from one that merely shrank.
    GatedFile result;
    result.bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t got = 0;
    while (got < result.bytes.size()) {
        const ssize_t n = read(file.fd, &result.bytes[got], result.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refused(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > limit) return refused(tooLarge(got, limit) + " (it grew while read)");
        if (got == result.bytes.size()) result.bytes.resize(std::min(result.bytes.size() * 2, limit + 1));
    }
    if (got == 0) return emptyFile();
    result.bytes.resize(got);
    result.ok = true;
    return result;
}
