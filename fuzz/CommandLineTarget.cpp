#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/WindowPlatform.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

// A size argument read as strtol reads a leading decimal number, for a
// second opinion on parseSizeArgument: the number the text starts with,
// when there is one that fits an int.
bool referenceSize(const std::string& text, int& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

std::string commandLine(const std::uint8_t* data, std::size_t size) {
    // Arguments as the shell hands them over: zero-terminated strings.
    std::vector<std::string> arguments{"quillmere"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < 16; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    if (!current.empty()) arguments.push_back(current);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::ostringstream out, err;
    const int code = handleOptions(static_cast<int>(arguments.size()), argv.data(), out, err);
    // Options the game itself takes (--mute, a known --platform=) start it;
    // any other one must be answered here.
    bool anyOption = false, otherOption = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const char* argument = arguments[i].c_str();
        if (!isOption(argument)) continue;
        anyOption = true;
        const char* platform = platformOptionValue(argument);
        // The render scale and its value (next or after '='): for the game
        // when it is a number from 0.5 to 1, else answered with its line.
        int at = static_cast<int>(i);
        if (const char* value = renderScaleValue(static_cast<int>(arguments.size()), argv.data(), at)) {
            float scale = 0.0f;
            otherOption = otherOption || !parseRenderScale(value, scale);
            i = static_cast<std::size_t>(at);
            continue;
        }
        // A run's file, as the next argument (whatever it looks like) or
        // after '='.
        const bool fileOption = std::strcmp(argument, "--ghost") == 0 || std::strcmp(argument, "--replay") == 0;
        if (fileOption && i + 1 < arguments.size() && !arguments[i + 1].empty()) {
            ++i;
            continue;
        }
        const bool fileAfterEquals = (arguments[i].rfind("--ghost=", 0) == 0 && arguments[i].size() > 8) ||
                                     (arguments[i].rfind("--replay=", 0) == 0 && arguments[i].size() > 9);
        const bool forTheGame = std::strcmp(argument, "--mute") == 0 || std::strcmp(argument, "--no-settings") == 0 ||
                                fileAfterEquals || (platform != nullptr && platformNameError(platform).empty());
        otherOption = otherOption || !forTheGame;
    }
    switch (code) {
        case -1:
            if (otherOption) return "an option was let through to the game";
            if (!out.str().empty() || !err.str().empty()) return "the game's start printed option output";
            break;
        case 0:
            if (out.str().empty() || !err.str().empty()) return "help or version went elsewhere than standard output";
            break;
        case 2:
            if (err.str().rfind("quillmere: unknown option '", 0) != 0 &&
                err.str().rfind("quillmere: option '", 0) != 0 &&
                err.str().rfind("quillmere: --render-scale takes a number from 0.5 to 1, not '", 0) != 0 &&
                err.str().rfind("quillmere: unknown window system '", 0) != 0)
                return "an unknown option without its line";
            if (!out.str().empty()) return "an unknown option printed on standard output";
            break;
        default: return "exit code " + std::to_string(code);
    }
    if (code != -1 && !anyOption) return "options handled where there were none";

    // The width and height: every argument read as one.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        int read = -7, expected = -7;
        const bool ok = parseSizeArgument(arguments[i].c_str(), read);
        if (ok != referenceSize(arguments[i], expected))
            return std::string(ok ? "a size read from '" : "no size read from '") + arguments[i] + "'";
        if (ok && read != expected) return "the size read from '" + arguments[i] + "' is " + std::to_string(read);
        if (!ok && read != -7) return "a size that was not read changed its output";
    }
    return "";
}

}  // namespace fuzz
