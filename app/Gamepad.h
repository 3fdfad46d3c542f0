#pragma once
// The gamepad as a second device that fills the controls' snapshot, merged
// with the keyboard's: the left stick and the d-pad push like the arrows,
// Start pauses (P), Back shows the help (F1), A restarts (R). The first pad
// that is connected steers; a pad coming or going is one console line.
#include "app/Controls.h"

// A pad's reading in GLFW's standard gamepad layout.
namespace pad {
enum Button { A, B, X, Y, LeftBumper, RightBumper, Back, Start, Guide, LeftThumb, RightThumb, Up, Right, Down, Left };
constexpr int ButtonCount = 15;
enum Axis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
constexpr int AxisCount = 6;
// GLFW's joystick slots.
constexpr int Slots = 16;
// The stick's push starts past this share of its travel, so that a stick
// resting a little off centre does not drift the player.
constexpr float DeadZone = 0.2f;
}  // namespace pad

struct PadReading {
    // Sticks from -1 to 1, +x to the right, +y towards the player (down).
    float axes[pad::AxisCount] = {};
    bool buttons[pad::ButtonCount] = {};
};

// The pad is read only through these, so that tests can connect pads and
// move their sticks without hardware. The defaults ask GLFW. The state
// query answers false when no pad with a gamepad mapping is in the slot.
using GamepadStateQuery = bool (*)(int slot, PadReading& reading);
using GamepadNameQuery = const char* (*)(int slot);
extern GamepadStateQuery gamepadStateQuery;
extern GamepadNameQuery gamepadNameQuery;

// The push of a stick at (x, y): the share of the full push on each arrow's
// control, 0 inside the dead zone, growing with the deflection past it to 1
// at full travel; a diagonal splits the full push between two arrows.
struct StickPush {
    float forward = 0.0f, back = 0.0f, left = 0.0f, right = 0.0f;
};
StickPush stickPush(float x, float y);

// The pads' reading in this pass: every slot asked once, a line for each
// pad connected or disconnected since the last pass, the first connected
// pad's controls in the snapshot.
ControlSnapshot readGamepad();

// As at start-up: no pad known, no button held.
void forgetGamepad();
