/*
 * Lets a frame be drawn with fewer pixels than the window has. begin works out the draw size, has
 * makeTarget build or reuse a matching offscreen target, and leaves the framebuffer to draw into
 * bound; present then stretches the result over the window. They share the two sizes and the
 * active flag, so present belongs after begin and the frame's draws. Both need the GL context, as
 * does the destructor once something was built.
 */
#include "render/ScaledFrame.h"

#include <algorithm>
#include <cmath>

#include "render/Shader.h"

namespace {
// The unit the scaled frame is sampled from: the diffuse unit, which the
// pass after the frame binds anew for every textured draw anyway.
constexpr int SceneUnit = 0;
// Half way between soft and the sharpest: crisp edges, no ringing.
constexpr float Sharpness = 0.5f;
}  // namespace

ScaledFrame::~ScaledFrame() {
    release();
    if (program) glDeleteProgram(program);
    if (emptyVertexArray) glDeleteVertexArrays(1, &emptyVertexArray);
}

// The negated test also sends a NaN scale to the full size. At scale 0.5 a side of 1081 gives
// 540.5 and rounds to 541; a side of 1 at 0.25 rounds to 0 and is raised to 1.
int ScaledFrame::scaledSide(int windowSide, float scale) {
    if (windowSide <= 0) return 0;
    if (!(scale < 1.0f)) return windowSide;
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(windowSide) * static_cast<double>(scale))));
}

void ScaledFrame::release() {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (colour) glDeleteTextures(1, &colour);
    if (depth) glDeleteRenderbuffers(1, &depth);
    // The zeroed names make a second release harmless, and the zeroed sizes make the next
    // makeTarget build again.
    framebuffer = colour = depth = 0;
    targetWidth = targetHeight = 0;
}

bool ScaledFrame::makeTarget(Shader* shader) {
    if (!program) {
        program = shader->buildVariant("UPSCALE");
        glGenVertexArrays(1, &emptyVertexArray);
        sharpnessLoc = glGetUniformLocation(program, "sharpness");
        GLint previous = 0;
        // Uniforms reach only the program in use, so the caller's program is put back afterwards.
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "sceneColour"), SceneUnit);
        glUniform1f(sharpnessLoc, Sharpness);
        glUseProgram(static_cast<GLuint>(previous));
    }
    if (drawWidth == targetWidth && drawHeight == targetHeight) return true;
    release();
    glGenTextures(1, &colour);
    glBindTexture(GL_TEXTURE_2D, colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, drawWidth, drawHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The default minifying filter reads mipmaps; with the single level made here the texture
    // would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, drawWidth, drawHeight);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    targetWidth = drawWidth;
    targetHeight = drawHeight;
    // After a failure the target size is 0 again, so each later begin below the window's size
    // tries anew.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
    release();
    return false;
}

void ScaledFrame::begin(Shader* shader, int width, int height, float scale) {
    windowWidth = width;
    windowHeight = height;
    // A scale just under 1 can round back to the window: 1920 x 1080 at 0.9999 stays 1920 x 1080,
    // and no target is made.
    drawWidth = scaledSide(width, scale);
    drawHeight = scaledSide(height, scale);
    // A target the driver cannot make: drawn at the window's size after all
    // rather than not at all.
    active = (drawWidth < width || drawHeight < height) && makeTarget(shader);
    if (!active) {
        drawWidth = width;
        drawHeight = height;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, active ? framebuffer : 0);
    glViewport(0, 0, drawWidth, drawHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ScaledFrame::present() {
    if (!active) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    // GL may write two values here, front and back, so the array has room for both; the first is
    // restored for both sides.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    const GLboolean cull = glIsEnabled(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    // Whichever way the scene winds its faces, the one triangle is drawn.
    glDisable(GL_CULL_FACE);
    // The whole picture, also while the scene is shown as wireframe.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(program);
    // This unit stays active with the scaled picture bound to it; unlike the program and the
    // switches, it is not put back.
    glActiveTexture(GL_TEXTURE0 + SceneUnit);
    glBindTexture(GL_TEXTURE_2D, colour);
    glBindVertexArray(emptyVertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygonMode[0]));
    if (depthTest) glEnable(GL_DEPTH_TEST);
    if (blend) glEnable(GL_BLEND);
    if (cull) glEnable(GL_CULL_FACE);
    glUseProgram(static_cast<GLuint>(previous));
}
