#include "core/Console.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <termios.h>
#include <unistd.h>

void consolePause() {
    if (!isatty(STDIN_FILENO)) return;
    std::cout << "Press any key to continue . . ." << std::endl;
    termios saved{};
    const bool haveTerm = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerm) {
        termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char c = 0;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &c, 1);
    if (haveTerm) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void fatalError(const std::string& message) {
    std::cerr << message << std::endl;
    consolePause();
    std::exit(1);
}
