#include "app/CommandLine.h"

#include <cctype>
#include <cstring>
#include <ostream>
#include <sstream>

#include "app/BuildInfo.h"
#include "core/DataPaths.h"
#include "core/WindowPlatform.h"

bool isOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0' && !std::isdigit(static_cast<unsigned char>(argument[1]));
}

std::string usageText() {
    std::string text =
        "Usage: quillmere [WIDTH HEIGHT]\n"
        "       quillmere [--platform=x11|wayland] [--mute] [--no-settings] [WIDTH HEIGHT]\n"
        "       quillmere --help | --version\n"
        "\n"
        "Push a cube through a lit, shadowed level with the arrow keys; pass the goal\n"
        "line to win.\n"
        "\n"
        "  WIDTH HEIGHT     window size in pixels (default 1600 900)\n"
        "  -h, --help       print this text and exit\n"
        "  --version        print the version and exit\n"
        "  --mute           start with the sound off (M turns it on)\n"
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
        "  F11 F12          fullscreen, save a screenshot (quillmere-<date>-<time>.png)\n"
        "  right-drag       free camera: turn it and look up / down with the mouse\n"
        "  gamepad:         left stick or d-pad push the cube, Start pauses,\n"
        "                   Back shows the key help, A restarts\n"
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

int handleOptions(int argc, char** argv, std::ostream& out, std::ostream& err) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!isOption(argument)) continue;
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            out << usageText() << std::flush;
            return 0;
        }
        if (std::strcmp(argument, "--mute") == 0 || std::strcmp(argument, "--no-settings") == 0) continue;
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
