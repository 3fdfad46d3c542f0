#include "app/Controls.h"

#include <algorithm>
#include <cmath>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/rotate_vector.hpp>

using namespace controls;

void ControlSnapshot::hold(Control c, float share) {
    const int i = static_cast<int>(c);
    if (!(share > 0.0f)) return;
    down[i] = true;
    amount[i] = std::max(amount[i], std::min(share, 1.0f));
}

void ControlSnapshot::merge(const ControlSnapshot& other) {
    for (int i = 0; i < ControlCount; ++i) {
        down[i] = down[i] || other.down[i];
        pressed[i] = pressed[i] || other.pressed[i];
        // A key and a stick on the same control: the stronger push.
        amount[i] = std::max(amount[i], other.amount[i]);
    }
}

bool PressTracker::read(Control c, bool down, bool stillDown) {
    const int i = static_cast<int>(c);
    // A press the read sees and the window's report of it are one press.
    const bool press = (down && !isHeld[i]) || reported[i] > 0;
    if (press && reported[i] > 0) --reported[i];
    isHeld[i] = down && stillDown;
    return press;
}

void PressTracker::forget() {
    isHeld.fill(false);
    reported.fill(0);
}

namespace {

const glm::vec3 cameraTurnAxis(0.0f, -1.0f, 0.0f);

// Takes a press that waits for the cool-down.
bool take(ControlState& state, Control c) {
    bool& waiting = state.waiting[static_cast<int>(c)];
    const bool pressed = waiting;
    waiting = false;
    return pressed;
}

void comfortKeys(const ControlSnapshot& input, WantedActions& wanted) {
    wanted.flipHelp = input.press(Control::Help);
    wanted.flipFrameRate = input.press(Control::FrameRate);
    wanted.flipPause = input.press(Control::Pause);
    wanted.flipFullscreen = input.press(Control::Fullscreen);
    wanted.screenshot = input.press(Control::Screenshot);
    wanted.flipMute = input.press(Control::Mute);
    wanted.flipGhost = input.press(Control::Ghost);
    wanted.flipWatch = input.press(Control::Watch);
    wanted.seekBack = input.press(Control::SeekBack);
    wanted.seekForward = input.press(Control::SeekForward);
    wanted.faster = input.press(Control::Faster);
    wanted.slower = input.press(Control::Slower);
}

// The window in the background: a run's clock must not count time the
// player could not see, so the loss pauses, and the pause waits for the
// player to come back and press P or an arrow.
void backgroundPause(const ControlSnapshot& input, const ControlView& now, ControlState& state, WantedActions& wanted) {
    constexpr Control arrows[] = {Control::PushForward, Control::PushRight, Control::PushLeft, Control::PushBack};
    bool arrowPressed = false;
    for (int i = 0; i < 4; ++i) {
        const bool held = input.held(arrows[i]);
        arrowPressed = arrowPressed || (held && !state.arrowsHeld[i]) || input.press(arrows[i]);
        state.arrowsHeld[i] = held;
    }
    if (now.focusLost && now.runOn && !now.paused && !wanted.flipPause) wanted.pauseInBackground = true;
    if (now.paused && now.pausedInBackground && arrowPressed) wanted.flipPause = true;
}

void cooldownKeys(const ControlSnapshot& input, ControlState& state, WantedActions& wanted) {
    // The decrease counts only while the increase is up.
    if (take(state, Control::CellColourMore)) ++wanted.cellShadingCol;
    if (take(state, Control::CellColourLess) && !input.held(Control::CellColourMore) && wanted.cellShadingCol > 0)
        --wanted.cellShadingCol;
    if (take(state, Control::CellAttenuateMore)) ++wanted.cellShadingAtt;
    if (take(state, Control::CellAttenuateLess) && !input.held(Control::CellAttenuateMore) && wanted.cellShadingAtt > 0)
        --wanted.cellShadingAtt;
    if (take(state, Control::FlyingView)) {
        wanted.flipFlyingView = true;
        state.cooldown = ToggleCooldown;
    }
    wanted.flipWireFrame = take(state, Control::WireFrame);
    wanted.flipTexFilter = take(state, Control::TexFilter);
    wanted.flipCulling = take(state, Control::Culling);
    wanted.flipBlending = take(state, Control::Blending);
}

// The free camera moves whether or not it is the one in use.
void flyCamera(const ControlSnapshot& input, float dt, const glm::vec3& up, WantedActions& wanted) {
    // A tap flies for the one pass it was seen in.
    const auto held = [&input](Control c) { return input.held(c) || input.press(c); };
    glm::vec3& position = wanted.flyPosition;
    glm::vec3& front = wanted.flyFront;
    if (held(Control::FlyForward)) position += front * dt * Speed * ForwardFlightFactor;
    if (held(Control::TurnRight))
        front = glm::rotate(front, glm::radians(CameraTurnDegreesPerSecond * dt), cameraTurnAxis);
    if (held(Control::TurnLeft))
        front = glm::rotate(front, glm::radians(-CameraTurnDegreesPerSecond * dt), cameraTurnAxis);
    if (held(Control::FlyBack)) position += -front * dt * Speed;
    if (held(Control::FlyUp)) {
        position += up * dt * Speed;
        wanted.reportTrackingPos = true;
    }
    if (held(Control::FlyDown)) position += -up * dt * Speed;
}

void pushPlayer(const ControlSnapshot& input, WantedActions& wanted) {
    // Each push is a bit of the steps' input, with how far it is held (a
    // stick part of the way pushes by that share); the step turns them
    // into forces.
    for (int push = 0; push < replay::Pushes; ++push) {
        const Control control = PushControls[push];
        const auto bit = static_cast<std::uint16_t>(1u << push);
        const bool horizontal = push < 4;
        const float share = std::clamp(input.share(control), 0.0f, 1.0f);
        const auto shareByte = static_cast<std::uint8_t>(std::lround(share * replay::FullShare));
        if (input.held(control) && shareByte > 0) {
            wanted.held.held |= bit;
            wanted.held.share[push] = shareByte;
        } else if (input.press(control)) {
            wanted.tapped |= bit;
        } else {
            continue;
        }
        wanted.moved = wanted.moved || horizontal;
    }
}

void turnLevel(const ControlSnapshot& input, WantedActions& wanted) {
    // Both held cancel out in the step.
    if (input.held(Control::TurnLevelIn)) wanted.held.held |= replay::TurnIn;
    if (input.held(Control::TurnLevelOut)) wanted.held.held |= replay::TurnOut;
}

}  // namespace

