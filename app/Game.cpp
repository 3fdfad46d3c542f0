#include "app/Game.h"

#include <iostream>
#include <memory>
#include <vector>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/CommandLine.h"
#include "app/Comforts.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Loop.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Sound.h"
#include "app/Startup.h"
#include "core/Console.h"
#include "core/DataPaths.h"
#include "core/Settings.h"
#include "core/WindowPlatform.h"

namespace {

// The display's refresh rate, or 60 Hz where it says nothing (a virtual
// screen): the frame time the kept render scale aims at.
int displayRefreshRate(GLFWwindow* window) {
    GLFWmonitor* monitor = glfwGetWindowMonitor(window);
    if (!monitor) monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode && mode->refreshRate > 0 ? mode->refreshRate : 60;
}

// What the player set with a key in this game: each setting whose value at
// the end differs from its value at the start; the others stay as the file
// had them (so --mute or a size on the command line changes nothing kept).
struct SettingsAtStart {
    settings::Values kept;
    bool muted = false;
    bool fullscreen = false;
    bool helpShown = false;
    int width = 0;
    int height = 0;
};

settings::Values settingsAtEnd(GLFWwindow* window, const SettingsAtStart& start) {
    settings::Values now = start.kept;
    if (comforts.muted != start.muted) now.soundOn = !comforts.muted;
    if (comforts.fullscreen != start.fullscreen) now.fullscreen = comforts.fullscreen;
    if (comforts.helpShown != start.helpShown) now.helpShown = comforts.helpShown;
    int width = 0, height = 0;
    windowedSize(window, width, height);
    if ((width != start.width || height != start.height) && width > 0 && height > 0) {
        now.width = width;
        now.height = height;
    }
    return now;
}

}  // namespace

int runGame(int argc, char** argv) {
    if (const int code = handleOptions(argc, argv, std::cout, std::cerr); code >= 0) return code;

    requestWindowPlatform(platformOption(argc, argv));
    const bool muted = muteOption(argc, argv);
    float fixedScale = 1.0f;
    const bool scaleFixed = renderScaleOption(argc, argv, fixedScale);
    std::unique_ptr<settings::SettingsFile> settingsFile;
    SettingsAtStart start;
    if (!noSettingsOption(argc, argv)) {
        settingsFile = std::make_unique<settings::SettingsFile>(settings::defaultFolder(), std::cout);
        start.kept = settingsFile->values();
    }
    if (!startWindowSystem()) fatalError("ERROR: Could not init glfw (" + windowSystemFailure() + ")");

    // The sizes are the arguments that are not options (all of them known
    // by now: handleOptions turned the others away).
    std::vector<char*> sizes;
    for (int i = 0; i < argc; ++i) {
        if (i == 0) {
            sizes.push_back(argv[i]);
            continue;
        }
        if (isOptionValue(argc, argv, i)) continue;     // a --ghost or --replay file
        if (renderScaleValue(argc, argv, i)) continue;  // --render-scale and its value
        if (!isOption(argv[i])) sizes.push_back(argv[i]);
    }
    const char* ghostFile = runFileOption(argc, argv, "--ghost");
    const char* replayFile = runFileOption(argc, argv, "--replay");
    argc = static_cast<int>(sizes.size());
    argv = sizes.data();

    WindowRequest request;
    request.debugContext = glDebugRequested();
    // One frame per display refresh where the driver can wait for it.
    request.swapInterval = 1;

    if (argc >= 3) {
        std::cout << "you are executing '" << argv[0] << "'" << std::endl;
        if (!parseSizeArgument(argv[1], request.width))
            fatalError("ERROR: Could not parse first command line argument");
        if (!parseSizeArgument(argv[2], request.height))
            fatalError("ERROR: Could not parse second command line argument");
        std::cout << request.width << " " << request.height << std::endl;
    } else if (start.kept.width > 0 && windowSizeSupported(start.kept.width, start.kept.height)) {
        request.width = start.kept.width;
        request.height = start.kept.height;
    }
    // A size on the command line means that window, not the fullscreen kept.
    const bool startFullscreen = start.kept.fullscreen && argc < 3;

    locateGameData();

    const OpenedWindow opened = openGameWindow(request);
    if (opened.failure == StartFailure::Glew) fatalError("ERROR: Could not initialize glew");
    if (!opened.window) fatalError("ERROR: Could not create window");
    GLFWwindow* window = opened.window;

    buildGame(window);
    renderScale = scaleFixed ? rules::RenderScaleKeeper::fixed(fixedScale)
                             : rules::RenderScaleKeeper(1.0f / static_cast<float>(displayRefreshRate(window)));
    openRecords(std::cout);
    openReplays(std::cout);
    // Someone else's runs: each refused with one line when it cannot be
    // shown, and the game plays on without it.
    if (ghostFile) useRunFile(ghostFile, RunFileUse::Ghost, std::cout);
    if (replayFile) useRunFile(replayFile, RunFileUse::Watch, std::cout);
    windowedSize(window, start.width, start.height);
    if (startFullscreen) switchFullscreen(window);
    comforts.helpShown = start.kept.helpShown;
    // Last before the loop: the device's mixer starts playing from here.
    comforts.muted = muted || !start.kept.soundOn;
    startSound(comforts.muted);
    start.muted = comforts.muted;
    start.fullscreen = comforts.fullscreen;
    start.helpShown = comforts.helpShown;

    LoopState state;
    while (state.running && !glfwWindowShouldClose(window)) runFramePass(window, state);
    if (settingsFile) settingsFile->save(settingsAtEnd(window, start));

    cleanup();
    stopSound();
    glfwTerminate();
    return 0;
}
