/*
 * Turns arbitrary bytes into command-line arguments, runs readCommandLine on them and checks its
 * answer against a second reading made here. The loop over the arguments builds `expected` and the
 * list of sizes; the exit code and both output streams must then agree with these. Each argument
 * also goes through parseSizeArgument, with strtol as the judge. Only when the code lets the game
 * start are the options compared one by one. The text returned names the first disagreement and is
 * empty when there is none.
 */
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "fuzz/FuzzTargets.h"

namespace fuzz {

namespace {

// A size argument read as strtol reads a leading decimal number, for a
// second opinion on parseSizeArgument: the number the text starts with,
// when there is one that fits an int.
bool referenceSize(const std::string& text, int& out) {
    const char* start = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    // Trailing text is accepted, "12abc" reads as 12, while "abc" leaves end at start and fails.
    // The int limits matter where long is wider than int. On failure `out` stays untouched.
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace

std::string commandLine(const std::uint8_t* data, std::size_t size) {
    // Arguments as the shell hands them over: zero-terminated strings.
    std::vector<std::string> arguments{"quillmere"};
    std::string current;
    // At most 15 arguments follow the program's name; bytes after that are ignored.
    for (std::size_t i = 0; i < size && arguments.size() < 16; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // A tail without its zero still counts, but an empty tail does not. Empty arguments come only
    // from a zero byte: "--mute" and two zeros give "--mute" and "".
    if (!current.empty()) arguments.push_back(current);
    // These pointers, and those kept in `expected`, point into the strings of `arguments`, which
    // must not grow or change from here on.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::ostringstream out, err;
    const LaunchOptions options = readCommandLine(static_cast<int>(arguments.size()), argv.data(), out, err);
    const int code = options.exitCode;
    // What the game must start with, read here a second way: the options
    // the game itself takes, the last of each, and the sizes among the
    // arguments that are neither an option nor its value. Any other option
    // must be answered.
    LaunchOptions expected;
    std::vector<std::string> sizes;
    bool anyOption = false, otherOption = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-", an empty argument and "-5" therefore count as sizes, not options. The cast
        // is needed because isdigit is undefined for negative char values.
        const bool option =
            argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1]));
        if (!option) {
            sizes.push_back(argument);
            continue;
        }
        anyOption = true;
        const bool hasNext = i + 1 < arguments.size();
        // The render scale and its value (next or after '='): for the game
        // when it is a number from 0.5 to 1, else answered with its line.
        if (argument == "--render-scale" || argument.rfind("--render-scale=", 0) == 0) {
            std::string value;
            // "--render-scale" is 14 characters, so anything longer has its '=' at index 14 and
            // its value from 15. With nothing after the '=', or no next argument, the value stays
            // empty and is refused below.
            if (argument.size() > 14) {
                value = argument.substr(15);
            } else if (hasNext) {
                value = arguments[++i];
            }
            char* end = nullptr;
            const float scale = std::strtof(value.c_str(), &end);
            // The range test is negated as a whole so that NaN, which strtof accepts, is refused
            // too. Text left after the number, as in "0.5x", also refuses it.
            if (end == value.c_str() || *end != '\0' || !(scale >= 0.5f && scale <= 1.0f)) {
                otherOption = true;
            } else {
                expected.scaleFixed = true;
                expected.renderScale = scale;
            }
            continue;
        }
        // A run's file, as the next argument (whatever it looks like) or
        // after '='.
        bool runFile = false;
        for (const char* name : {"--ghost", "--replay"}) {
            // A reference to the pointer, so that a later --ghost or --replay replaces the earlier
            // file of the same kind.
            const char*& file = name[2] == 'g' ? expected.ghostFile : expected.replayFile;
            const std::string equals = std::string(name) + "=";
            if (argument == name) {
                runFile = true;
                if (hasNext && !arguments[i + 1].empty())
                    file = arguments[i + 1].c_str();
                else
                    otherOption = true;
                // The next argument is used up even when empty, so it is not counted as a size. In
                // "--ghost --mute" the file is "--mute" and nothing is muted.
                if (hasNext) ++i;
            } else if (argument.rfind(equals, 0) == 0) {
                runFile = true;
                if (argument.size() > equals.size())
                    file = argument.c_str() + equals.size();
                else
                    otherOption = true;
            }
        }
        if (runFile) continue;
        if (argument.rfind("--platform=", 0) == 0 &&
            (argument.substr(11) == "x11" || argument.substr(11) == "wayland")) {
            expected.platform = argument.c_str() + 11;
        } else if (argument == "--mute") {
            expected.muted = true;
        } else if (argument == "--no-settings") {
            expected.noSettings = true;
        } else {
            otherOption = true;
        }
    }
    // -1 lets the game start, 0 means help or version was printed, 2 is a refusal.
    switch (code) {
        case -1:
            if (otherOption) return "an option was let through to the game";
            if (sizes.size() == 1) return "a width without a height was let through";
            if (!out.str().empty() || !err.str().empty()) return "the game's start printed option output";
            break;
        case 0:
            if (out.str().empty() || !err.str().empty()) return "help or version went elsewhere than standard output";
            break;
        case 2:
            // rfind from position 0 tests only the start of the text. The line about a lone size
            // is searched for anywhere, and holds only if exactly one size was given.
            if (err.str().rfind("quillmere: unknown option '", 0) != 0 &&
                err.str().rfind("quillmere: option '", 0) != 0 &&
                err.str().rfind("quillmere: --render-scale takes a number from 0.5 to 1, not '", 0) != 0 &&
                err.str().rfind("quillmere: unknown window system '", 0) != 0 &&
                !(sizes.size() == 1 &&
                  err.str().find("' alone is no window size: give a width and a height") != std::string::npos))
                return "an unknown option without its line";
            if (!out.str().empty()) return "an unknown option printed on standard output";
            break;
        default: return "exit code " + std::to_string(code);
    }
    // Without options, a lone size is the only thing that may keep the game from starting.
    if (code != -1 && !anyOption && sizes.size() != 1) return "options handled where there were none";
    // The first line break must be the one before "Usage: ". An argument holding a line break,
    // echoed as it is, would put another one earlier.
    if (code == 2 && err.str().find('\n') != err.str().find("\nUsage: ")) return "a refusal that is not one line";

