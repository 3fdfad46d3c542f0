/*
 * Makes arbitrary bytes fit to show on a terminal and ends the program on a fatal error. shownName
 * walks a string once, copying printable ASCII and well-formed UTF-8 and spelling out the rest as
 * escapes, with sequenceLength deciding what is well-formed. fatalError prints its message as
 * given, waits in consolePause, then exits with status 1.
 */
#include "core/Console.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

void escaped(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// The length of the UTF-8 sequence that starts at `at`, 0 when it is not
// one (a stray byte, a sequence cut short, an over-long form, a surrogate).
std::size_t sequenceLength(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    unsigned long point = 0;
    // Leads c0 and c1 could only start over-long two-byte forms, so they are refused here and the
    // later check covers just lengths 3 and 4.
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        point = first & 0x1fu;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        point = first & 0x0fu;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        point = first & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0u) != 0x80u) return 0;
        // Each continuation byte adds six bits: e2 82 ac goes 0x2, 0x82, 0x20ac.
        point = (point << 6) | (byte(at + i) & 0x3fu);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) return 0;
    return length;
}

}  // namespace

std::string shownName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                ++at;
                continue;
            case '\r':
                out += "\\r";
                ++at;
                continue;
            case '\t':
                out += "\\t";
                ++at;
                continue;
            default: break;
        }
        const std::size_t length = c >= 0x80 ? sequenceLength(name, at) : 0;
        // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
        const bool control = length == 2 && c == 0xc2 && static_cast<unsigned char>(name[at + 1]) < 0xa0;
        // A malformed sequence gives up one byte only, so decoding resumes at the next; a C1
        // control such as c2 85 is escaped whole, as \xc2\x85.
        if (length == 0 || control) {
            const std::size_t count = control ? 2 : 1;
            for (std::size_t i = 0; i < count; ++i) escaped(out, static_cast<unsigned char>(name[at + i]));
            at += count;
            continue;
        }
        out.append(name, at, length);
        at += length;
    }
    return out;
}

void consolePause() {
    // With piped or redirected input there is no key to wait for, so nothing is printed or read.
    if (!isatty(STDIN_FILENO)) return;
    std::cout << "Press any key to continue . . ." << std::endl;
    termios saved{};
    const bool haveTerm = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerm) {
        termios raw = saved;
        // Without ICANON the read returns on a single key, with no Enter needed.
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    char c = 0;
    [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &c, 1);
    // Terminal settings outlast the process, so they must be restored before fatalError exits.
    if (haveTerm) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void fatalError(const std::string& message) {
    std::cerr << message << std::endl;
    consolePause();
    std::exit(1);
}
