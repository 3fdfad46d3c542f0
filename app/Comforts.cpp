#include "app/Comforts.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/Globals.h"

ComfortState comforts;

namespace {

// The right button's drag as the events tell it: where the cursor was last
// and how far it has moved with the button down since the last pass.
struct Drag {
    bool down = false;
    bool known = false;  // a cursor event has given a position
    double x = 0.0, y = 0.0;
    double dx = 0.0, dy = 0.0;
} drag;

// The window lost the focus since the pass last looked.
bool focusLost = false;

void buttonEvent(GLFWwindow*, int button, int action, int) { noteMouseButton(button, action == GLFW_PRESS); }

void focusEvent(GLFWwindow*, int focused) { noteFocus(focused == GLFW_TRUE); }

void cursorEvent(GLFWwindow*, double x, double y) { noteCursor(x, y); }

}  // namespace

void forgetMouseDrag() { drag = Drag(); }

void noteFocus(bool focused) {
    if (!focused) focusLost = true;
}

bool takeFocusLoss() {
    const bool lost = focusLost;
    focusLost = false;
    return lost;
}

void watchFocus(GLFWwindow* window) { glfwSetWindowFocusCallback(window, focusEvent); }

glm::vec3 turnedByMouse(const glm::vec3& front, double dx, double dy) {
    const float length = glm::length(front);
    if (!(length > 0.0f) || !std::isfinite(dx) || !std::isfinite(dy)) return front;
    const glm::vec3 f = front / length;
    // Yaw about the world's up axis, 0 along +z; a turn to the right (D)
    // lowers it.
    float yaw = std::atan2(f.x, f.z);
    float pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    yaw -= glm::radians(static_cast<float>(dx) * MouseDegreesPerPixel);
    pitch -= glm::radians(static_cast<float>(dy) * MouseDegreesPerPixel);
    const float limit = glm::radians(MaxPitchDegrees);
    pitch = std::clamp(pitch, -limit, limit);
    return length * glm::vec3(std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw));
}

void noteMouseButton(int button, bool pressed) {
    if (button == GLFW_MOUSE_BUTTON_RIGHT) drag.down = pressed;
}

void noteCursor(double x, double y) {
    if (drag.down && drag.known) {
        drag.dx += x - drag.x;
        drag.dy += y - drag.y;
    }
    drag.x = x;
    drag.y = y;
    drag.known = true;
}

void watchMouse(GLFWwindow* window) {
    glfwSetMouseButtonCallback(window, buttonEvent);
    glfwSetCursorPosCallback(window, cursorEvent);
}

void lookWithMouse() {
    if (flyingView && (drag.dx != 0.0 || drag.dy != 0.0)) flyFront = turnedByMouse(flyFront, drag.dx, drag.dy);
    drag.dx = 0.0;
    drag.dy = 0.0;
}
