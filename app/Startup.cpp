#include "app/Startup.h"

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Keyboard.h"
#include "app/Level.h"
#include "app/Loop.h"
#include "app/World.h"
#include "render/DebugDrawer.h"

bool startWindowSystem() { return glfwInit() == GLFW_TRUE; }

OpenedWindow openGameWindow(const WindowRequest& request) {
    OpenedWindow opened;
    if (!startWindowSystem()) {
        opened.failure = StartFailure::WindowSystem;
        return opened;
    }
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, request.visible ? GLFW_TRUE : GLFW_FALSE);
    hintGlDebugContext(request.debugContext);

    windowWidth = request.width;
    windowHeight = request.height;
    // GLFW asserts on negative sizes and X aborts on sizes beyond its 16-bit
    // coordinates, so sizes no display can take never reach them.
    GLFWwindow* window = nullptr;
    if (windowSizeSupported(request.width, request.height))
        window = glfwCreateWindow(request.width, request.height, "", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        opened.failure = StartFailure::Window;
        return opened;
    }

    glfwMakeContextCurrent(window);
    // A tap that begins and ends between two polls still reads as pressed
    // once; without it most taps are lost at a slow frame rate.
    glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
    // Comforts: the right-drag look takes the mouse's events.
    watchMouse(window);
    // The keys that act once per press also hear of each press, for the
    // taps polling cannot see.
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) { noteKeyEvent(key, action); });
    // Core-profile entry points such as glGenVertexArrays stay null without it.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwDestroyWindow(window);
        glfwTerminate();
        opened.failure = StartFailure::Glew;
        return opened;
    }
    // glewInit itself can leave GL_INVALID_ENUM behind in a core context;
    // that one is not a frame's error.
    glGetError();
    if (request.swapInterval >= 0) glfwSwapInterval(request.swapInterval);
    if (request.debugContext && request.debugReport)
        opened.debugOutput = enableGlDebugOutput(request.debugReport);
    else
        startRequestedGlDebugOutput(request.debugContext);
    opened.window = window;
    return opened;
}

void buildGame(GLFWwindow* window, DebugDrawer* drawer) {
    debugDrawer = drawer ? drawer : new DebugDrawer();
    initPhysics();
    initScene(window);
}
