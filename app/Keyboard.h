#pragma once
struct GLFWwindow;

// The keyboard reads keys only through this query, so tests can hold keys
// without a window. The default asks GLFW about the given window. A toggle
// key may be read twice in a pass: with sticky keys the first read takes a
// press made since the last pass, the second says whether it is still down.
using KeyStateQuery = bool (*)(GLFWwindow* window, int key);
extern KeyStateQuery keyStateQuery;

// One keyboard step per loop pass. Movement keys act on every pass while
// down; the toggle keys (keypad + - * /, K, F3, F4, F8, F9, F10) act once per
// press, when the cool-down allows, and never repeat while held.
void processKeyboard(GLFWwindow* window, float dt, float& keyCooldown, bool& moved);

// Forgets which toggle keys were down and which presses wait, as at start-up.
void forgetKeyPresses();

// A key event as GLFW reports it to the window's key callback. Polling alone
// misses a tap whose press and release both come between two polls while
// the key still read down in the pass before (it was let go of late): the
// press reported here counts in the next pass all the same.
void noteKeyEvent(int key, int action);
