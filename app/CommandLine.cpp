#include "app/CommandLine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "app/BuildInfo.h"
#include "core/DataPaths.h"
#include "core/RenderScale.h"
#include "core/WindowPlatform.h"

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
    for (const DataFolder& folder : dataFolderCandidates(executableFolder()))
        text += "  " + folder.place + ": " + shownFolder(folder.resources + "resources") + " and " +
                shownFolder(folder.shaders) + "\n";
    return text;
}

namespace {
// The options that take a file, as the next argument or after '='.
const char* const fileOptions[] = {"--ghost", "--replay"};

bool takesFile(const char* argument) {
    for (const char* name : fileOptions)
        if (std::strcmp(argument, name) == 0) return true;
    return false;
}

// The text after "NAME=" in the argument, or null.
const char* afterEquals(const char* argument, const char* name) {
    const std::size_t length = std::strlen(name);
    if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return nullptr;
    return argument + length + 1;
}
}  // namespace

int handleOptions(int argc, char** argv, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!isOption(argument)) continue;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            out << usageText() << std::flush;
            return 0;
        }
        if (std::strcmp(argument, "--mute") == 0 || std::strcmp(argument, "--no-settings") == 0) continue;
        if (const char* value = renderScaleValue(argc, argv, i)) {
            float scale = 0.0f;
            if (parseRenderScale(value, scale)) continue;
            err << "quillmere: --render-scale takes a number from 0.5 to 1, not '" << value << "'\n"
                << usageText() << std::flush;
            return 2;
        }
        if (takesFile(argument)) {
            if (i + 1 < argc && argv[i + 1][0] != '\0') {
                ++i;  // the file, whatever its name
                continue;
            }
            err << "quillmere: option '" << argument << "' needs a file\n" << usageText() << std::flush;
            return 2;
        }
        if (const char* file = afterEquals(argument, "--ghost") ? afterEquals(argument, "--ghost")
                                                                : afterEquals(argument, "--replay")) {
            if (file[0] != '\0') continue;
            err << "quillmere: option '" << argument << "' needs a file\n" << usageText() << std::flush;
            return 2;
        }
        if (const char* name = platformOptionValue(argument)) {
            const std::string error = platformNameError(name);
            if (error.empty()) continue;
            err << "quillmere: " << error << " for --platform\n" << usageText() << std::flush;
            return 2;
        }
        if (std::strcmp(argument, "--version") == 0) {
            out << "quillmere " << QUILLMERE_VERSION << std::endl;
            return 0;
        }
        err << "quillmere: unknown option '" << argument << "'\n" << usageText() << std::flush;
        return 2;
    }
    return -1;
}

const char* renderScaleValue(int argc, char** argv, int& at) {
    static const char name[] = "--render-scale";
    const char* argument = argv[at];
    if (std::strncmp(argument, name, sizeof name - 1) != 0) return nullptr;
    const char* rest = argument + sizeof name - 1;
    if (*rest == '=') return rest + 1;
    if (*rest != '\0') return nullptr;
    // The value is the next argument; a missing one reads as empty.
    if (at + 1 >= argc) return "";
    return argv[++at];
}

bool parseRenderScale(const char* text, float& scale) {
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    if (end == text || *end != '\0' || !rules::RenderScaleKeeper::allowed(value)) return false;
    scale = value;
    return true;
}

bool renderScaleOption(int argc, char** argv, float& scale) {
    bool found = false;
    for (int i = 1; i < argc; ++i) {
        if (isOptionValue(argc, argv, i)) continue;  // a file named so
        if (const char* value = renderScaleValue(argc, argv, i)) found = parseRenderScale(value, scale);
    }
    return found;
}

const char* runFileOption(int argc, char** argv, const char* name) {
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (isOptionValue(argc, argv, i)) continue;
        if (std::strcmp(argv[i], name) == 0 && i + 1 < argc) {
            file = argv[i + 1];
        } else if (const char* value = afterEquals(argv[i], name)) {
            file = value;
        }
    }
    return file;
}

bool isOptionValue(int argc, char** argv, int i) {
    // From the left: in "--ghost --ghost x", the second is the first's file.
    for (int j = 1; j < i && j < argc; ++j)
        if (takesFile(argv[j])) {
            if (j + 1 == i) return true;
            ++j;
        }
    return false;
}

bool muteOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--mute") == 0) return true;
    return false;
}

bool noSettingsOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-settings") == 0) return true;
    return false;
}

bool parseSizeArgument(const char* text, int& out) {
    std::istringstream stream(text);
    int value = 0;
    if (!(stream >> value)) return false;
    out = value;
    return true;
}

bool windowSizeSupported(int width, int height) {
    return width >= 1 && height >= 1 && width <= MaxWindowSize && height <= MaxWindowSize;
}
