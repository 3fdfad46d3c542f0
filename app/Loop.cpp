#include "app/Loop.h"

#include <iostream>
#include <sstream>

#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>

#include "app/CommandLine.h"
#include "app/Comforts.h"
#include "app/Console.h"
#include "app/DataPaths.h"
#include "app/Frame.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Hud.h"
#include "app/Keyboard.h"
#include "app/Level.h"
#include "app/PhaseHooks.h"
#include "app/Screenshot.h"
#include "app/World.h"
#include "render/DebugDrawer.h"
#include "scene/Player.h"

bool parseSizeArgument(const char* text, int& out) {
    std::istringstream stream(text);
    int value = 0;
    if (!(stream >> value)) return false;
    out = value;
    return true;
}

void reportGlError(GLenum code) {
    if (code == GL_NO_ERROR) return;
    const char* line = "GL: Unknown error.";
    switch (code) {
        case GL_INVALID_ENUM: line = "GL: enum argument out of range."; break;
        case GL_INVALID_VALUE: line = "GL: Numeric argument out of range."; break;
        case GL_INVALID_OPERATION: line = "GL: Operation illegal in current state."; break;
        case GL_OUT_OF_MEMORY: line = "GL: Not enough memory left to execute command."; break;
        case GL_INVALID_FRAMEBUFFER_OPERATION: line = "GL: Framebuffer object is not complete."; break;
        default: break;
    }
    std::cerr << line << std::endl;
}

bool windowSizeSupported(int width, int height) {
    return width >= 1 && height >= 1 && width <= MaxWindowSize && height <= MaxWindowSize;
}

FramebufferSizeQuery framebufferSizeQuery = glfwGetFramebufferSize;

bool runFramePass(GLFWwindow* window, LoopState& state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    framePhase(FramePhase::PassCleared);

    // After a day on the timer a float only has steps of 8 ms: subtract
    // first, narrow the difference.
    const double now = glfwGetTime();
    state.frameTime =
        state.fixedFrameTime > 0.0f ? state.fixedFrameTime : static_cast<float>(now - state.lastTime);
    state.lastTime = now;

    glfwPollEvents();
    state.running = glfwGetKey(window, GLFW_KEY_ESCAPE) != GLFW_PRESS;

    int width = 0;
    int height = 0;
    framebufferSizeQuery(window, &width, &height);
    const bool visible = followFramebufferSize(width, height);

    // Comforts: F1, F2, P, F11, F12 and the mouse look.
    processComfortKeys(window);
    processKeyboard(window, state.frameTime, state.keyCooldown, state.moved);
    lookWithMouse();
    // A paused world is not stepped: the pass after P gets one pass's time,
    // never the paused span.
    if (!worldPaused()) {
        if (state.moved) playerObject->emitParticles(state.frameTime);
        updateScene(state.frameTime);
    }
    if (visible) {
        drawScene();
        // Comforts: the text over the picture, then F12's screenshot of it.
        drawHud(width, height, state.frameTime);
        takeWantedScreenshot(width, height);
        glfwSwapBuffers(window);
    } else {
        // Minimised: the world goes on at about the display's pace without
        // spinning a core on frames nobody sees.
        glfwWaitEventsTimeout(HiddenPassSeconds);
    }
    reportGlError(glGetError());
    return state.running && !glfwWindowShouldClose(window);
}

void cleanup() {
    releaseHud();
    mainShader.reset();
    // The other level objects live to the end of the process; the skybox is
    // the one the entry point releases.
    // The skybox is built as a plain SceneObject, so deleting it through that
    // type is exact even though the class has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
    delete skyboxObject;
#pragma GCC diagnostic pop
    skyboxObject = nullptr;
    delete dynamicsWorld;
    dynamicsWorld = nullptr;
    delete constraintSolver;
    constraintSolver = nullptr;
    delete collisionConfiguration;
    collisionConfiguration = nullptr;
    delete dispatcher;
    dispatcher = nullptr;
    delete broadphase;
    broadphase = nullptr;
}

int runGame(int argc, char** argv) {
    if (const int code = handleOptions(argc, argv, std::cout, std::cerr); code >= 0) return code;

    if (!glfwInit()) fatalError("ERROR: Could not init glfw");

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    const bool glDebug = glDebugRequested();
    hintGlDebugContext(glDebug);

    windowWidth = 1600;
    windowHeight = 900;

    if (argc >= 3) {
        std::cout << "you are executing '" << argv[0] << "'" << std::endl;
        if (!parseSizeArgument(argv[1], windowWidth))
            fatalError("ERROR: Could not parse first command line argument");
        if (!parseSizeArgument(argv[2], windowHeight))
            fatalError("ERROR: Could not parse second command line argument");
        std::cout << windowWidth << " " << windowHeight << std::endl;
    }

    locateGameData();

    // GLFW asserts on negative sizes and X aborts on sizes beyond its 16-bit
    // coordinates, so sizes no display can take never reach them.
    GLFWwindow* window = nullptr;
    if (windowSizeSupported(windowWidth, windowHeight))
        window = glfwCreateWindow(windowWidth, windowHeight, "", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        fatalError("ERROR: Could not create window");
    }

    glfwMakeContextCurrent(window);
    // A tap that begins and ends between two polls still reads as pressed
    // once; without it most taps are lost at a slow frame rate.
    glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
    // Comforts: the right-drag look takes the mouse's events.
    watchMouse(window);
    // The toggles also hear of each press, for the taps polling cannot see.
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) {
        noteKeyEvent(key, action);
        noteComfortKeyEvent(key, action);  // comforts: F1, F2, P, F11, F12
    });
    // Core-profile entry points such as glGenVertexArrays stay null without it.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwTerminate();
        fatalError("ERROR: Could not initialize glew");
    }
    // glewInit itself can leave GL_INVALID_ENUM behind in a core context;
    // that one is not a frame's error.
    glGetError();
    // One frame per display refresh where the driver can wait for it.
    glfwSwapInterval(1);
    startRequestedGlDebugOutput(glDebug);

    debugDrawer = new DebugDrawer();

    LoopState state;
    state.running = true;
    state.lastTime = 0.0;
    state.keyCooldown = 0.0f;

    initPhysics();
    initScene(window);

    while (state.running && !glfwWindowShouldClose(window)) runFramePass(window, state);

    cleanup();
    glfwTerminate();
    return 0;
}
