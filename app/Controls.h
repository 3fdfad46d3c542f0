#pragma once
// The player's controls as plain values: what was held and pressed in a
// pass (a snapshot, filled from the keyboard or any other device) and what
// the game is asked to do about it. The step from one to the other knows no
// window, no GL and no physics; app/Actions carries the result out.
#include <array>
#include <cstdint>

#include <glm/glm.hpp>

#include "core/Replay.h"

// Every control the game answers, named by what it does rather than by the
// key that usually sends it. A new control is a line here and its row in
// controlRows below, a row in the keyboard's table (app/Keyboard.cpp) and a
// field in WantedActions.
enum class Control {
    // Comforts, acting once per press.
    Help,        // F1
    FrameRate,   // F2
    Pause,       // P
    Fullscreen,  // F11
    Screenshot,  // F12
    Restart,     // R: back to the start (not while paused)
    Mute,        // M: sound off and on
    Ghost,       // G: the ghost of the best kept run on and off
    Watch,       // V: watch the best kept run, and end the watching
    // While a replay is watched: the arrows' presses.
    SeekBack,     // Left
    SeekForward,  // Right
    Faster,       // Up
    Slower,       // Down
    // The toggles, acting once per press when the cool-down allows.
    CellColourMore,     // keypad +
    CellColourLess,     // keypad -
    CellAttenuateMore,  // keypad *
    CellAttenuateLess,  // keypad /
    FlyingView,         // K
    WireFrame,          // F3
    TexFilter,          // F4
    Culling,            // F8
    Blending,           // F9
    DebugDraw,          // F10
    // Held: the free camera.
    FlyForward,  // W
    TurnRight,   // D
    TurnLeft,    // A
    FlyBack,     // S
    FlyUp,       // Space
    FlyDown,     // C
    // Held: the player's pushes and the level's turn.
    PushForward,   // Up
    PushRight,     // Right
    PushLeft,      // Left
    PushBack,      // Down
    PushDown,      // Page Up
    PushUp,        // Page Down
    TurnLevelIn,   // I
    TurnLevelOut,  // O
    Count
};
constexpr int ControlCount = static_cast<int>(Control::Count);

// What each control is, beside its name: whether its presses wait for the
// toggles' cool-down (a press made while it runs acts once it is over).
struct ControlRow {
    Control control;
    bool waitsForCooldown;
};

// One row per control, in the enum's order.
inline constexpr ControlRow controlRows[] = {
    {Control::Help, false},
    {Control::FrameRate, false},
    {Control::Pause, false},
    {Control::Fullscreen, false},
    {Control::Screenshot, false},
    {Control::Restart, false},
    {Control::Mute, false},
    {Control::Ghost, false},
    {Control::Watch, false},
    {Control::SeekBack, false},
    {Control::SeekForward, false},
    {Control::Faster, false},
    {Control::Slower, false},
    {Control::CellColourMore, true},
    {Control::CellColourLess, true},
    {Control::CellAttenuateMore, true},
    {Control::CellAttenuateLess, true},
    {Control::FlyingView, true},
    {Control::WireFrame, true},
    {Control::TexFilter, true},
    {Control::Culling, true},
    {Control::Blending, true},
    {Control::DebugDraw, true},
    {Control::FlyForward, false},
    {Control::TurnRight, false},
    {Control::TurnLeft, false},
    {Control::FlyBack, false},
    {Control::FlyUp, false},
    {Control::FlyDown, false},
    {Control::PushForward, false},
    {Control::PushRight, false},
    {Control::PushLeft, false},
    {Control::PushBack, false},
    {Control::PushDown, false},
    {Control::PushUp, false},
    {Control::TurnLevelIn, false},
    {Control::TurnLevelOut, false},
};

constexpr bool controlRowsInOrder() {
    if (sizeof controlRows / sizeof controlRows[0] != ControlCount) return false;
    for (int i = 0; i < ControlCount; ++i)
        if (static_cast<int>(controlRows[i].control) != i) return false;
    return true;
}
static_assert(controlRowsInOrder(), "controlRows: one row per control, in the enum's order");

// One pass's reading of the controls. `down`: held at the end of the
// reading; `pressed`: a new press since the pass before (a tap shorter than
// a pass included), once per press however long it is held. `amount`: how
// far a held control is pushed, 0 to 1 (a key is all or nothing, a stick
// in between).
struct ControlSnapshot {
    std::array<bool, ControlCount> down{};
    std::array<bool, ControlCount> pressed{};
    std::array<float, ControlCount> amount{};

    bool held(Control c) const { return down[static_cast<int>(c)]; }
    bool press(Control c) const { return pressed[static_cast<int>(c)]; }
    float share(Control c) const { return amount[static_cast<int>(c)]; }
    // Held by `share` of the full push (1: all of it).
    void hold(Control c, float share = 1.0f);
    void tap(Control c) { pressed[static_cast<int>(c)] = true; }
    // Another device's reading joins this one: held or pressed on either.
    void merge(const ControlSnapshot& other);
};

