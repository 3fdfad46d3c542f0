#pragma once
// Trials for the player's files: a write cut short as on a full disk, and a
// look at a folder as someone who may not write in it. Shared by the tests
// of every file the game keeps for the player.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace filetrials {

// Files of this process grow past `bytes` only with EFBIG, as a write on a
// full disk ends: partly done, then an error.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old{};
    void (*oldSignal)(int) = nullptr;
};

// Runs `look` in a child process as a user who may not write where the
// test made the folder read-only: this user when it is not root, else
// "nobody". Returns what `look` returned, or a failure note.
template <typename Look>
std::string asSomeoneWhoCannotWriteThere(Look look) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        const std::string seen = look();
        const ssize_t written = write(out[1], seen.data(), seen.size());
        _exit(written == static_cast<ssize_t>(seen.size()) ? 0 : 4);
    }
    close(out[1]);
    std::string seen;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed: " + std::to_string(status);
    return seen;
}

}  // namespace filetrials
