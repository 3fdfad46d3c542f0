#include "app/Startup.h"

#include <algorithm>
#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/CommandLine.h"
#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Keyboard.h"
#include "app/Level.h"
#include "app/WaylandSeat.h"
#include "app/World.h"
#include "core/WindowPlatform.h"
#include "render/DebugDrawer.h"

#include <cstdlib>

namespace {

bool windowSystemRunning = false;
std::string startFailure;
std::string glfwReport;

#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
#define QUILLMERE_GLFW_PLATFORMS 1
#endif

bool startChosenPlatform(WindowPlatform platform) {
#ifdef QUILLMERE_GLFW_PLATFORMS
    const int wanted = platform == WindowPlatform::X11 ? GLFW_PLATFORM_X11 : GLFW_PLATFORM_WAYLAND;
    if (!glfwPlatformSupported(wanted)) {
        startFailure = std::string(platformName(platform)) + ": this GLFW has no back end for it; " +
                       platformAdvice(platform == WindowPlatform::X11 ? WindowPlatform::Wayland : WindowPlatform::X11);
        return false;
    }
    if (platform == WindowPlatform::Wayland && checkWaylandSeat() == SeatCheck::Absent) {
        startFailure = "Wayland: the compositor offers no seat (no input), and GLFW " +
                       std::to_string(GLFW_VERSION_MAJOR) + "." + std::to_string(GLFW_VERSION_MINOR) +
                       " cannot start without one; run it on an X display (Xwayland) with --platform=x11";
        return false;
    }
    glfwInitHint(GLFW_PLATFORM, wanted);
#else
    // GLFW before 3.4 is built for X11 alone.
    if (platform == WindowPlatform::Wayland) {
        startFailure = "Wayland: this build's GLFW " + std::to_string(GLFW_VERSION_MAJOR) + "." +
                       std::to_string(GLFW_VERSION_MINOR) +
                       " has X11 only; run it on an X display (Xwayland on a Wayland desktop) with --platform=x11";
        return false;
    }
#endif
    // GLFW's own words say why a back end did not start; they go into the
    // game's one fatal line, not onto standard error by themselves.
    glfwReport.clear();
    const GLFWerrorfun previous = glfwSetErrorCallback([](int, const char* text) { glfwReport = text; });
    const bool started = glfwInit() == GLFW_TRUE;
    glfwSetErrorCallback(previous);
    if (!started)
        startFailure = (glfwReport.empty() ? std::string(platformName(platform)) + ": could not start" : glfwReport) +
                       "; " + platformAdvice(platform);
    return started;
}

}  // namespace

bool startWindowSystem(const char* platform) {
    if (windowSystemRunning) return true;
    startFailure.clear();
    const char* requested = platform ? platform : std::getenv("QUILLMERE_PLATFORM");
    const PlatformChoice choice =
        chooseWindowPlatform(requested, std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
    if (!choice.error.empty()) {
        startFailure = choice.error + (platform ? " (--platform)" : " (QUILLMERE_PLATFORM)");
        return false;
    }
    windowSystemRunning = startChosenPlatform(choice.platform);
    return windowSystemRunning;
}

void stopWindowSystem() {
    glfwTerminate();
    windowSystemRunning = false;
}

const std::string& windowSystemFailure() { return startFailure; }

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
        stopWindowSystem();
        opened.failure = StartFailure::Window;
        return opened;
    }

    glfwMakeContextCurrent(window);
    // A tap that begins and ends between two polls still reads as pressed
    // once; without it most taps are lost at a slow frame rate.
    glfwSetInputMode(window, GLFW_STICKY_KEYS, GLFW_TRUE);
    // Comforts: the right-drag look takes the mouse's events.
    watchMouse(window);
    watchFocus(window);
    // The keys that act once per press also hear of each press, for the
    // taps polling cannot see.
    glfwSetKeyCallback(window, [](GLFWwindow*, int key, int, int action, int) { noteKeyEvent(key, action); });
    // Core-profile entry points such as glGenVertexArrays stay null without it.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) {
        glfwDestroyWindow(window);
        stopWindowSystem();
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

namespace {

// The window's place and size before it went fullscreen.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
} windowed;

// The monitor that shows most of the window; the primary one if none does.
GLFWmonitor* monitorOf(GLFWwindow* window) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* best = glfwGetPrimaryMonitor();
    long bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (!mode) continue;
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const long w = std::max(0, std::min(wx + ww, mx + mode->width) - std::max(wx, mx));
        const long h = std::max(0, std::min(wy + wh, my + mode->height) - std::max(wy, my));
        if (w * h > bestArea) {
            bestArea = w * h;
            best = monitors[i];
        }
    }
    return best;
}

}  // namespace

void windowedSize(GLFWwindow* window, int& width, int& height) {
    if (comforts.fullscreen) {
        width = windowed.width;
        height = windowed.height;
        return;
    }
    glfwGetWindowSize(window, &width, &height);
}

void switchFullscreen(GLFWwindow* window) {
    if (!window) {
        comforts.fullscreen = !comforts.fullscreen;
        return;
    }
    if (!comforts.fullscreen) {
        GLFWmonitor* monitor = monitorOf(window);
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            std::cout << "Fullscreen: no monitor found" << std::endl;
            return;
        }
        glfwGetWindowPos(window, &windowed.x, &windowed.y);
        glfwGetWindowSize(window, &windowed.width, &windowed.height);
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        comforts.fullscreen = true;
        std::cout << "Fullscreen on, " << mode->width << " x " << mode->height << std::endl;
    } else {
        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, windowed.width, windowed.height, GLFW_DONT_CARE);
        comforts.fullscreen = false;
        std::cout << "Fullscreen off, " << windowed.width << " x " << windowed.height << std::endl;
    }
    // A new monitor may have reset it.
    glfwSwapInterval(1);
}