// Tells presses from holds for the controls that act once per press, from
// two reads of the key in one pass: a key that reads down and was not held
// at the end of the pass before is a press. With GLFW's sticky keys a key
// pressed and released since the last read reads down once; that read lets
// go of it, so the second read tells a tap (up again) from a key still held.
// Two taps in two passes in a row are then two presses, a key held over many
// passes is one. A key let go of and tapped again between the same two polls
// still reads as held, though: the press the window reported counts then.
// The window's presses are counted, not flagged: two taps within one slow
// pass are two presses, the second acting on the next pass.
class PressTracker {
public:
    // One pass's reads of a control; returns whether it was pressed.
    bool read(Control c, bool down, bool stillDown);
    // A press event from the window, counted at the next read that has none
    // of its own to count.
    void report(Control c) { ++reported[static_cast<int>(c)]; }
    bool held(Control c) const { return isHeld[static_cast<int>(c)]; }
    // As at start-up: nothing held, nothing reported.
    void forget();

private:
    std::array<bool, ControlCount> isHeld{};
    // Presses the window reported that no read has counted yet.
    std::array<int, ControlCount> reported{};
};

// What the step reads of the play state.
struct ControlView {
    bool paused = false;
    bool pausedInBackground = false;  // the pause came from the window's focus
    bool focusLost = false;           // the window lost the focus since the last pass
    bool runOn = false;               // a timed run's clock is counting
    int cellShadingCol = 0;
    int cellShadingAtt = 0;
    glm::vec3 flyPosition{0.0f};
    glm::vec3 flyFront{0.0f, 0.0f, 1.0f};
    glm::vec3 cameraUp{0.0f, 1.0f, 0.0f};
};

// The step's own state across passes: the toggles' cool-down and the
// presses waiting for it to run out (a press made during the cool-down acts
// once it is over instead of being lost).
struct ControlState {
    float cooldown = 0.0f;
    std::array<bool, ControlCount> waiting{};
    // The arrows held in the pass before: holding one is not pressing it.
    std::array<bool, 4> arrowsHeld{};
};

// What one pass asks for. The flags flip a setting; the values are the new
// ones (equal to the view's when nothing changed them).
struct WantedActions {
    // Comforts.
    bool flipHelp = false;
    bool flipFrameRate = false;
    bool flipPause = false;
    // The window went to the background during a run: pause as P does.
    bool pauseInBackground = false;
    bool flipFullscreen = false;
    bool screenshot = false;
    bool flipMute = false;
    bool flipGhost = false;
    bool flipWatch = false;
    // The arrows' presses, for a replay being watched.
    bool seekBack = false;
    bool seekForward = false;
    bool faster = false;
    bool slower = false;
    // Toggles, in the order a pass handles (and prints) them.
    bool flipFlyingView = false;
    bool flipWireFrame = false;
    bool flipTexFilter = false;
    bool flipCulling = false;
    bool flipBlending = false;
    bool flipDebugDraw = false;
    int cellShadingCol = 0;
    int cellShadingAtt = 0;
    // The free camera; Space also reports the follow camera's target.
    glm::vec3 flyPosition{0.0f};
    glm::vec3 flyFront{0.0f, 0.0f, 1.0f};
    bool reportTrackingPos = false;
    // The pushes and the level's turn for the world's steps until the next
    // pass: a held control acts in every step, one tapped (pressed and let
    // go of since the pass before) in one step only.
    replay::Input held;
    std::uint16_t tapped = 0;
    // An arrow pushed: the player trails particles in this pass.
    bool moved = false;
    // The player back at the start, as after a fall but without a loss.
    bool restart = false;
};

// The controls that push the player, in the order of the steps' input bits
// (core/Replay.h: forward, right, left, back, down, up).
inline constexpr Control PushControls[replay::Pushes] = {Control::PushForward, Control::PushRight, Control::PushLeft,
                                                         Control::PushBack,    Control::PushDown,  Control::PushUp};

// The game's answer to the controls.
namespace controls {
// K and F10 hold the toggles back for this long after they act.
constexpr float ToggleCooldown = 0.2f;
// F10 comes back sooner than the other toggles.
constexpr double DebugKeyThreshold = 0.1;
// Camera speed in units per second, and the strength of a push.
constexpr float Speed = 10.0f;
constexpr float ForwardFlightFactor = 4.0f;
constexpr float CameraTurnDegreesPerSecond = 100.0f;
}  // namespace controls

// One pass of the controls: the comforts first (a pause takes effect in
// the same pass), then the toggles behind the cool-down, the free camera,
// the pushes and the level's turn (not while paused), then F10. A window
// that lost the focus during a run pauses the game; that pause also goes on
// with a new press of an arrow, which pushes in the same pass.
WantedActions stepControls(const ControlSnapshot& input, float dt, const ControlView& now, ControlState& state);
