/*
 * Turns the arguments into one LaunchOptions value in a single pass from left to right. What
 * isOption turns down is kept as a size; the rest goes through findOption to a row of optionRows,
 * whose take function stores the value or hands back an answer for readCommandLine to print. Sizes
 * are judged only after the loop, when the options' own values have been set apart from them. The
 * last two functions check and limit numbers already read and play no part in the reading itself.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <utility>

#include "app/BuildInfo.h"
#include "core/Console.h"
#include "core/DataPaths.h"
#include "core/RenderScale.h"
#include "core/WindowPlatform.h"

// A lone "-" is no option either: it is kept as a size, which parseSizeArgument then cannot read.
// The cast is needed because isdigit is undefined for negative char values.
bool isOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0' && !std::isdigit(static_cast<unsigned char>(argument[1]));
}

std::string usageText() {
    std::string text =
        "Usage: quillmere [WIDTH HEIGHT]\n"
        "       quillmere [--platform=x11|wayland] [--mute] [--no-settings] [--render-scale S]\n"
        "                 [--ghost FILE] [--replay FILE] [WIDTH HEIGHT]\n"
        "       quillmere --help | --version\n"
        "\n"
        "Push a cube through a lit, shadowed level with the arrow keys; pass the goal\n"
        "line to win.\n"
        "\n"
        "  WIDTH HEIGHT     window size in pixels (default 1600 900)\n"
        "  -h, --help       print this text and exit\n"
        "  --version        print the version and exit\n"
        "  --mute           start with the sound off (M turns it on)\n"
        "  --render-scale S draw the 3D frame at S (0.5 to 1) of the window's resolution, sharpened\n"
        "                   up to it; without it the game keeps its frame rate by moving the scale\n"
        "  --ghost FILE     race the run kept in FILE (a replay file) instead of the best kept one\n"
        "  --replay FILE    start by watching the run kept in FILE\n"
        "  --no-settings    start with the default settings and keep none\n"
        "  --platform=NAME  the window system, x11 or wayland (or QUILLMERE_PLATFORM=NAME);\n"
        "                   without it X11 whenever DISPLAY is set, else Wayland\n"
        "\n"
        "Controls:\n"
        "  arrow keys       push the cube; Page Up / Page Down push it down / up\n"
        "  I / O            tilt the level\n"
        "  K                follow camera / free camera (W S A D, Space, C fly it)\n"
        "  F3 F4 F8 F9      wireframe, texture filtering, frustum culling, blending\n"
        "  F10              debug overlay\n"
        "  F1 F2            key help, frame-rate readout\n"
        "  R                restart from the start\n"
        "  P                pause / go on\n"
        "  M                sound off / on\n"
        "  G                the ghost of the best kept run on / off\n"
        "  V                watch the best kept run (P, arrows: pause, seek, speed; V ends)\n"
        "  F11 F12          fullscreen, save a screenshot (quillmere-<date>-<time>.png)\n"
        "  right-drag       free camera: turn it and look up / down with the mouse\n"
        "  gamepad:         left stick or d-pad push the cube, Start pauses,\n"
        "                   Back shows the key help, A restarts, Y watches the best run\n"
        "  keypad + - * /   cel shading: colour levels, light steps\n"
        "  Escape           quit\n"
        "\n"
        "Best times: the ten best runs, kept in $XDG_DATA_HOME/quillmere/records.txt\n"
        "(else ~/.local/share/quillmere/records.txt); F1 shows the best three.\n"
        "Settings: sound, fullscreen, window size and key help as last set with a key,\n"
        "kept in $XDG_CONFIG_HOME/quillmere/settings.ini (else ~/.config/quillmere/);\n"
        "the command line wins over them.\n"
        "\n"
        "Files: resources/ and the shader pair, both from the first of these places\n"
        "that has them:\n";
    // The places are worked out on each call from where the executable lies, so the text shows the
    // folders for this start rather than a fixed list.
    for (const DataFolder& folder : dataFolderCandidates(executableFolder()))
        text += "  " + folder.place + ": " + shownFolder(folder.resources + "resources") + " and " +
                shownFolder(folder.shaders) + "\n";
    return text;
}

namespace {

// How an option takes its value.
enum class Takes {
    Nothing,     // --mute; "--mute=yes" is no option of the game's
    Value,       // --ghost FILE or --ghost=FILE; the next argument whatever it looks like
    AfterEquals  // --platform=NAME only
};

// What reading one option did: the option's value kept in the launch
// options, an answer to print, or a refusal (its line, after "quillmere: ").
struct Taken {
    // Kept is the default, so an empty Taken means that the option was accepted.
    enum Kind { Kept, Usage, Version, Refused } kind = Kept;
    std::string refusal;
};

Taken refused(std::string line) { return {Taken::Refused, std::move(line)}; }

// A run's file: `value` is null when the option ends the command line.
Taken takeFile(const char* argument, const char* value, const char*& file) {
    // "--ghost" at the end of the line gives null and "--ghost=" gives an empty text; both are
    // refused. Anything else passes, so "--ghost --mute" takes "--mute" as the file's name.
    // Whether the file exists is not checked here.
    if (value == nullptr || *value == '\0') return refused(std::string("option '") + argument + "' needs a file");
    file = value;
    return {};
}

// Every option of the game: a new one is a row here, a field in
// LaunchOptions and a line in usageText.
struct OptionRow {
    const char* name;
    Takes takes;
    // `argument` as given; `value` null for Takes::Nothing or a missing one.
    Taken (*take)(const char* argument, const char* value, LaunchOptions& options);
};

// Names are compared in full, so the order of the rows does not matter and no name can hide a
// longer one.
const OptionRow optionRows[] = {
    {"--help", Takes::Nothing,
     [](const char*, const char*, LaunchOptions&) {
         return Taken{Taken::Usage, ""};
     }},
    {"-h", Takes::Nothing,
     [](const char*, const char*, LaunchOptions&) {
         return Taken{Taken::Usage, ""};
     }},
    {"--version", Takes::Nothing,
     [](const char*, const char*, LaunchOptions&) {
         return Taken{Taken::Version, ""};
     }},
    {"--mute", Takes::Nothing,
     [](const char*, const char*, LaunchOptions& options) {
         options.muted = true;
         return Taken{};
     }},
    {"--no-settings", Takes::Nothing,
     [](const char*, const char*, LaunchOptions& options) {
         options.noSettings = true;
         return Taken{};
     }},
    {"--render-scale", Takes::Value,
     [](const char*, const char* value, LaunchOptions& options) {
         // A missing value becomes an empty text, because both strtof and the message below need a
         // real string.
         const char* text = value ? value : "";
         if (!parseRenderScale(text, options.renderScale))
             return refused(std::string("--render-scale takes a number from 0.5 to 1, not '") + text + "'");
         // "--render-scale 1" leaves the same number as the default, and only this flag tells the
         // two apart.
         options.scaleFixed = true;
         return Taken{};
     }},
    {"--ghost", Takes::Value,
     [](const char* argument, const char* value, LaunchOptions& options) {
         return takeFile(argument, value, options.ghostFile);
     }},
    {"--replay", Takes::Value,
     [](const char* argument, const char* value, LaunchOptions& options) {
         return takeFile(argument, value, options.replayFile);
     }},
    {"--platform", Takes::AfterEquals,
     [](const char*, const char* value, LaunchOptions& options) {
         // The value cannot be null here: an AfterEquals row is found only through its '='. It may
         // be empty, as in "--platform=".
         const std::string error = platformNameError(value);
         if (!error.empty()) return refused(error + " for --platform");
         options.platform = value;
         return Taken{};
     }},
};

// The text after "NAME=" in the argument, or null.
const char* afterEquals(const char* argument, const char* name) {
    const std::size_t length = std::strlen(name);
    // The comparison comes first: once it holds, the argument has at least `length` characters and
    // argument[length] is at worst its end. With "--ghost" the length is 7, so "--ghost=a.txt"
    // gives "a.txt", while "--ghosts=a.txt" has an 's' there and gives null.
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return nullptr;
    return argument + length + 1;
}

// The row the argument names, and its value: after '=' or, for a row that
// takes a value, the next argument (which moves `at` onto it).
const OptionRow* findOption(int argc, char** argv, int& at, const char*& value) {
    const char* argument = argv[at];
    value = nullptr;
    for (const OptionRow& row : optionRows) {
        // A bare "--platform" is passed over here and has no '=' for the test below, so it ends as
        // an unknown option.
        if (row.takes != Takes::AfterEquals && std::strcmp(argument, row.name) == 0) {
            // `at` is the caller's loop index, so moving it also keeps the value from being read
            // again as an option or a size. On the last argument it stays put and the value
            // remains null.
            if (row.takes == Takes::Value && at + 1 < argc) value = argv[++at];
            return &row;
        }
        if (row.takes == Takes::Nothing) continue;
        if (const char* after = afterEquals(argument, row.name)) {
            value = after;
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

LaunchOptions readCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err) {
    LaunchOptions options;
    if (argc > 0) options.program = argv[0];
    const char* sizes[2] = {nullptr, nullptr};
    int sizeCount = 0;
    // The last option that took the next argument as its value, and that
    // value: a lone number after it was likely meant with it as a size.
    const char* tookNext = nullptr;
    const char* itsValue = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!isOption(argument)) {
            // A third size and later ones are dropped without a message.
            if (sizeCount < 2) sizes[sizeCount++] = argument;
            continue;
        }
        const char* value = nullptr;
        // findOption may move i, and comparing it with this copy shows whether the next argument
        // was used up. "--ghost=800" does not move it and is not remembered as a possible lost
        // width.
        const int at = i;
        const OptionRow* row = findOption(argc, argv, i, value);
        if (i != at) {
            tookNext = argument;
            itsValue = value;
        }
        const Taken taken =
            row ? row->take(argument, value, options) : refused(std::string("unknown option '") + argument + "'");
        switch (taken.kind) {
            // This continues the for loop, not the switch; the cases that break out reach the
            // return below and end the reading.
            case Taken::Kept: continue;
            case Taken::Usage: out << usageText() << std::flush; break;
            case Taken::Version: out << "quillmere " << QUILLMERE_VERSION << std::endl; break;
            // The argument in it as a name is shown: one line, nothing for the terminal to obey.
            case Taken::Refused:
                err << "quillmere: " << shownName(taken.refusal) << "\n" << usageText() << std::flush;
                break;
        }
        options.exitCode = taken.kind == Taken::Refused ? 2 : 0;
        return options;
    }
    if (sizeCount == 1) {
        // A width alone is no window the player can have meant: said, not
        // dropped for the default size.
        std::string line = std::string("'") + sizes[0] + "' alone is no window size: give a width and a height";
        int number = 0;
        // With "--ghost 800 600" the option takes 800, and 600 is left alone, so the line adds
        // that --ghost took '800'. The hint needs only a leading number, so a file called
        // 80days.txt brings it up too. itsValue is set whenever tookNext is.
        if (tookNext && parseSizeArgument(itsValue, number))
            line += std::string(" (") + tookNext + " took '" + itsValue + "' as its value)";
        err << "quillmere: " << shownName(line) << "\n" << usageText() << std::flush;
        options.exitCode = 2;
        return options;
    }
    if (sizeCount == 2) {
        options.sizeGiven = true;
        // Both sides are read even if the first fails: "abc 600" gives widthRead false and
        // heightRead true. Read means only that a number was found, so -5 counts;
        // windowSizeSupported is what turns it down.
        options.widthRead = parseSizeArgument(sizes[0], options.width);
        options.heightRead = parseSizeArgument(sizes[1], options.height);
    }
    return options;
}

bool parseRenderScale(const char* text, float& scale) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // end == text means no number was found, and a character left at end means something follows
    // it: "0.75" passes this part, "0.75x" does not. On failure `scale` keeps its old value.
    if (end == text || *end != '\0' || !rules::QualityLadder::allowed(value)) return false;
    scale = value;
    return true;
}

bool parseSizeArgument(const char* text, int& out) {
    std::istringstream stream(text);
    int value = 0;
    // "1600x900" reads as 1600. A number too large for int makes the extraction fail, and `out` is
    // then left untouched.
    if (!(stream >> value)) return false;
    out = value;
    return true;
}

bool windowSizeSupported(int width, int height) {
    // Both bounds are included: 16384 is accepted, 16385 is not.
    return width >= 1 && height >= 1 && width <= MaxWindowSize && height <= MaxWindowSize;
}

// Each side is cut by itself and the proportions are not kept: 3000 by 1000 with limits of 1920
// and 1080 becomes 1920 by 1000.
bool fitWindowSize(int& width, int& height, int limitWidth, int limitHeight) {
    const bool fits = (limitWidth <= 0 || width <= limitWidth) && (limitHeight <= 0 || height <= limitHeight);
    // A side below 1 stops the cut for both, so 0 by 5000 comes back unchanged with false.
    if (fits || width < 1 || height < 1) return false;
    if (limitWidth > 0) width = std::min(width, limitWidth);
    if (limitHeight > 0) height = std::min(height, limitHeight);
    return true;
}
