#pragma once
// The keyboard as one device that fills the controls' snapshot.
#include "app/Controls.h"

struct GLFWwindow;

// The keyboard reads keys only through this query, so tests can hold keys
// without a window. The default asks GLFW about the given window. A key that
// acts once per press is read twice in a pass: with sticky keys the first
// read takes a press made since the last pass, the second says whether it
// is still down.
using KeyStateQuery = bool (*)(GLFWwindow* window, int key);
extern KeyStateQuery keyStateQuery;

// The keys' reading in this pass: every key of the table once (twice for
// the keys that act once per press), in the table's order.
ControlSnapshot readKeyboard(GLFWwindow* window);

// The key that sends a control, or -1 (GLFW key codes).
int keyOf(Control control);

// Forgets which keys were down and which presses were reported, as at
// start-up.
void forgetKeyPresses();

// A key event as GLFW reports it to the window's key callback. Polling alone
// misses a tap whose press and release both come between two polls while
// the key still read down in the pass before (it was let go of late): the
// press reported here counts in the next pass all the same.
void noteKeyEvent(int key, int action);
