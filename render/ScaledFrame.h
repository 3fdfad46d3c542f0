#pragma once
// The 3D frame drawn below the window's resolution and brought up to it.
// At scale 1 nothing of this is used: the frame goes straight to the window,
// exactly as it always did. Below 1 the main pass draws into an offscreen
// colour and depth target of (scale x window) pixels per axis, and present()
// fills the window from it with one full-screen pass of the shader pair's
// UPSCALE build (a bilinear fetch with contrast-adaptive sharpening). The
// text is drawn after that, at the window's own resolution, so it stays
// sharp. The target is made again only when its size changes.
#include <GL/glew.h>

class Shader;

class ScaledFrame {
public:
    ScaledFrame() = default;
    ~ScaledFrame();
    ScaledFrame(const ScaledFrame&) = delete;
    ScaledFrame& operator=(const ScaledFrame&) = delete;

    // The size to draw the frame at for this window and scale: each side
    // rounded, never below one pixel, the window's own at scale 1.
    static int scaledSide(int windowSide, float scale);

    // Makes the main pass's target current for a window of this size at
    // this scale (the window itself at scale 1), sets the viewport to it
    // and clears it. Below 1 the window is left as it is: present() covers
    // every pixel of it.
    void begin(Shader* shader, int windowWidth, int windowHeight, float scale);
    // Fills the window from the offscreen target, when one was used; leaves
    // the window's framebuffer current and its whole viewport set.
    void present();

    bool offscreen() const { return active; }
    int width() const { return drawWidth; }
    int height() const { return drawHeight; }

private:
    void release();
    // The upscale program and the offscreen target at the draw size; false
    // (and nothing kept) when the driver cannot make the target.
    bool makeTarget(Shader* shader);

    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    GLuint program = 0;
    GLuint emptyVertexArray = 0;
    GLint sharpnessLoc = -1;
    int targetWidth = 0, targetHeight = 0;
    int drawWidth = 0, drawHeight = 0;
    int windowWidth = 0, windowHeight = 0;
    bool active = false;
};
