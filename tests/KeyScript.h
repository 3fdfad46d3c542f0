#pragma once
// Keys played to the game through the key-state seam: a set of keys held in
// this pass, GLFW's sticky keys for taps between two polls, and the controls'
// pass (snapshot, step, the play state's part of the answer) with what it
// printed. Needs no window: the key codes are GLFW's constants only.
#include <map>
#include <set>
#include <string>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/Actions.h"
#include "app/Controls.h"
#include "app/Keyboard.h"
#include "app/PlayState.h"
#include "app/Simulation.h"

namespace keyscript {

// The keys down in the current pass, for `heldKeyDown`.
inline std::set<int>& heldKeys() {
    static std::set<int> keys;
    return keys;
}

inline bool heldKeyDown(GLFWwindow*, int key) { return heldKeys().count(key) != 0; }

// The force the world's next step puts on the player for what a pass asked
// (the held pushes, each by its share).
inline glm::vec3 pushOf(const WantedActions& wanted) {
    const btVector3 f = sim::pushOf(wanted.held);
    return glm::vec3(f.x(), f.y(), f.z());
}

// GLFW's key state with sticky keys on: a release leaves the key stuck down
// until one read has returned it as pressed. A press also reaches the
// window's key callback, as GLFW's does.
struct StickyKeys {
    enum State { Up, Down, Stuck };
    std::map<int, State> keys;
    void press(int key) {
        keys[key] = Down;
        noteKeyEvent(key, GLFW_PRESS);
    }
    void release(int key) {
        if (keys[key] == Down) keys[key] = Stuck;
    }
    void tap(int key) {
        press(key);
        release(key);
    }
    bool read(int key) {
        State& state = keys[key];
        if (state == Stuck) {
            state = Up;
            return true;
        }
        return state == Down;
    }
};

inline StickyKeys& sticky() {
    static StickyKeys keys;
    return keys;
}

inline bool stickyKeyDown(GLFWwindow*, int key) { return sticky().read(key); }

// The controls' part of a loop pass without the world: the keyboard's
// snapshot, the step, and the comforts and play state carried out (no
// physics, no GL). `wanted` keeps the last pass's answer.
struct ControlPasses {
    ControlState state;
    WantedActions wanted;

    // One pass with whatever the key-state query says; returns the lines.
    std::string step(float dt = 1.0f / 60.0f) {
        testing::internal::CaptureStdout();
        wanted = stepControls(readKeyboard(nullptr), dt, currentControlView(), state);
        applyComforts(nullptr, wanted);
        applyToPlayState(wanted);
        return testing::internal::GetCapturedStdout();
    }
    // One pass with these keys down (through `heldKeyDown`).
    std::string pass(std::set<int> keys, float dt = 1.0f / 60.0f) {
        heldKeys() = std::move(keys);
        std::string out = step(dt);
        heldKeys().clear();
        return out;
    }
    // A tap: down in one pass, up in the next (with sticky keys this is also
    // what a press and release between two polls reads as).
    std::string tap(int key, float dt = 1.0f / 60.0f) {
        std::string out = pass({key}, dt);
        return out + pass({}, dt);
    }
    // Passes with no key down for at least `seconds`.
    std::string idle(float seconds, float dt) {
        std::string out;
        for (int i = 0; i < static_cast<int>(seconds / dt) + 1; ++i) out += pass({}, dt);
        return out;
    }
};

// The base of the tests that drive the controls without a window: the keys
// come from the script (none down at the start), and the play state starts
// and ends as at start-up.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        keyStateQuery = heldKeyDown;
        heldKeys().clear();
        resetPlayState();
    }
    void TearDown() override { resetPlayState(); }
};

}  // namespace keyscript
