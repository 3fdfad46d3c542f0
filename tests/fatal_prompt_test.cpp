// A fatal start-up error seen from a terminal: the message, then the prompt,
// then the game waits for one key (no Enter), puts the terminal back as it
// found it and ends with exit code 1. The game runs on a pseudo-terminal, as
// when a person starts it from a shell.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string prompt = "Press any key to continue . . .";

// The game with its standard input, output and error on one terminal.
class TerminalGame {
public:
    TerminalGame(const std::string& exe, const std::vector<std::string>& args, const fs::path& workDir,
                 bool withDisplay) {
        // Settings and data folders of the game's own, whatever the test's
        // environment names: the start reads the settings before it fails.
        std::string pattern = (fs::temp_directory_path() / "quillmere-prompt-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        ownFolder = pattern;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        tcgetattr(slave, &before);
        pid = fork();
        if (pid == 0) {
            close(master);
            // A session of its own with the terminal as its controlling one,
            // and as its standard streams.
            if (login_tty(dup(slave)) != 0) _exit(126);
            if (chdir(workDir.c_str()) != 0) _exit(127);
            setenv("XDG_CONFIG_HOME", (ownFolder / "config").c_str(), 1);
            setenv("XDG_DATA_HOME", (ownFolder / "data").c_str(), 1);
            if (!withDisplay) {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
            }
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        // The test keeps its own end of the terminal open, so that its
        // settings can still be read after the game has gone.
    }
    ~TerminalGame() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
        std::error_code ignored;
        if (!ownFolder.empty()) fs::remove_all(ownFolder, ignored);
    }

    bool started() const { return pid > 0; }

    // Reads what the terminal shows until it contains `text`.
    bool waitFor(const std::string& text, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            read(50);
            if (ended() && !read(0)) break;
        }
        return screen.find(text) != std::string::npos;
    }

    // Keeps reading for `ms`; true if the game is still running then.
    bool runsFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            read(20);
            if (ended()) return false;
        }
        return true;
    }

    void type(const std::string& keys) { (void)!write(master, keys.data(), keys.size()); }

    // Exit code, or -1 on a signal or if the game is still running after
    // the timeout.
    int waitExit(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!ended() && std::chrono::steady_clock::now() < end) read(20);
        while (read(0)) {
        }
        if (!exited) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    termios settings() const {
        termios now{};
        tcgetattr(slave, &now);
        return now;
    }

    std::string screen;
    termios before{};

private:
    bool read(int timeoutMs) {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) <= 0 || !(fd.revents & POLLIN)) return false;
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        screen.append(buffer, static_cast<size_t>(n));
        return true;
    }
    bool ended() {
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    }

    int master = -1, slave = -1;
    pid_t pid = -1;
    bool exited = false;
    int status = 0;
    fs::path ownFolder;  // the game's settings and data folders
};

// A scratch folder with an empty working directory and a copy of the game
// with nothing beside it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-prompt-XXXXXX").string();
        root = fs::canonical(mkdtemp(pattern.data()));
        fs::create_directories(root / "game");
        fs::create_directories(root / "bin");
        std::error_code linkFailed;
        fs::create_hard_link(QUILLMERE_EXE, loneGame(), linkFailed);
        if (linkFailed) fs::copy_file(QUILLMERE_EXE, loneGame());
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path game() const { return root / "game"; }
    fs::path loneGame() const { return root / "bin" / "quillmere"; }

private:
    fs::path root;
};

struct FatalCase {
    const char* name;
    bool lone;         // the copy with no data around it, else the built game
    bool withDisplay;  // DISPLAY left as the test has it
    std::vector<std::string> args;
    const char* message;  // how standard error starts
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

const FatalCase fatalCases[] = {
    {"NoDataAnywhere", true, true, {"320", "180"}, "ERROR: Could not find the game's files"},
    {"WidthNotANumber", false, true, {"wide", "180"}, "ERROR: Could not parse first command line argument"},
    {"NoDisplay", false, false, {"320", "180"}, "ERROR: Could not init glfw"},
};

class FatalPrompt : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalPrompt, WaitsForOneKeyThenEndsWithExitCode1) {
    const FatalCase& c = GetParam();
    Scratch scratch;
    TerminalGame game(c.lone ? scratch.loneGame().string() : QUILLMERE_EXE, c.args, scratch.game(), c.withDisplay);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.waitFor(prompt, 60000)) << game.screen;

    // The message comes first, on a line of its own, then the prompt.
    const size_t message = game.screen.find(c.message);
    ASSERT_NE(message, std::string::npos) << game.screen;
    EXPECT_LT(message, game.screen.find(prompt)) << game.screen;
    EXPECT_EQ(game.screen.find("obj init"), std::string::npos) << game.screen;

    // Nobody has pressed anything yet: the game waits, reading single keys
    // without showing them.
    EXPECT_TRUE(game.runsFor(500)) << "ended without a key press:\n" << game.screen;
    const termios waiting = game.settings();
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u) << "the key needs no Enter and is not shown";

    const size_t shown = game.screen.size();
    game.type("x");
    EXPECT_EQ(game.waitExit(20000), 1) << game.screen;
    EXPECT_EQ(game.screen.find('x', shown), std::string::npos) << "the key was echoed";

    // The shell gets its terminal back as it was.
    const termios after = game.settings();
    EXPECT_EQ(after.c_lflag, game.before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], game.before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], game.before.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(Start, FatalPrompt, ::testing::ValuesIn(fatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
