#include "app/Game.h"

#include <iostream>
#include <memory>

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
    const LaunchOptions options = readCommandLine(argc, argv, std::cout, std::cerr);
    if (options.exitCode >= 0) return options.exitCode;

    std::unique_ptr<settings::SettingsFile> settingsFile;
    SettingsAtStart start;
    if (!options.noSettings) {
        settingsFile = std::make_unique<settings::SettingsFile>(settings::defaultFolder(), std::cout);
        start.kept = settingsFile->values();
    }
    if (!startWindowSystem(options.platform)) fatalError("ERROR: Could not init glfw (" + windowSystemFailure() + ")");

    WindowRequest request;
    request.debugContext = glDebugRequested();
    // One frame per display refresh where the driver can wait for it.
    request.swapInterval = 1;

    if (options.sizeGiven) {
        std::cout << "you are executing '" << options.program << "'" << std::endl;
        if (!options.widthRead) fatalError("ERROR: Could not parse first command line argument");
        if (!options.heightRead) fatalError("ERROR: Could not parse second command line argument");
        request.width = options.width;
        request.height = options.height;
        std::cout << request.width << " " << request.height << std::endl;
    } else if (start.kept.width > 0 && windowSizeSupported(start.kept.width, start.kept.height)) {
        request.width = start.kept.width;
        request.height = start.kept.height;
    }
    // A size on the command line means that window, not the fullscreen kept.
    const bool startFullscreen = start.kept.fullscreen && !options.sizeGiven;

    locateGameData();

    const OpenedWindow opened = openGameWindow(request);
    if (opened.failure == StartFailure::Glew) fatalError("ERROR: Could not initialize glew");
    if (!opened.window) fatalError("ERROR: Could not create window");
    GLFWwindow* window = opened.window;

    buildGame(window);
    renderScale = options.scaleFixed ? rules::QualityLadder::fixed(options.renderScale)
                                     : rules::QualityLadder(1.0f / static_cast<float>(displayRefreshRate(window)));
    openRecords(std::cout);
    openReplays(std::cout);
    // The frame that crosses the goal line does not wait for the disk.
    saveWinsBesideTheGame(true);
    // Someone else's runs: each refused with one line when it cannot be
    // shown, and the game plays on without it.
    if (options.ghostFile) useRunFile(options.ghostFile, RunFileUse::Ghost, std::cout);
    if (options.replayFile) useRunFile(options.replayFile, RunFileUse::Watch, std::cout);
    windowedSize(window, start.width, start.height);
    if (startFullscreen) switchFullscreen(window);
    comforts.helpShown = start.kept.helpShown;
    // Last before the loop: the device's mixer starts playing from here.
    comforts.muted = options.muted || !start.kept.soundOn;
    startSound(comforts.muted);
    start.muted = comforts.muted;
    start.fullscreen = comforts.fullscreen;
    start.helpShown = comforts.helpShown;

    LoopState state;
    while (state.running && !glfwWindowShouldClose(window)) runFramePass(window, state);
    finishWinSaves();
    if (settingsFile) settingsFile->save(settingsAtEnd(window, start));

    cleanup();
    stopSound();
    stopWindowSystem();
    return 0;
}
