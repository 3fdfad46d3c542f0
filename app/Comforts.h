#pragma once
// The player's comforts: the key help (F1), the frame-rate readout (F2),
// pause (P), the sound's mute (M), fullscreen (F11), the screenshot key (F12) and turning the free
// camera with the mouse. The text they show and the frame-rate meter are in
// app/Hud, the fullscreen switch beside the window's start-up (app/Startup). The keys reach these through the controls
// (app/Controls.h, app/Actions.h); the mouse arrives through the two event
// functions below, so all of it runs in tests without a window.
#include <glm/glm.hpp>

struct GLFWwindow;

struct ComfortState {
    bool helpShown = false;       // F1
    bool frameRateShown = false;  // F2
    bool paused = false;          // P
    // The pause began when the window went to the background during a run:
    // it goes on with P or a new press of an arrow, and the screen says why.
    bool pausedInBackground = false;
    bool fullscreen = false;  // F11
    bool muted = false;       // M (or --mute)
    // F12 was pressed: the pass saves its picture once it is drawn.
    bool screenshotWanted = false;
};
extern ComfortState comforts;

// While paused the world, the particles, the animation and the rules stand
// still and the arrows, Page Up/Down and I/O do nothing; the free camera
// still flies.
inline bool worldPaused() { return comforts.paused; }

// Forgets the mouse's drag, as at start-up.
void forgetMouseDrag();

// The window's focus arrives as an event (see watchFocus) and is kept as a
// plain flag until the pass takes it, so that a loss and a regain between
// two passes still count as a loss. Tests call noteFocus directly.
void noteFocus(bool focused);
// True once for every pass after the window lost the focus since the last
// call.
bool takeFocusLoss();
// Sets the window's focus callback to noteFocus.
void watchFocus(GLFWwindow* window);

// The mouse arrives as events, so that a drag shorter than a pass still
// turns the camera by all of its movement: the window's callbacks (see
// watchMouse) pass them here in the order they came, and tests call these
// directly. Only the cursor events carry positions: by the time a button
// event is handled the pointer may already be at the end of the drag.
void noteMouseButton(int button, bool pressed);
void noteCursor(double x, double y);
// Sets the window's cursor and button callbacks to the two above.
void watchMouse(GLFWwindow* window);

// Degrees the free camera turns per pixel of mouse movement, and how close
// to straight up or down it may look.
constexpr float MouseDegreesPerPixel = 0.15f;
constexpr float MaxPitchDegrees = 85.0f;

// The free camera's front turned by a mouse movement of (dx, dy) pixels:
// right turns right, down looks down; the pitch stays within
// MaxPitchDegrees and the length of `front` is kept.
glm::vec3 turnedByMouse(const glm::vec3& front, double dx, double dy);

// One mouse step per pass: the cursor's movement while the right button
// was held, since the last pass, turns the free camera when it is in use.
// The follow camera ignores the mouse (the movement is dropped).
void lookWithMouse();
