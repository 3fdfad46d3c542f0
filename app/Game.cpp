#include "app/Game.h"

#include <iostream>
#include <vector>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/CommandLine.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Loop.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Sound.h"
#include "app/Startup.h"
#include "core/Console.h"
#include "core/DataPaths.h"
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

}  // namespace

int runGame(int argc, char** argv) {
    if (const int code = handleOptions(argc, argv, std::cout, std::cerr); code >= 0) return code;

    requestWindowPlatform(platformOption(argc, argv));
    const bool muted = muteOption(argc, argv);
    float fixedScale = 1.0f;
    const bool scaleFixed = renderScaleOption(argc, argv, fixedScale);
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
    }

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
    // Last before the loop: the device's mixer starts playing from here.
    startSound(muted);

    LoopState state;
    while (state.running && !glfwWindowShouldClose(window)) runFramePass(window, state);

    cleanup();
    stopSound();
    glfwTerminate();
    return 0;
}
