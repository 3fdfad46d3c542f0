#include "app/Loop.h"

#include <iostream>

#include <GLFW/glfw3.h>

#include "app/Actions.h"
#include "app/Comforts.h"
#include "app/Frame.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Hud.h"
#include "app/Gamepad.h"
#include "app/Keyboard.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Screenshot.h"
#include "app/Simulation.h"
#include "app/Sound.h"
#include "app/World.h"
#include "core/PhaseHooks.h"
#include "scene/SceneObject.h"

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

FramebufferSizeQuery framebufferSizeQuery = glfwGetFramebufferSize;

ClockQuery clockQuery = glfwGetTime;

void beginPass(GLFWwindow* window, LoopState& state) {
    // The window is cleared where the main pass starts (ScaledFrame), and
    // only when that pass draws into it.
    framePhase(FramePhase::PassBegun);

    // After a day on the timer a float only has steps of 8 ms: subtract
    // first, narrow the difference.
    const double now = clockQuery();
    state.frameTime = state.fixedFrameTime > 0.0f ? state.fixedFrameTime : static_cast<float>(now - state.lastTime);
    state.lastTime = now;

    glfwPollEvents();
    state.running = !keyStateQuery(window, GLFW_KEY_ESCAPE);

    framebufferSizeQuery(window, &state.width, &state.height);
    state.visible = followFramebufferSize(state.width, state.height);
}

ControlSnapshot readControls(GLFWwindow* window) {
    ControlSnapshot input = readKeyboard(window);
    input.merge(readGamepad());
    return input;
}

void controlStep(GLFWwindow* window, LoopState& state) {
    WantedActions wanted = stepControls(readControls(window), state.frameTime, currentControlView(), state.controls);
    steerReplay(wanted);
    applyWantedActions(window, wanted);
    state.moved = wanted.moved;
    // For the world's steps: what is held now, and what waits for a step.
    state.stepInputs.pass(wanted.held, wanted.tapped, wanted.restart);
    // Comforts: the right-drag look.
    lookWithMouse();
}

void worldStep(LoopState& state) {
    // A win's saves told once they are done, paused or not, and so are the
    // checks of the runs shown from elsewhere.
    settleWinSaves();
    settleRunChecks(std::cout);
    state.stepsThisPass = 0;
    // A paused world is not stepped, nor one nobody can see: the pass after
    // P gets one pass's time, never the paused span.
    if (worldPaused() || !state.visible) {
        state.stepInputs.drop();
        // Held where the last pass showed it, between the same two steps.
        showWorld(0.0f, state.stepTimer.fraction(), false);
        return;
    }
    if (watchingReplay()) {
        // A replay shows the bodies where the kept run had them; the level
        // lives around them.
        watchStep(state.frameTime);
        showWorld(state.frameTime, 1.0f, false);
        return;
    }
    const int due = state.stepTimer.due(state.frameTime);
    for (int i = 0; i < due; ++i) stepWorld(state.stepInputs.next());
    state.stepsThisPass = due;
    tellPassJudgements();
    // The trail shows a push that acts: not one waiting for the start to
    // settle.
    const bool pushing = state.moved && simulation->clock.state() != rules::RunClock::Phase::Waiting;
    showWorld(state.frameTime, state.stepTimer.fraction(), pushing);
}

void drawStep(const LoopState& state) {
    if (!state.visible) return;
    // The frame time measured at the top of this pass is the last drawn
    // frame's: what the kept render scale answers to.
    renderScale.frameTook(state.frameTime);
    drawScene();
    // Comforts: the text over the picture, then F12's screenshot of it.
    drawHud(state.width, state.height, state.frameTime);
    framePhase(FramePhase::OverlayEnd);
    takeWantedScreenshot(state.width, state.height);
}

void soundPassStep(const LoopState& state) {
    framePhase(FramePhase::SoundBegin);
    soundStep(state.frameTime, state.visible);
    framePhase(FramePhase::SoundEnd);
}

bool presentStep(GLFWwindow* window, const LoopState& state) {
    if (state.visible) {
        glfwSwapBuffers(window);
    } else {
        // Minimised: the world goes on at about the display's pace without
        // spinning a core on frames nobody sees.
        glfwWaitEventsTimeout(HiddenPassSeconds);
    }
    reportGlError(glGetError());
    return state.running && !glfwWindowShouldClose(window);
}

bool runFramePass(GLFWwindow* window, LoopState& state) {
    beginPass(window, state);
    controlStep(window, state);
    worldStep(state);
    drawStep(state);
    soundPassStep(state);
    return presentStep(window, state);
}

void cleanup() {
    releaseHud();
    scaledFrame.reset();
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
    simulation.reset();
}
