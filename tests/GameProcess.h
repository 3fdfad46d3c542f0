#pragma once
// Runs the real game binary as a child process for end-to-end tests: its
// standard output and error are collected, standard input is /dev/null (no
// terminal, so fatal messages never wait for a key), and its window is driven
// with real X events (xdotool for keys and resizing, a WM_DELETE_WINDOW
// message for close).
//
// Every game gets a settings folder (XDG_CONFIG_HOME) and a data folder
// (XDG_DATA_HOME) of its own, whatever the test's environment says, so that
// no game reads or writes the files of whoever runs the tests, and none
// starts with what the game of another test left. A test that needs a
// particular folder (two games sharing their settings, a data folder it
// looks into) names it in the game's environment. The test process's own
// environment is never changed: what the game is to see differently goes
// into its environment only.
//
// The game is asked to mark each frame it presents (QUILLMERE_FRAME_MARKS):
// the marks are taken out of `out` and counted, so that a test waits for the
// frame that shows what it asked for instead of a fixed time.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TextCount.h"

extern char** environ;

namespace testgame {

// One variable of a game's environment that differs from the test's: set to
// `value`, or taken away when it has none.
struct Variable {
    std::string name;
    std::optional<std::string> value;
};
using Environment = std::vector<Variable>;

// The line the game prints after each frame it presents when
// QUILLMERE_FRAME_MARKS is 1.
inline constexpr std::string_view FrameMark = "Frame shown: ";

class GameProcess {
public:
    // Starts `exe` with `args` in `workDir`, with the test's environment
    // but for a settings and a data folder of the game's own, the frame
    // marks, and then `changes` (a change of XDG_CONFIG_HOME or
    // XDG_DATA_HOME names the folder the test wants instead).
    GameProcess(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                const Environment& changes = {}) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-game-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            ADD_FAILURE() << "no folder of the game's own: " << std::strerror(errno);
            return;
        }
        ownFolder = pattern;
        Environment wanted = {{"XDG_CONFIG_HOME", ownFolder + "/config"},
                              {"XDG_DATA_HOME", ownFolder + "/data"},
                              {"QUILLMERE_FRAME_MARKS", "1"}};
        wanted.insert(wanted.end(), changes.begin(), changes.end());
        std::vector<std::string> variables = environmentWith(wanted);
        // Made before the fork: the child only calls what is safe there.
        std::vector<char*> envp;
        for (std::string& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(exe.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
        pid = fork();
        if (pid == 0) {
            int devNull = open("/dev/null", O_RDONLY);
            dup2(devNull, STDIN_FILENO);
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            close(outPipe[0]);
            close(errPipe[0]);
            if (chdir(workDir.c_str()) != 0) _exit(127);
            execve(exe.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        outFd = outPipe[0];
        errFd = errPipe[0];
        fcntl(outFd, F_SETFL, O_NONBLOCK);
        fcntl(errFd, F_SETFL, O_NONBLOCK);
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // The folder made for this game's files goes with it, unless the test
    // has failed: then it stays for a look.
    ~GameProcess() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (outFd >= 0) close(outFd);
        if (errFd >= 0) close(errFd);
        if (!ownFolder.empty() && !::testing::Test::HasFailure()) {
            std::error_code ignored;
            std::filesystem::remove_all(ownFolder, ignored);
        }
    }

    // Collects output for up to `ms` milliseconds or until the process ends.
    void pump(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
            poll(fds, 2, 20);
            drain();
            if (checkExit()) {
                drain();
                // A last line without its end: the game has gone.
                out += pending;
                pending.clear();
                return;
            }
        } while (std::chrono::steady_clock::now() < end);
    }

    // Waits until standard output (or error) contains `text`; false on timeout.
    bool waitForOutput(const std::string& text, int timeoutMs, bool onStderr = false) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            const std::string& s = onStderr ? err : out;
            if (s.find(text) != std::string::npos) return true;
            if (exited) return false;
            pump(50);
        }
        const std::string& s = onStderr ? err : out;
        return s.find(text) != std::string::npos;
    }

