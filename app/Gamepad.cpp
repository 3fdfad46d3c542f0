#include "app/Gamepad.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

namespace {

static_assert(pad::ButtonCount == GLFW_GAMEPAD_BUTTON_LAST + 1 && pad::Start == GLFW_GAMEPAD_BUTTON_START &&
              pad::Back == GLFW_GAMEPAD_BUTTON_BACK && pad::A == GLFW_GAMEPAD_BUTTON_A &&
              pad::Up == GLFW_GAMEPAD_BUTTON_DPAD_UP && pad::Left == GLFW_GAMEPAD_BUTTON_DPAD_LEFT);
static_assert(pad::AxisCount == GLFW_GAMEPAD_AXIS_LAST + 1 && pad::LeftY == GLFW_GAMEPAD_AXIS_LEFT_Y);
static_assert(pad::Slots == GLFW_JOYSTICK_LAST + 1);

bool glfwPadState(int slot, PadReading& reading) {
    GLFWgamepadstate state;
    if (!glfwGetGamepadState(GLFW_JOYSTICK_1 + slot, &state)) return false;
    for (int i = 0; i < pad::AxisCount; ++i) reading.axes[i] = state.axes[i];
    for (int i = 0; i < pad::ButtonCount; ++i) reading.buttons[i] = state.buttons[i] == GLFW_PRESS;
    return true;
}

const char* glfwPadName(int slot) { return glfwGetGamepadName(GLFW_JOYSTICK_1 + slot); }

// The buttons that act once per press.
struct ButtonBinding {
    pad::Button button;
    Control control;
};
constexpr ButtonBinding pressButtons[] = {
    {pad::Start, Control::Pause},
    {pad::Back, Control::Help},
    {pad::A, Control::Restart},
    {pad::Y, Control::Watch},
    // The d-pad's presses, for a replay being watched.
    {pad::Left, Control::SeekBack},
    {pad::Right, Control::SeekForward},
    {pad::Up, Control::Faster},
    {pad::Down, Control::Slower},
};
// The d-pad, held like the arrow keys.
constexpr ButtonBinding heldButtons[] = {
    {pad::Up, Control::PushForward},
    {pad::Right, Control::PushRight},
    {pad::Left, Control::PushLeft},
    {pad::Down, Control::PushBack},
};

struct Pads {
    bool connected[pad::Slots] = {};
    // Names kept from the connection, for the line when the pad is gone
    // (GLFW no longer knows it then).
    char names[pad::Slots][64] = {};
    int steering = -1;
    PressTracker presses;
};
Pads pads;

void noteConnection(int slot, bool connected) {
    pads.connected[slot] = connected;
    char* name = pads.names[slot];
    if (connected) {
        const char* known = gamepadNameQuery(slot);
        std::snprintf(name, sizeof pads.names[slot], "%s", known ? known : "gamepad");
    }
    std::cout << "gamepad " << slot + 1 << (connected ? " connected: " : " disconnected: ") << name << std::endl;
}

}  // namespace

GamepadStateQuery gamepadStateQuery = glfwPadState;
GamepadNameQuery gamepadNameQuery = glfwPadName;

StickPush stickPush(float x, float y) {
    StickPush push;
    if (!std::isfinite(x) || !std::isfinite(y)) return push;
    const float length = std::hypot(x, y);
    if (!(length > pad::DeadZone)) return push;
    // The travel past the dead zone, as a share of what is left of it; the
    // corners of a square stick's range give no more than full travel.
    const float share = std::min(1.0f, (length - pad::DeadZone) / (1.0f - pad::DeadZone));
    const float sx = x / length * share, sy = y / length * share;
    push.right = std::max(0.0f, sx);
    push.left = std::max(0.0f, -sx);
    push.back = std::max(0.0f, sy);
    push.forward = std::max(0.0f, -sy);
    return push;
}

ControlSnapshot readGamepad() {
    ControlSnapshot snapshot;
    int steering = -1;
    PadReading steer;
    for (int slot = 0; slot < pad::Slots; ++slot) {
        PadReading reading;
        const bool there = gamepadStateQuery(slot, reading);
        if (there != pads.connected[slot]) noteConnection(slot, there);
        if (there && steering < 0) {
            steering = slot;
            steer = reading;
        }
    }
    // Another pad took over: its buttons start afresh.
    if (steering != pads.steering) {
        pads.presses.forget();
        pads.steering = steering;
    }
    if (steering < 0) return snapshot;

    const StickPush push = stickPush(steer.axes[pad::LeftX], steer.axes[pad::LeftY]);
    snapshot.hold(Control::PushForward, push.forward);
    snapshot.hold(Control::PushRight, push.right);
    snapshot.hold(Control::PushLeft, push.left);
    snapshot.hold(Control::PushBack, push.back);
    for (const ButtonBinding& b : heldButtons)
        if (steer.buttons[b.button]) snapshot.hold(b.control);
    // A pad's state has no sticky presses: a button is pressed when it
    // reads down and was up in the pass before.
    for (const ButtonBinding& b : pressButtons) {
        const bool down = steer.buttons[b.button];
        if (pads.presses.read(b.control, down, down)) snapshot.tap(b.control);
        if (pads.presses.held(b.control)) snapshot.hold(b.control);
    }
    return snapshot;
}

void forgetGamepad() {
    pads.presses.forget();
    pads.steering = -1;
    for (bool& c : pads.connected) c = false;
}
