#include "app/Keyboard.h"

#include <iostream>

#include <GL/glew.h>  // before GLFW, which would pull in the system gl.h
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/rotate_vector.hpp>

#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Level.h"
#include "render/DebugDrawer.h"
#include "scene/Player.h"

namespace {

bool glfwKeyDown(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

// K and F10 hold the toggles back for this long after they act.
constexpr float toggleCooldown = 0.2f;
// F10 comes back sooner than the other toggles.
constexpr double debugKeyThreshold = 0.1;
// Camera speed in units per second, and the strength of a push.
constexpr float speed = 10.0f;
constexpr float forwardFlightFactor = 4.0f;
constexpr float cameraTurnDegreesPerSecond = 100.0f;
constexpr double levelTurnRadiansPerSecond = 0.3;

const glm::vec3 cameraTurnAxis(0.0f, -1.0f, 0.0f);

// The word is picked from the value before the flip.
const char* onOff(bool wasOn) { return wasOn ? "Off" : "on"; }

void toggle(bool& flag, const char* line) {
    std::cout << line << onOff(flag) << std::endl;
    flag = !flag;
}

// The keys that act once per press, in the order a pass handles them.
enum Toggle {
    KeypadAdd,
    KeypadSubtract,
    KeypadMultiply,
    KeypadDivide,
    KeyK,
    KeyF3,
    KeyF4,
    KeyF8,
    KeyF9,
    KeyF10,
    ToggleCount
};
constexpr int toggleKeys[ToggleCount] = {
    GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, GLFW_KEY_K,
    GLFW_KEY_F3,     GLFW_KEY_F4,          GLFW_KEY_F8,          GLFW_KEY_F9,        GLFW_KEY_F10,
};

// A press is a key that reads down now and was not held at the end of the
// pass before. With GLFW's sticky keys a key pressed and released since the
// last read reads down once; that read lets go of it, so a second read tells
// a tap (up again) from a key still held. Two taps in two passes in a row are
// then two presses, a key held over many passes is one. A press waits here
// until the cool-down lets it act, so one made during the cool-down acts once
// it is over instead of being lost.
// A key let go of and tapped again between the same two polls still reads
// as held, though: the press event the window reported (`reported`) counts
// then.
struct ToggleState {
    bool held[ToggleCount] = {};
    bool waiting[ToggleCount] = {};
    bool reported[ToggleCount] = {};
} toggles;

void notePresses(GLFWwindow* window) {
    for (int i = 0; i < ToggleCount; ++i) {
        const bool down = keyStateQuery(window, toggleKeys[i]);
        if ((down && !toggles.held[i]) || toggles.reported[i]) toggles.waiting[i] = true;
        toggles.reported[i] = false;
        toggles.held[i] = down && keyStateQuery(window, toggleKeys[i]);
    }
}

bool takePress(Toggle key) {
    const bool pressed = toggles.waiting[key];
    toggles.waiting[key] = false;
    return pressed;
}

void readCooldownKeys(float& keyCooldown) {
    // The decrease counts only while the increase is up.
    if (takePress(KeypadAdd)) ++cellShadingCol;
    if (takePress(KeypadSubtract) && !toggles.held[KeypadAdd] && cellShadingCol > 0) --cellShadingCol;
    if (takePress(KeypadMultiply)) ++cellShadingAtt;
    if (takePress(KeypadDivide) && !toggles.held[KeypadMultiply] && cellShadingAtt > 0) --cellShadingAtt;
    if (takePress(KeyK)) {
        toggle(flyingView, "flyingView switched ");
        keyCooldown = toggleCooldown;
    }
    if (takePress(KeyF3)) {
        toggle(wireFrame, "wireFrame switched ");
        settingsChanged = true;
    }
    if (takePress(KeyF4)) {
        // The line names the filter the textures get from this press.
        texFilterLinear = !texFilterLinear;
        std::cout << "Tex Filtering switched to " << (texFilterLinear ? "linear" : "nearest") << std::endl;
        setTextureFiltering(texFilterLinear);
        settingsChanged = true;
    }
    if (takePress(KeyF8)) {
        toggle(frustrumCulling, "frustrumCulling switched ");
        settingsChanged = true;
    }
    if (takePress(KeyF9)) {
        toggle(blending, "Blending switched ");
        settingsChanged = true;
    }
}

void flyCamera(GLFWwindow* window, float dt) {
    if (keyStateQuery(window, GLFW_KEY_W)) flyPosition += flyFront * dt * speed * forwardFlightFactor;
    if (keyStateQuery(window, GLFW_KEY_D))
        flyFront = glm::rotate(flyFront, glm::radians(cameraTurnDegreesPerSecond * dt), cameraTurnAxis);
    if (keyStateQuery(window, GLFW_KEY_A))
        flyFront = glm::rotate(flyFront, glm::radians(-cameraTurnDegreesPerSecond * dt), cameraTurnAxis);
    if (keyStateQuery(window, GLFW_KEY_S)) flyPosition += -flyFront * dt * speed;
    if (keyStateQuery(window, GLFW_KEY_SPACE)) {
        flyPosition += cameraUp * dt * speed;
        std::cout << trackingPos.x << " - " << trackingPos.y << " - " << trackingPos.z << " - tracking pos"
                  << std::endl;
    }
    if (keyStateQuery(window, GLFW_KEY_C)) flyPosition += -cameraUp * dt * speed;
}

void push(const btVector3& force) { playerObject->applyCentralForce(force); }

void pushPlayer(GLFWwindow* window, float dt, bool& moved) {
    moved = false;
    // The arrows push with a force that the world applies for the whole step,
    // so they need no dt; the vertical pushes are scaled by it.
    if (keyStateQuery(window, GLFW_KEY_UP)) {
        push(btVector3(0.0f, 0.0f, speed));
        moved = true;
    }
    if (keyStateQuery(window, GLFW_KEY_RIGHT)) {
        push(btVector3(-speed, 0.0f, 0.0f));
        moved = true;
    }
    if (keyStateQuery(window, GLFW_KEY_LEFT)) {
        push(btVector3(speed, 0.0f, 0.0f));
        moved = true;
    }
    if (keyStateQuery(window, GLFW_KEY_DOWN)) {
        push(btVector3(0.0f, 0.0f, -speed));
        moved = true;
    }
    if (keyStateQuery(window, GLFW_KEY_PAGE_UP)) push(btVector3(0.0f, -speed * dt, 0.0f));
    if (keyStateQuery(window, GLFW_KEY_PAGE_DOWN)) push(btVector3(0.0f, speed * dt, 0.0f));
}

// The level turns about the world Z axis through its origin, to the absolute
// angle; the motion state and the body both get the pose so that the next
// update draws it and the next step collides with it.
void turnLevel() {
    btRigidBody* body = levelObject->getRigidBody();
    btMotionState* motionState = body->getMotionState();
    btTransform transform;
    motionState->getWorldTransform(transform);
    transform.setRotation(btQuaternion(btVector3(0.0f, 0.0f, 1.0f), static_cast<float>(levelAngle)));
    motionState->setWorldTransform(transform);
    body->setWorldTransform(transform);
}

void turnLevelKeys(GLFWwindow* window, float dt) {
    if (keyStateQuery(window, GLFW_KEY_I)) {
        levelAngle += levelTurnRadiansPerSecond * dt;
        turnLevel();
    }
    if (keyStateQuery(window, GLFW_KEY_O)) {
        levelAngle -= levelTurnRadiansPerSecond * dt;
        turnLevel();
    }
}

void debugKey(float& keyCooldown) {
    if (static_cast<double>(keyCooldown) > debugKeyThreshold || !takePress(KeyF10)) return;
    // The same line either way.
    std::cout << "debug on" << std::endl;
    debugDrawer->setDebugMode(debugDrawer->getDebugMode() == 0 ? 1 : 0);
    keyCooldown = toggleCooldown;
}

}  // namespace

KeyStateQuery keyStateQuery = glfwKeyDown;

void processKeyboard(GLFWwindow* window, float dt, float& keyCooldown, bool& moved) {
    notePresses(window);
    keyCooldown -= dt;
    if (keyCooldown <= 0.0f) readCooldownKeys(keyCooldown);
    flyCamera(window, dt);
    // Comforts: a paused world takes no pushes and no turns; they would
    // pile up and all act on the first step after the pause.
    if (worldPaused()) {
        moved = false;
    } else {
        pushPlayer(window, dt, moved);
        turnLevelKeys(window, dt);
    }
    debugKey(keyCooldown);
}

void forgetKeyPresses() { toggles = ToggleState(); }

void noteKeyEvent(int key, int action) {
    if (action != GLFW_PRESS) return;
    for (int i = 0; i < ToggleCount; ++i)
        if (toggleKeys[i] == key) toggles.reported[i] = true;
}