    // Waits for the process to end; returns its exit code, or -1 on timeout
    // or a signal.
    int waitExit(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!exited && std::chrono::steady_clock::now() < end) pump(50);
        if (!exited) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The X window of this process (found through _NET_WM_PID) once it is
    // shown, 0 if none is within the timeout. GLFW names the window before it
    // maps it (with Debian 13's GLFW and Mesa, context creation lies between);
    // a key sent before then cannot reach it, as no player could press one.
    unsigned long waitForWindow(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            const std::string ids = shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
            if (!ids.empty()) {
                window = std::strtoul(ids.c_str(), nullptr, 10);
                return window;
            }
            if (exited) return 0;
            pump(100);
        }
        return 0;
    }

    // Holds a key for `ms` milliseconds (xdotool key names: Up, Escape, k, F3).
    void holdKey(const std::string& key, int ms) {
        focus();
        shell("xdotool keydown " + key);
        pump(ms);
        shell("xdotool keyup " + key);
    }
    void keyDown(const std::string& key) {
        focus();
        shell("xdotool keydown " + key);
    }
    void keyUp(const std::string& key) { shell("xdotool keyup " + key); }
    // A tap as a person makes it: down and up again within a few
    // milliseconds, whatever the game's frame time.
    void tapKey(const std::string& key) {
        focus();
        shell("xdotool key " + key);
    }

    // Asks for a new window size the way a window manager does.
    void resize(int width, int height) {
        shell("xdotool windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
              std::to_string(height));
    }

    // Asks the window to close the way a window manager's close button does.
    void requestClose() {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        XCloseDisplay(display);
    }

    // Window size as X reports it.
    bool windowSize(int& width, int& height) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return false;
        XWindowAttributes attributes{};
        const bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
        width = attributes.width;
        height = attributes.height;
        XCloseDisplay(display);
        return ok;
    }

    std::string windowName() { return trim(shell("xdotool getwindowname " + std::to_string(window))); }

    // Saves a screenshot of the window as PNG; true on success.
    bool screenshot(const std::string& path) {
        return std::system(("import -window " + std::to_string(window) + " '" + path + "' 2>/dev/null").c_str()) == 0;
    }

    // How many frames the game has presented since its output reached
    // `from` (a length of `out`).
    size_t framesShownSince(size_t from) const {
        return static_cast<size_t>(marks.end() - std::lower_bound(marks.begin(), marks.end(), from));
    }
    // Waits until the game has presented `count` frames since its output
    // reached `from`; false on timeout or when it has ended.
    bool waitForFrames(size_t from, size_t count, int timeoutMs = 60000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (framesShownSince(from) < count && !exited && std::chrono::steady_clock::now() < end) pump(20);
        return framesShownSince(from) >= count;
    }
    // A screenshot of a frame that shows what the game had heard of when
    // its output reached `from`: the line a key's pass printed, or, taken
    // after the test's X events were sent, those events. Three frames on:
    // the pass under way may have read the window's events just before
    // they came, the next one draws them, and the one after that is
    // presented only once the X server has the one before.
    bool screenshotAfter(size_t from, const std::string& path) { return waitForFrames(from, 3) && screenshot(path); }

    static std::string shell(const std::string& command) {
        std::string result;
        FILE* pipeFile = popen(command.c_str(), "r");
        if (!pipeFile) return result;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipeFile)) result += buffer;
        pclose(pipeFile);
        return result;
    }

    pid_t pid = -1;
    unsigned long window = 0;
    std::string out, err;
    bool exited = false;
    int status = 0;

