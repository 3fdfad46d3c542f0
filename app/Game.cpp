#include "app/Game.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/CommandLine.h"
#include "app/Comforts.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Hud.h"
#include "app/LaunchSettings.h"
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

// What the player has set now: the comforts and the window's size while it
// is not fullscreen.
PlayerChoices playerChoices(GLFWwindow* window) {
    PlayerChoices now;
    now.muted = comforts.muted;
    now.fullscreen = comforts.fullscreen;
    now.helpShown = comforts.helpShown;
    windowedSize(window, now.width, now.height);
    return now;
}

// The largest monitor's size (the one with the most pixels), 0 x 0 when
// the window system names none.
void largestMonitor(int& width, int& height) {
    width = height = 0;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && static_cast<long>(mode->width) * mode->height > static_cast<long>(width) * height) {
            width = mode->width;
            height = mode->height;
        }
    }
}

// The settings a key changes in a game (the window's size changes with a
// drag and is kept at the end).
struct KeyedSettings {
    bool muted, fullscreen, helpShown;
    bool operator==(const KeyedSettings& other) const {
        return muted == other.muted && fullscreen == other.fullscreen && helpShown == other.helpShown;
    }
};
KeyedSettings keyedSettings() { return {comforts.muted, comforts.fullscreen, comforts.helpShown}; }

// QUILLMERE_FRAME_MARKS=1: a line after each frame presented, for the tests
// that wait for the frame showing what they asked for.
bool frameMarksRequested() {
    const char* value = std::getenv("QUILLMERE_FRAME_MARKS");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

int runGame(int argc, char** argv) {
    const LaunchOptions options = readCommandLine(argc, argv, std::cout, std::cerr);
    if (options.exitCode >= 0) return options.exitCode;

    LaunchSettings launch(options, settings::defaultFolder(), std::cout);
    const StartChoices& start = launch.start();
    if (!startWindowSystem(options.platform)) fatalError("ERROR: Could not init glfw (" + windowSystemFailure() + ")");

    WindowRequest request;
    request.debugContext = glDebugRequested();
    // One frame per display refresh where the driver can wait for it.
    request.swapInterval = 1;

    if (options.sizeGiven) {
        std::cout << "you are executing '" << shownName(options.program) << "'" << std::endl;
        if (!options.widthRead) fatalError("ERROR: Could not parse first command line argument");
        if (!options.heightRead) fatalError("ERROR: Could not parse second command line argument");
        std::cout << options.width << " " << options.height << std::endl;
    }
    if (start.sized) {
        request.width = start.width;
        request.height = start.height;
        // A size asked for that no monitor shows whole would only cost
        // memory and time (a 16384 x 16384 window takes gigabytes and most
        // of a minute to close): the largest monitor's size instead. The
        // default fits any screen a player has; it is left as it is.
        int screenWidth = 0, screenHeight = 0;
        largestMonitor(screenWidth, screenHeight);
        const int askedWidth = request.width, askedHeight = request.height;
        if (fitWindowSize(request.width, request.height, screenWidth, screenHeight)) {
            std::cout << "Window " << askedWidth << " x " << askedHeight << " is larger than the screen ("
                      << screenWidth << " x " << screenHeight << "): opening " << request.width << " x "
                      << request.height << std::endl;
            // The next save keeps the size the window could have.
            launch.correctKeptSize(request.width, request.height);
        }
    }

    locateGameData();

    const OpenedWindow opened = openGameWindow(request);
    if (opened.failure == StartFailure::Glew) fatalError("ERROR: Could not initialize glew");
    if (!opened.window) fatalError("ERROR: Could not create window");
    GLFWwindow* window = opened.window;
    // The GL draws no larger than its viewport can be (in window units: a
    // high-density screen has more pixels than units).
    GLint largestViewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largestViewport);
    int width = 0, height = 0, pixelsWide = 0, pixelsHigh = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwGetFramebufferSize(window, &pixelsWide, &pixelsHigh);
    const int askedWidth = width, askedHeight = height;
    if (fitWindowSize(width, height,
                      static_cast<int>(static_cast<long>(largestViewport[0]) * width / std::max(1, pixelsWide)),
                      static_cast<int>(static_cast<long>(largestViewport[1]) * height / std::max(1, pixelsHigh)))) {
        std::cout << "Window " << askedWidth << " x " << askedHeight << " is larger than the GL can draw ("
                  << largestViewport[0] << " x " << largestViewport[1] << " pixels): making it " << width << " x "
                  << height << std::endl;
        glfwSetWindowSize(window, width, height);
        launch.correctKeptSize(width, height);
    }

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
    // The window's own size before fullscreen: what the end compares with.
    PlayerChoices begun = playerChoices(window);
    if (start.fullscreen) switchFullscreen(window);
    comforts.helpShown = start.helpShown;
    // Last before the loop: the device's mixer starts playing from here.
    comforts.muted = start.muted;
    startSound(comforts.muted);
    begun.muted = comforts.muted;
    begun.fullscreen = comforts.fullscreen;
    begun.helpShown = comforts.helpShown;
    launch.begin(begun);

    LoopState state;
    // A setting a key changed is kept at once (a game that ends badly loses
    // nothing of it), so that a file that cannot be written is told on the
    // screen, while the player is there to read it: once a game, the
    // console says every time.
    KeyedSettings saved = keyedSettings();
    bool failureShown = false;
    const bool markFrames = frameMarksRequested();
    long framesShown = 0;
    while (state.running && !glfwWindowShouldClose(window)) {
        runFramePass(window, state);
        if (markFrames && state.visible) std::cout << "Frame shown: " << ++framesShown << std::endl;
        if (!launch.kept() || keyedSettings() == saved) continue;
        saved = keyedSettings();
        if (!launch.finish(playerChoices(window)) && !failureShown) {
            showNotice("Settings not saved: " + launch.failure());
            failureShown = true;
        }
    }
    finishWinSaves();
    launch.finish(playerChoices(window));

    cleanup();
    stopSound();
    stopWindowSystem();
    return 0;
}
