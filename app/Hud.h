#pragma once
// What the comforts show over the picture: the key help (F1), the frame-rate
// readout (F2) in the top right corner and "paused" (P). Drawn after the
// frame with the text overlay, which is made on first use; with all three
// off a pass costs one test and draws nothing.
#include <cstddef>
#include <string>

#include "core/RenderScale.h"

// The key help, one line each, as the README's controls table.
extern const char* const HelpLines[];
extern const int HelpLineCount;

// Window pixels per font pixel for a framebuffer of this size: a whole
// number, at least 1, that keeps the key help inside the window.
int hudScale(int width, int height);

// A block of text lines as the layout sees it: shown or not, how many lines
// and its widest line in font pixels (TextOverlay::textWidth at scale 1).
struct HudBlock {
    bool shown = false;
    int lines = 0;
    int widest = 0;
};

// A block's line count and widest line, measured.
HudBlock measureHudBlock(bool shown, const char* const* lines, int count);

// Where a block goes: its backdrop's top left, size and the font scale it
// is drawn at (0: not shown).
struct HudBox {
    int x = 0, y = 0, width = 0, height = 0, scale = 0;
};

struct HudLayout {
    HudBox help, bestTimes, frameRate, runTime;
};

// The key help and the best times down the left side, the frame-rate
// readout and the run's time down the right at hudScale. Where the two
// sides would meet (a window too narrow for both at that scale) the left
// side gets a smaller scale; they never overlap unless even scale 1 does.
HudLayout layoutHud(int width, int height, HudBlock help, HudBlock bestTimes, HudBlock frameRate, HudBlock runTime);

// The readout's note of the quality drawn at, after the figures: nothing at
// full quality, else "  shadows 512", "  shadows 512, x0.85" or, with the
// player's own scale, "  x0.85". Cut to `size` with its terminating zero.
void qualityReadout(char* out, std::size_t size, const rules::QualityLadder& quality);

// Notes the pass's frame time for the readout and draws what is switched
// on over the finished frame.
void drawHud(int width, int height, float frameTime);

// The text of two blocks as drawHud shows them, for tests: the best three
// times under the key help (F1), and the win's panel in the middle: "YOU
// WON !", the run's time, how it stands, and what of it was not saved (in
// place of "New best time", which would not be true after the next start).
// The lines live until the next call.
int bestTimesLines(const char* lines[4]);
int winPanelLines(const char* lines[4]);

// A line that stays over the picture for a few seconds (a settings file
// that cannot be written), under the top edge; a new one replaces it.
void showNotice(const std::string& line);
// The notice shown now ("" when none).
const char* shownNotice();
constexpr float NoticeSeconds = 6.0f;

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
