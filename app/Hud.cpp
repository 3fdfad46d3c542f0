#include "app/Hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/Comforts.h"
#include "core/DataPaths.h"
#include "app/Globals.h"
#include "render/TextOverlay.h"

const char* const HelpLines[] = {
    "Keys",
    "Up / Down           push the cube forward / back",
    "Left / Right        push it left / right",
    "Page Up / Page Down push it down / up",
    "I / O               tilt the level",
    "K                   follow / free camera",
    "W / S               free camera: fly forward / back",
    "A / D               free camera: turn left / right",
    "Right mouse drag    free camera: look around",
    "Space / C           free camera: rise / sink",
    "P                   pause / go on",
    "F1                  this help",
    "F2                  frame rate",
    "F3                  wireframe",
    "F4                  texture filtering",
    "F8                  frustum culling",
    "F9                  blending",
    "F10                 debug overlay",
    "F11                 fullscreen",
    "F12                 save a screenshot",
    "keypad + / -        cel shading: colour levels",
    "keypad * / /        cel shading: light steps",
    "Escape              quit",
};
const int HelpLineCount = static_cast<int>(sizeof HelpLines / sizeof HelpLines[0]);

namespace {

constexpr const char* AtlasFile = "resources/textures/font.png";
// Margins and padding in font pixels.
constexpr int Margin = 4;
constexpr int Padding = 3;
const glm::vec4 Ink(1.0f, 1.0f, 1.0f, 1.0f);
const glm::vec4 Heading(1.0f, 0.82f, 0.35f, 1.0f);
const glm::vec4 Backdrop(0.0f, 0.0f, 0.0f, 0.62f);

std::unique_ptr<TextOverlay> overlay;
FrameRateMeter meter;

int widestHelpLine() {
    int widest = 0;
    for (int i = 0; i < HelpLineCount; ++i) widest = std::max(widest, TextOverlay::textWidth(HelpLines[i], 1));
    return widest;
}

// A block of lines on a backdrop with its top left at (x, y).
void block(TextOverlay& text, int x, int y, const char* const* lines, int count, int scale) {
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, TextOverlay::textWidth(lines[i], scale));
    const int pad = Padding * scale;
    const int lineHeight = TextOverlay::CellHeight * scale;
    text.box(x, y, x + widest + 2 * pad, y + count * lineHeight + 2 * pad - scale, Backdrop);
    for (int i = 0; i < count; ++i)
        text.text(x + pad, y + pad + i * lineHeight, lines[i], scale, i == 0 && count > 1 ? Heading : Ink);
}

}  // namespace

int hudScale(int width, int height) {
    static const int helpWidth = widestHelpLine() + 2 * (Margin + Padding);
    static const int helpHeight = HelpLineCount * TextOverlay::CellHeight + 2 * (Margin + Padding);
    return std::max(1, std::min({height / 300, width / helpWidth, height / helpHeight}));
}

void drawHud(int width, int height, float frameTime) {
    meter.add(frameTime);
    if (!comforts.helpShown && !comforts.frameRateShown && !comforts.paused) return;
    if (!overlay) overlay = std::make_unique<TextOverlay>(dataPath(AtlasFile), AtlasFile);

    const int scale = hudScale(width, height);
    const int margin = Margin * scale;
    TextOverlay& text = *overlay;
    text.begin(width, height);
    if (comforts.helpShown) block(text, margin, margin, HelpLines, HelpLineCount, scale);
    if (comforts.frameRateShown) {
        char line[48];
        if (meter.measured())
            std::snprintf(line, sizeof line, "%.1f fps  %.1f ms", static_cast<double>(meter.framesPerSecond()),
                          static_cast<double>(meter.frameMilliseconds()));
        else
            std::snprintf(line, sizeof line, "-- fps  -- ms");
        const char* lines[] = {line};
        const int boxWidth = TextOverlay::textWidth(line, scale) + 2 * Padding * scale;
        block(text, width - margin - boxWidth, margin, lines, 1, scale);
    }
    if (comforts.paused) {
        static const char* const lines[] = {"paused"};
        const int big = scale * 2;
        const int boxWidth = TextOverlay::textWidth(lines[0], big) + 2 * Padding * big;
        const int boxHeight = TextOverlay::CellHeight * big + 2 * Padding * big;
        block(text, (width - boxWidth) / 2, (height - boxHeight) / 2, lines, 1, big);
    }
    text.draw(mainShader.get());
}

void releaseHud() { overlay.reset(); }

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