private:
    void focus() {
        if (window) shell("xdotool windowfocus " + std::to_string(window) + " 2>/dev/null");
    }
    void drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(outFd, buffer, sizeof buffer)) > 0) takeOutput(buffer, static_cast<size_t>(n));
        while ((n = read(errFd, buffer, sizeof buffer)) > 0) err.append(buffer, static_cast<size_t>(n));
    }
    // Standard output into `out`, but for the frame marks: each is kept as
    // the length `out` had when it came. A line that may still become a
    // mark waits for its end; any other text goes on at once.
    void takeOutput(const char* data, size_t size) {
        pending.append(data, size);
        size_t start = 0;
        while (start < pending.size()) {
            const size_t newline = pending.find('\n', start);
            const size_t end = newline == std::string::npos ? pending.size() : newline;
            if (atLineStart) {
                const std::string_view line(pending.data() + start, end - start);
                const size_t compared = std::min(line.size(), FrameMark.size());
                const bool mark = line.substr(0, compared) == FrameMark.substr(0, compared);
                if (mark && newline == std::string::npos) break;
                if (mark && line.size() >= FrameMark.size()) {
                    marks.push_back(out.size());
                    start = newline + 1;
                    continue;
                }
            }
            const size_t stop = newline == std::string::npos ? pending.size() : newline + 1;
            out.append(pending, start, stop - start);
            atLineStart = newline != std::string::npos;
            start = stop;
        }
        pending.erase(0, start);
    }
    bool checkExit() {
        if (exited) return true;
        if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    }
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    // The test's environment with `wanted` over it, as NAME=VALUE strings.
    static std::vector<std::string> environmentWith(const Environment& wanted) {
        std::vector<std::string> variables;
        for (char** v = environ; *v; ++v) {
            const std::string_view entry(*v);
            const std::string_view name = entry.substr(0, entry.find('='));
            if (std::none_of(wanted.begin(), wanted.end(), [&](const Variable& w) { return w.name == name; }))
                variables.emplace_back(entry);
        }
        for (const Variable& w : wanted) {
            // The last change of a name is the one that holds.
            const auto later =
                std::find_if(wanted.rbegin(), wanted.rend(), [&](const Variable& o) { return o.name == w.name; });
            if (&*later != &w || !w.value) continue;
            variables.push_back(w.name + "=" + *w.value);
        }
        return variables;
    }

    int outFd = -1, errFd = -1;
    std::string ownFolder;      // made for this game; its config/ and data/ unless the test named others
    std::string pending;        // standard output not yet in `out`
    bool atLineStart = true;    // `pending` starts a line
    std::vector<size_t> marks;  // the length of `out` at each frame mark
};

// Where the camera was in the last frame, as the game tells it: a tap of
// Space writes the tracking position, which the world update keeps at the
// eye of the frame before. (Space also lifts the free camera a little, which
// the follow camera does not use.)
struct Place {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool known = false;
};

inline Place reportedCamera(GameProcess& game) {
    const std::string tail = " - tracking pos\n";
    const size_t before = countOf(game.out, tail);
    game.tapKey("space");
    for (int i = 0; i < 600 && countOf(game.out, tail) == before && !game.exited; ++i) game.pump(50);
    Place place;
    const size_t end = game.out.rfind(tail);
    if (countOf(game.out, tail) == before || end == std::string::npos) return place;
    const size_t newline = game.out.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    place.known =
        std::sscanf(game.out.substr(start, end - start).c_str(), "%f - %f - %f", &place.x, &place.y, &place.z) == 3;
    return place;
}

// The base of the tests that play the game end to end: every game on a GL
// debug context, with a data folder of the test's own (records and replays
// land there, where the test looks for them; the games of one test share it)
// and the paths of its screenshots. The folder and the pictures go after a
// test that passed, and stay for a look after one that failed.
class PlayedGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-e2e-data-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataHome = pattern;
    }
    void TearDown() override {
        if (HasFailure()) return;
        std::error_code ignored;
        std::filesystem::remove_all(dataHome, ignored);
        for (const std::string& path : shots) std::remove(path.c_str());
    }

    // The environment of the test's games: the debug context and the
    // test's data folder, then `more`.
    Environment played(const Environment& more = {}) const {
        Environment environment = {{"QUILLMERE_GL_DEBUG", "1"}, {"XDG_DATA_HOME", dataHome.string()}};
        environment.insert(environment.end(), more.begin(), more.end());
        return environment;
    }

    // A screenshot's path in the build folder, named after the test suite.
    std::string shot(const char* name) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        shots.push_back(std::string(QUILLMERE_BINARY_DIR) + "/e2e-" + test->test_suite_name() + "-" + name + "-" +
                        std::to_string(getpid()) + ".png");
        return shots.back();
    }

    // The window is there and the first pass has printed.
    static void startGame(GameProcess& game) {
        ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
        ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    }
    // Escape ends the game cleanly, on a debug context that saw no GL error.
    static void finish(GameProcess& game) {
        game.tapKey("Escape");
        EXPECT_EQ(game.waitExit(30000), 0) << game.err;
        EXPECT_THAT(game.out, ::testing::HasSubstr("GL debug output: on\n"));
        EXPECT_THAT(game.err, ::testing::Not(::testing::HasSubstr("GL: ")));
        EXPECT_THAT(game.err, ::testing::Not(::testing::HasSubstr("GL debug")));
    }

    std::filesystem::path dataHome;
    std::vector<std::string> shots;
};

}  // namespace testgame
