#pragma once
// Builds the real game once per test binary through the entry point's own
// start-up: a GL context, the debug drawer, the physics world and the level. Helpers move the player's body the way the
// physics would.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "GlContext.h"
#include "KeyScript.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "core/DataPaths.h"
#include "app/Globals.h"
#include "app/PlayState.h"
#include "app/Startup.h"
#include "app/World.h"
#include "render/DebugDrawer.h"
#include "scene/Player.h"

namespace gamefix {

// The play state's start values as the level's build left them, taken
// before any test puts them back.
struct PlayStart {
#define QUILLMERE_FIELD(type, name, value) type name;
    QUILLMERE_PLAY_START(QUILLMERE_FIELD)
#undef QUILLMERE_FIELD
};

inline PlayStart& builtPlayStart() {
    static PlayStart taken;
    return taken;
}

// Builds everything on the first call; later calls return the same window.
// `width` x `height` is the window size initScene sees (it sets the lens).
inline GLFWwindow* buildGame(int width = 64, int height = 64, DebugDrawer* drawer = nullptr) {
    static GLFWwindow* built = nullptr;
    if (built) return built;
    GLFWwindow* window = testgl::context();
    if (!window) return nullptr;
    // The lens reads the size back.
    if (!testgl::resizeWindow(window, width, height))
        ADD_FAILURE() << "the window did not take " << width << " x " << height;
    windowWidth = width;
    windowHeight = height;
    // The build's own files, wherever the build folder lies: the default
    // (../Shader/ from the working directory) holds only for a build folder
    // inside the source tree.
    useGameData({"the build tree", QUILLMERE_BINARY_DIR "/", QUILLMERE_SOURCE_DIR "/Shader/"});
    ::buildGame(window, drawer);
#define QUILLMERE_TAKE(type, name, value) builtPlayStart().name = ::name;
    QUILLMERE_PLAY_START(QUILLMERE_TAKE)
#undef QUILLMERE_TAKE
    built = window;
    return window;
}

// Puts a body at `position` without rotation and at rest, in both the body
// and its motion state (what a world step would write).
inline void placeBody(btRigidBody* body, const btVector3& position) {
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(position);
    body->setWorldTransform(transform);
    body->getMotionState()->setWorldTransform(transform);
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->clearForces();
}

// Places the player and lets it cache the position, as the previous pass's
// update would have.
inline void placePlayer(float x, float y, float z) {
    placeBody(playerObject->getRigidBody(), btVector3(x, y, z));
    playerObject->update(0.0f);
}

inline btVector3 bodyOrigin(const btRigidBody* body) { return body->getWorldTransform().getOrigin(); }

// The base of the tests that play the built game pass by pass: the keys
// come from the script (keyscript::heldKeys), the clock reads `now()` and
// the framebuffer has no area while `minimised()`; the game's own queries
// are put back after the test.
class ScriptedGameTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        window = buildGame();
        ASSERT_NE(window, nullptr);
        savedKeys = keyStateQuery;
        savedClock = clockQuery;
        savedFramebuffer = framebufferSizeQuery;
        keyStateQuery = keyscript::heldKeyDown;
        clockQuery = [] { return now(); };
        framebufferSizeQuery = scriptedFramebuffer;
        keyscript::heldKeys().clear();
        minimised() = false;
        resetPlayState();
    }
    void TearDown() override {
        keyStateQuery = savedKeys;
        clockQuery = savedClock;
        framebufferSizeQuery = savedFramebuffer;
        testgl::GlTest::TearDown();
    }

    static double& now() {
        static double seconds = 0.0;
        return seconds;
    }
    static bool& minimised() {
        static bool is = false;
        return is;
    }

    GLFWwindow* window = nullptr;

private:
    static void scriptedFramebuffer(GLFWwindow* of, int* width, int* height) {
        if (minimised()) {
            *width = *height = 0;
            return;
        }
        glfwGetFramebufferSize(of, width, height);
    }

    KeyStateQuery savedKeys = nullptr;
    ClockQuery savedClock = nullptr;
    FramebufferSizeQuery savedFramebuffer = nullptr;
};

}  // namespace gamefix
