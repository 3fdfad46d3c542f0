#pragma once
// The one way into a running game, shared by the game, the benchmark, the
// soak and the test fixtures: a window with a GL 3.3 core context and GLEW,
// the game's files found, then the game built in it.
#include <string>

#include "app/GlDebug.h"

struct GLFWwindow;
class DebugDrawer;

struct WindowRequest {
    int width = 1600;
    int height = 900;
    bool visible = true;
    // A debug context (QUILLMERE_GL_DEBUG=1 in the game, always in tests).
    bool debugContext = false;
    // With a debug context: where its errors go. Null keeps the game's way,
    // each message once on standard error and "GL debug output: on".
    GlDebugReport debugReport = nullptr;
    // Passed to glfwSwapInterval; below 0 leaves the driver's default.
    int swapInterval = -1;
};

enum class StartFailure {
    None,
    WindowSystem,  // glfwInit failed (no display)
    Window,        // no window of that size or no 3.3 core context
    Glew,          // GLEW could not load the entry points
};

struct OpenedWindow {
    GLFWwindow* window = nullptr;
    StartFailure failure = StartFailure::None;
    bool debugOutput = false;  // the debug output was turned on
};

// glfwInit on the window system chosen on purpose (see core/WindowPlatform.h):
// `platform` if the player named one (--platform=NAME), else
// QUILLMERE_PLATFORM, else X11 whenever DISPLAY is set. False when it cannot
// start; then windowSystemFailure() says which system, why and what to try,
// in one line. The window system starts once: while it runs, a call returns
// true at once (openGameWindow calls it for the tools and tests, which start
// nothing before).
bool startWindowSystem(const char* platform = nullptr);
const std::string& windowSystemFailure();

// glfwTerminate, its windows with it; the next start chooses again.
void stopWindowSystem();

// Creates the window, makes its context current and readies GLEW and the
// debug output, starting the window system first if nothing has. Sets
// windowWidth / windowHeight to the request. On failure the window system is
// stopped again and `failure` says which step failed.
OpenedWindow openGameWindow(const WindowRequest& request);

// Builds the game in the current context: the debug drawer (`drawer`, or a
// new one), the physics world and the level. The game's files must have been
// chosen before (locateGameData or useGameData).
void buildGame(GLFWwindow* window, DebugDrawer* drawer = nullptr);

// F11: the window goes fullscreen on the monitor that shows most of it, or
// back to its place and size. `window` may be null (tests): only the flag
// changes then.
void switchFullscreen(GLFWwindow* window);

// The window's size when it is not fullscreen: its size now, or while
// fullscreen the size F11 gives back.
void windowedSize(GLFWwindow* window, int& width, int& height);
