#pragma once
// One hidden window with a GL 3.3 core debug context per test binary, opened
// the way the game opens its own and made current for the whole run (the game's code needs a current context, nothing
// more). Every GL error fails the test during which the call was made, with
// the call and the pass named, on whichever driver profile the run uses.
#include <cstdlib>
#include <iostream>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/GlDebug.h"
#include "app/Startup.h"

namespace testgl {

// The tests' report of the debug output: errors fail the running test,
// high-severity performance warnings are shown.
inline void failOnGlError(bool error, const std::string& line) {
    if (error)
        ADD_FAILURE() << line;
    else
        std::cout << line << std::endl;
}

inline GLFWwindow*& windowSlot() {
    static GLFWwindow* window = nullptr;
    return window;
}

// Creates the context on first use; returns the window. Fails the calling
// test if no context can be made (no display, no GL).
inline GLFWwindow* context() {
    GLFWwindow*& window = windowSlot();
    if (window) return window;
    WindowRequest request;
    request.width = 64;
    request.height = 64;
    request.visible = false;
    request.debugContext = true;
    request.debugReport = failOnGlError;
    const OpenedWindow opened = openGameWindow(request);
    window = opened.window;
    if (opened.failure == StartFailure::WindowSystem)
        ADD_FAILURE() << "glfwInit failed (is DISPLAY set? run under xvfb-run)";
    else if (opened.failure == StartFailure::Window)
        ADD_FAILURE() << "could not create a GL 3.3 core window";
    else if (opened.failure == StartFailure::Glew)
        ADD_FAILURE() << "glewInit failed";
    else if (!opened.debugOutput)
        ADD_FAILURE() << "the driver offers no GL debug output";
    return window;
}

// Asks for a new window size and waits until X has applied it, which it does
// in its own time, to the window and its framebuffer (3 s at most). Returns
// whether both have the size.
inline bool resizeWindow(GLFWwindow* window, int width, int height) {
    glfwSetWindowSize(window, width, height);
    for (int i = 0; i < 300; ++i) {
        int w = 0, h = 0, fw = 0, fh = 0;
        glfwPollEvents();
        glfwGetWindowSize(window, &w, &h);
        glfwGetFramebufferSize(window, &fw, &fh);
        if (w == width && h == height && fw == width && fh == height) return true;
        glfwWaitEventsTimeout(0.01);
    }
    return false;
}

// Fixture base: every test starts with a current context and no pending GL
// error, and must leave none behind.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(context(), nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

// An offscreen colour + depth target of the given size, bound while alive.
class OffscreenTarget {
public:
    OffscreenTarget(int width, int height) : w(width), h(height) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        glViewport(0, 0, w, h);
    }
    ~OffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteRenderbuffers(1, &colour);
        glDeleteRenderbuffers(1, &depth);
        glDeleteFramebuffers(1, &fbo);
    }
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    // RGBA8 pixels, bottom row first.
    std::string readPixels() const {
        std::string pixels(static_cast<size_t>(w * h * 4), '\0');
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    int width() const { return w; }
    int height() const { return h; }

private:
    int w, h;
    GLuint fbo = 0, colour = 0, depth = 0;
};

}  // namespace testgl