    // Every argument read as a size, as the game reads the first two.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        // -7 marks an output nobody wrote. The argument "-7" does not confuse this, since the mark
        // is looked at only when the read failed.
        int read = -7, reference = -7;
        const bool ok = parseSizeArgument(arguments[i].c_str(), read);
        if (ok != referenceSize(arguments[i], reference))
            return std::string(ok ? "a size read from '" : "no size read from '") + arguments[i] + "'";
        if (ok && read != reference) return "the size read from '" + arguments[i] + "' is " + std::to_string(read);
        if (!ok && read != -7) return "a size that was not read changed its output";
    }
    if (code != -1) return "";

    // What the game starts with.
    const auto same = [](const char* a, const char* b) {
        // Compares the texts, not the addresses, and tells an option not given (null) from one
        // given.
        return (a == nullptr) == (b == nullptr) && (!a || std::strcmp(a, b) == 0);
    };
    if (options.muted != expected.muted) return "--mute read wrong";
    if (options.noSettings != expected.noSettings) return "--no-settings read wrong";
    if (!same(options.platform, expected.platform)) return "the window system read wrong";
    if (!same(options.ghostFile, expected.ghostFile)) return "the ghost's file read wrong";
    if (!same(options.replayFile, expected.replayFile)) return "the replay's file read wrong";
    if (options.scaleFixed != expected.scaleFixed ||
        (expected.scaleFixed && options.renderScale != expected.renderScale))
        return "the render scale read wrong";
    // Sizes past the second are ignored, so "800 600 5" still counts as given.
    if (options.sizeGiven != (sizes.size() >= 2)) return "a size given or not, wrongly";
    if (options.sizeGiven) {
        for (int side = 0; side < 2; ++side) {
            int read = 0;
            const bool ok = referenceSize(sizes[static_cast<std::size_t>(side)], read);
            // A size can be given yet not read: "abc 600" must leave widthRead false and still
            // deliver the height 600.
            if ((side == 0 ? options.widthRead : options.heightRead) != ok)
                return std::string(ok ? "no size read from '" : "a size read from '") +
                       sizes[static_cast<std::size_t>(side)] + "'";
            if (ok && (side == 0 ? options.width : options.height) != read)
                return "the size read from '" + sizes[static_cast<std::size_t>(side)] + "' is wrong";
        }
    }

    return "";
}

}  // namespace fuzz
