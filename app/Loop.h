#pragma once
// The frame loop: the steps of one pass and the teardown.
#include <GL/glew.h>

#include "app/Controls.h"
#include "app/Simulation.h"

struct GLFWwindow;

// Locals of the entry point that live across loop passes.
struct LoopState {
    bool running = true;
    double lastTime = 0.0;   // seconds on the clock (clockQuery)
    float frameTime = 0.0f;  // dt of the current pass
    ControlState controls;   // the toggles' cool-down and waiting presses
    bool moved = false;      // an arrow key was down in this pass
    // The world's steps: how many this pass's time holds, and the controls
    // they take.
    sim::StepTimer stepTimer;
    sim::StepInputs stepInputs;
    int stepsThisPass = 0;
    bool visible = true;  // the framebuffer has an area: the pass draws
    int width = 0;        // the framebuffer's size in pixels in this pass
    int height = 0;
    // When above 0, every pass takes this dt instead of the timer's, which
    // makes a run repeatable (tests, benchmark).
    float fixedFrameTime = 0.0f;
};

// One line on standard error for a non-zero OpenGL error code.
void reportGlError(GLenum code);

// The loop asks the window's framebuffer size (pixels) through this; tests
// can stand in a minimised window.
using FramebufferSizeQuery = void (*)(GLFWwindow* window, int* width, int* height);
extern FramebufferSizeQuery framebufferSizeQuery;

// How long a pass that draws nothing (minimised window) waits for events.
constexpr double HiddenPassSeconds = 1.0 / 60.0;

// The clock the frame time is taken from, in seconds. The game reads GLFW's
// timer, which starts at glfwInit, so the first pass's frame time covers the
// whole load; tests can play a script of times instead.
using ClockQuery = double (*)();
extern ClockQuery clockQuery;

// The steps of one pass of the frame loop, in this order. A pass that skips
// drawing (the soak's logic runs) leaves out drawStep only.
//
// Clears the window, takes the frame time (the clock, or fixedFrameTime),
// polls events, reads Escape and fits the lens to the framebuffer.
void beginPass(GLFWwindow* window, LoopState& state);
// Both devices' reading in this pass: the keyboard's snapshot and the
// gamepad's, merged.
ControlSnapshot readControls(GLFWwindow* window);
// The controls: the devices' reading, the step that answers it and the
// calls that carry the answer out; then the mouse look.
void controlStep(GLFWwindow* window, LoopState& state);
// The game itself: the world's fixed steps of 1/60 s that the pass's time
// holds (at most sim::MaxStepsPerFrame), each with the controls as they
// stand; then the picture's side: the bodies between their last two steps,
// the camera, the particles, the ghost.
void worldStep(LoopState& state);
// Renders the frame into the back buffer, unless the window has no area.
void drawStep(const LoopState& state);
// The sound follows the frame: the listener at the camera it was drawn
// from, the world's sounds of this pass.
void soundPassStep(const LoopState& state);
// Presents the frame (or waits a moment while minimised) and reports a GL
// error. Returns false when the loop must end before the next pass.
bool presentStep(GLFWwindow* window, const LoopState& state);

// One pass of the frame loop: the steps above. Nothing is drawn or presented
// while the framebuffer has no area. Returns false when the loop must end
// before the next pass.
bool runFramePass(GLFWwindow* window, LoopState& state);

// Releases what the entry point owns: the shader, the skybox, the world.
void cleanup();
