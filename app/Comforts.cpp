#include "app/Comforts.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>

#include "app/Globals.h"

ComfortState comforts;

namespace {

// The window's place and size before it went fullscreen.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
} windowed;

// The monitor that shows most of the window; the primary one if none does.
GLFWmonitor* monitorOf(GLFWwindow* window) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* best = glfwGetPrimaryMonitor();
    long bestArea = 0;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (!mode) continue;
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const long w = std::max(0, std::min(wx + ww, mx + mode->width) - std::max(wx, mx));
        const long h = std::max(0, std::min(wy + wh, my + mode->height) - std::max(wy, my));
        if (w * h > bestArea) {
            bestArea = w * h;
            best = monitors[i];
        }
    }
    return best;
}

}  // namespace

void switchFullscreen(GLFWwindow* window) {
    if (!window) {
        comforts.fullscreen = !comforts.fullscreen;
        return;
    }
    if (!comforts.fullscreen) {
        GLFWmonitor* monitor = monitorOf(window);
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (!mode) {
            std::cout << "Fullscreen: no monitor found" << std::endl;
            return;
        }
        glfwGetWindowPos(window, &windowed.x, &windowed.y);
        glfwGetWindowSize(window, &windowed.width, &windowed.height);
        glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
        comforts.fullscreen = true;
        std::cout << "Fullscreen on, " << mode->width << " x " << mode->height << std::endl;
    } else {
        glfwSetWindowMonitor(window, nullptr, windowed.x, windowed.y, windowed.width, windowed.height, GLFW_DONT_CARE);
        comforts.fullscreen = false;
        std::cout << "Fullscreen off, " << windowed.width << " x " << windowed.height << std::endl;
    }
    // A new monitor may have reset it.
    glfwSwapInterval(1);
}

namespace {

// The right button's drag as the events tell it: where the cursor was last
// and how far it has moved with the button down since the last pass.
struct Drag {
    bool down = false;
    bool known = false;  // a cursor event has given a position
    double x = 0.0, y = 0.0;
    double dx = 0.0, dy = 0.0;
} drag;

void buttonEvent(GLFWwindow*, int button, int action, int) { noteMouseButton(button, action == GLFW_PRESS); }

void cursorEvent(GLFWwindow*, double x, double y) { noteCursor(x, y); }

}  // namespace

void forgetMouseDrag() { drag = Drag(); }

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

void FrameRateMeter::add(float frameTime) {
    if (!(frameTime > 0.0f) || !std::isfinite(frameTime)) return;
    time += static_cast<double>(frameTime);
    ++frames;
    if (time < static_cast<double>(Window)) return;
    fps = static_cast<float>(frames / time);
    ms = static_cast<float>(time * 1000.0 / frames);
    hasFigures = true;
    time = 0.0;
    frames = 0;
}
