#pragma once
// What the comforts show over the picture: the key help (F1), the frame-rate
// readout (F2) in the top right corner and "paused" (P). Drawn after the
// frame with the text overlay, which is made on first use; with all three
// off a pass costs one test and draws nothing.

// The key help, one line each, as the README's controls table.
extern const char* const HelpLines[];
extern const int HelpLineCount;

// Window pixels per font pixel for a framebuffer of this size: a whole
// number, at least 1, that keeps the key help inside the window.
int hudScale(int width, int height);

// Notes the pass's frame time for the readout and draws what is switched
// on over the finished frame.
void drawHud(int width, int height, float frameTime);

// Releases the overlay's GL objects (the context must still be current).
void releaseHud();

// Frames per second and the frame time, averaged over the frames of the
// last half second or more.
class FrameRateMeter {
public:
    static constexpr float Window = 0.5f;
    void add(float frameTime);
    bool measured() const { return hasFigures; }
    float framesPerSecond() const { return fps; }
    float frameMilliseconds() const { return ms; }

private:
    double time = 0.0;
    int frames = 0;
    bool hasFigures = false;
    float fps = 0.0f;
    float ms = 0.0f;
};
