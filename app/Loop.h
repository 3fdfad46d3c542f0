#pragma once
// The entry point's run: start-up, the frame loop and teardown.
#include <GL/glew.h>

struct GLFWwindow;

// Locals of the entry point that live across loop passes.
struct LoopState {
    bool running = true;
    double lastTime = 0.0;   // seconds on the GLFW timer
    float frameTime = 0.0f;  // dt of the current pass
    float keyCooldown = 0.0f;
    bool moved = false;      // an arrow key was down in this pass
    // When above 0, every pass takes this dt instead of the timer's, which
    // makes a run repeatable (tests, benchmark).
    float fixedFrameTime = 0.0f;
};

// Reads a decimal int the way stream extraction does: leading white space
// skipped, reading stops at the first character that cannot continue the
// number; fails when nothing is read or the number does not fit an int.
bool parseSizeArgument(const char* text, int& out);

// The largest window side the game asks for: the viewport limit that every
// GL 4.x implementation guarantees, and well inside X's 16-bit window sizes.
constexpr int MaxWindowSize = 16384;

// Whether a window of this size may be requested at all.
bool windowSizeSupported(int width, int height);

// One line on standard error for a non-zero OpenGL error code.
void reportGlError(GLenum code);

// The loop asks the window's framebuffer size (pixels) through this; tests
// can stand in a minimised window.
using FramebufferSizeQuery = void (*)(GLFWwindow* window, int* width, int* height);
extern FramebufferSizeQuery framebufferSizeQuery;

// How long a pass that draws nothing (minimised window) waits for events.
constexpr double HiddenPassSeconds = 1.0 / 60.0;

// One pass of the frame loop (clear, time, poll, keys, update, draw, present,
// error check; nothing is drawn or presented while the framebuffer has no
// area). Returns false when the loop must end before the next pass.
bool runFramePass(GLFWwindow* window, LoopState& state);

// Releases what the entry point owns: the shader, the skybox, the world.
void cleanup();

// The whole program: returns the process exit code.
int runGame(int argc, char** argv);