WantedActions stepControls(const ControlSnapshot& input, float dt, const ControlView& now, ControlState& state) {
    WantedActions wanted;
    wanted.cellShadingCol = now.cellShadingCol;
    wanted.cellShadingAtt = now.cellShadingAtt;
    wanted.flyPosition = now.flyPosition;
    wanted.flyFront = now.flyFront;

    comfortKeys(input, wanted);
    backgroundPause(input, now, state, wanted);
    for (const ControlRow& row : controlRows) {
        const int i = static_cast<int>(row.control);
        if (row.waitsForCooldown) state.waiting[i] = state.waiting[i] || input.pressed[i];
    }

    state.cooldown -= dt;
    if (state.cooldown <= 0.0f) cooldownKeys(input, state, wanted);
    flyCamera(input, dt, now.cameraUp, wanted);
    // A paused world takes no pushes and no turns; they would pile up and
    // all act on the first step after the pause.
    const bool paused = (now.paused != wanted.flipPause) || wanted.pauseInBackground;
    if (!paused) {
        // Like the pushes, a restart asked for while paused is dropped.
        wanted.restart = input.press(Control::Restart);
        pushPlayer(input, wanted);
        turnLevel(input, wanted);
    }
    if (static_cast<double>(state.cooldown) <= DebugKeyThreshold && take(state, Control::DebugDraw)) {
        wanted.flipDebugDraw = true;
        state.cooldown = ToggleCooldown;
    }
    return wanted;
}
