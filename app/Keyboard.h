#pragma once
struct GLFWwindow;

// The keyboard reads keys only through this query, so tests can hold keys
// without a window. The default asks GLFW about the given window.
using KeyStateQuery = bool (*)(GLFWwindow* window, int key);
extern KeyStateQuery keyStateQuery;

// One keyboard step per loop pass.
void processKeyboard(GLFWwindow* window, float dt, float& keyCooldown, bool& moved);
