#pragma once
// An Xvfb of the test process's own; DISPLAY points at it while the test
// program runs, and is put back as it was at the end. Tests that send real key events need one, so that the keys
// cannot reach the window of a game that another test runs at the same time.
//
// Register it once per test program:
//   const auto* display = ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));
#include <X11/Xlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ScopedVariable.h"

namespace testgame {

class PrivateDisplay : public ::testing::Environment {
public:
    explicit PrivateDisplay(std::string screen) : screen(std::move(screen)) {}

    void SetUp() override {
        // A server that lost a race for its display number can report one
        // nobody answers on; another try picks a fresh number.
        for (int attempt = 0; attempt < 3; ++attempt) {
            start();
            if (answers()) return;
            stop();
        }
        FAIL() << "no private X server could be started";
    }
    void TearDown() override {
        display.reset();
        stop();
    }

private:
    bool answers() {
        if (number.empty()) return false;
        for (int i = 0; i < 50; ++i) {
            if (Display* d = XOpenDisplay((":" + number).c_str())) {
                XCloseDisplay(d);
                display.emplace("DISPLAY", (":" + number).c_str());
                return true;
            }
            usleep(100000);
        }
        return false;
    }
    void start() {
        number.clear();
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int devNull = open("/dev/null", O_RDWR);
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: without it the server resets whenever its last client
            // leaves and refuses connections meanwhile.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-noreset", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    std::string screen;
    pid_t pid = -1;
    std::string number;
    std::optional<testenv::ScopedVariable> display;
};

}  // namespace testgame
