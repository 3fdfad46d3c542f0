#include "app/Keyboard.h"

#include <GLFW/glfw3.h>

static bool glfwKeyDown(GLFWwindow* window, int key) {
    return glfwGetKey(window, key) == GLFW_PRESS;
}

KeyStateQuery keyStateQuery = glfwKeyDown;

void processKeyboard(GLFWwindow*, float dt, float& keyCooldown, bool& moved) {
    keyCooldown -= dt;
    moved = false;
}
