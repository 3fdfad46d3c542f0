#include "app/Keyboard.h"

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

namespace {

bool glfwKeyDown(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

// Held keys act on every pass while down; the others once per press.
enum class Reading { Held, Press };

struct KeyBinding {
    int key;
    Control control;
    Reading reading;
};

// Every key the game answers besides Escape (which the loop reads), in the
// order a pass reads them.
constexpr KeyBinding keyBindings[] = {
    {GLFW_KEY_F1, Control::Help, Reading::Press},
    {GLFW_KEY_F2, Control::FrameRate, Reading::Press},
    {GLFW_KEY_P, Control::Pause, Reading::Press},
    {GLFW_KEY_F11, Control::Fullscreen, Reading::Press},
    {GLFW_KEY_F12, Control::Screenshot, Reading::Press},
    {GLFW_KEY_R, Control::Restart, Reading::Press},
    {GLFW_KEY_M, Control::Mute, Reading::Press},
    {GLFW_KEY_G, Control::Ghost, Reading::Press},
    {GLFW_KEY_KP_ADD, Control::CellColourMore, Reading::Press},
    {GLFW_KEY_KP_SUBTRACT, Control::CellColourLess, Reading::Press},
    {GLFW_KEY_KP_MULTIPLY, Control::CellAttenuateMore, Reading::Press},
    {GLFW_KEY_KP_DIVIDE, Control::CellAttenuateLess, Reading::Press},
    {GLFW_KEY_K, Control::FlyingView, Reading::Press},
    {GLFW_KEY_F3, Control::WireFrame, Reading::Press},
    {GLFW_KEY_F4, Control::TexFilter, Reading::Press},
    {GLFW_KEY_F8, Control::Culling, Reading::Press},
    {GLFW_KEY_F9, Control::Blending, Reading::Press},
    {GLFW_KEY_F10, Control::DebugDraw, Reading::Press},
    {GLFW_KEY_W, Control::FlyForward, Reading::Held},
    {GLFW_KEY_D, Control::TurnRight, Reading::Held},
    {GLFW_KEY_A, Control::TurnLeft, Reading::Held},
    {GLFW_KEY_S, Control::FlyBack, Reading::Held},
    {GLFW_KEY_SPACE, Control::FlyUp, Reading::Held},
    {GLFW_KEY_C, Control::FlyDown, Reading::Held},
    {GLFW_KEY_UP, Control::PushForward, Reading::Held},
    {GLFW_KEY_RIGHT, Control::PushRight, Reading::Held},
    {GLFW_KEY_LEFT, Control::PushLeft, Reading::Held},
    {GLFW_KEY_DOWN, Control::PushBack, Reading::Held},
    {GLFW_KEY_PAGE_UP, Control::PushDown, Reading::Held},
    {GLFW_KEY_PAGE_DOWN, Control::PushUp, Reading::Held},
    {GLFW_KEY_I, Control::TurnLevelIn, Reading::Held},
    {GLFW_KEY_O, Control::TurnLevelOut, Reading::Held},
    // The arrows' presses again, after their holds: a tap the hold's read
    // took from GLFW's sticky keys still counts through the window's report.
    {GLFW_KEY_V, Control::Watch, Reading::Press},
    {GLFW_KEY_LEFT, Control::SeekBack, Reading::Press},
    {GLFW_KEY_RIGHT, Control::SeekForward, Reading::Press},
    {GLFW_KEY_UP, Control::Faster, Reading::Press},
    {GLFW_KEY_DOWN, Control::Slower, Reading::Press},
};

PressTracker keyPresses;

}  // namespace

KeyStateQuery keyStateQuery = glfwKeyDown;

ControlSnapshot readKeyboard(GLFWwindow* window) {
    ControlSnapshot snapshot;
    for (const KeyBinding& b : keyBindings) {
        const bool down = keyStateQuery(window, b.key);
        if (b.reading == Reading::Held) {
            // A second read tells a key still held from a tap that GLFW's
            // sticky keys kept for this one read: a tapped push acts in one
            // of the world's steps, a held one in all of them.
            if (down && keyStateQuery(window, b.key))
                snapshot.hold(b.control);
            else if (down)
                snapshot.tap(b.control);
            continue;
        }
        if (keyPresses.read(b.control, down, down && keyStateQuery(window, b.key))) snapshot.tap(b.control);
        if (keyPresses.held(b.control)) snapshot.hold(b.control);
    }
    return snapshot;
}

int keyOf(Control control) {
    for (const KeyBinding& b : keyBindings)
        if (b.control == control) return b.key;
    return -1;
}

void forgetKeyPresses() { keyPresses.forget(); }

void noteKeyEvent(int key, int action) {
    if (action != GLFW_PRESS) return;
    for (const KeyBinding& b : keyBindings)
        if (b.key == key && b.reading == Reading::Press) keyPresses.report(b.control);
}
