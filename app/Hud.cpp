#include "app/Hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/Comforts.h"
#include "core/DataPaths.h"
#include "app/Globals.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "render/TextOverlay.h"

const char* const HelpLines[] = {
    "Keys",
    "Up / Down           push the cube forward / back",
    "Left / Right        push it left / right",
    "Page Up / Page Down push it down / up",
    "I / O               tilt the level",
    "Pad stick / d-pad   push the cube",
    "Pad Start/Back/A    pause / this help / restart",
    "Pad Y               watch the best run / end",
    "K                   follow / free camera",
    "W / S               free camera: fly forward / back",
    "A / D               free camera: turn left / right",
    "Right mouse drag    free camera: look around",
    "Space / C           free camera: rise / sink",
    "R                   restart from the start",
    "P                   pause / go on",
    "G                   the ghost on / off",
    "V                   watch the best run / end",
    "Left/Right Up/Down  watching: seek / speed",
    "M                   sound off / on",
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
// The split readout: ahead of the ghost, behind it.
const glm::vec4 Ahead(0.35f, 1.0f, 0.4f, 1.0f);
const glm::vec4 Behind(1.0f, 0.4f, 0.35f, 1.0f);
const glm::vec4 Backdrop(0.0f, 0.0f, 0.0f, 0.62f);

std::unique_ptr<TextOverlay> overlay;
FrameRateMeter meter;
// The notice's line and how long it still shows.
std::string notice;
float noticeShownFor = 0.0f;

HudBox boxAt(int x, int y, const HudBlock& b, int scale) {
    return {x, y, (b.widest + 2 * Padding) * scale, (b.lines * TextOverlay::CellHeight + 2 * Padding - 1) * scale,
            scale};
}

// A block of lines on its backdrop, where the box says (nothing when it is
// not shown).
void draw(TextOverlay& text, const HudBox& box, const char* const* lines, int count) {
    if (box.scale <= 0) return;
    const int pad = Padding * box.scale;
    const int lineHeight = TextOverlay::CellHeight * box.scale;
    text.box(box.x, box.y, box.x + box.width, box.y + box.height, Backdrop);
    for (int i = 0; i < count; ++i)
        text.text(box.x + pad, box.y + pad + i * lineHeight, lines[i], box.scale, i == 0 && count > 1 ? Heading : Ink);
}

// The key help, kept as a panel of the overlay (drawn again only when its
// size changes with the window) and shown as one quad where the box says.
void helpPanel(TextOverlay& text, const HudBox& box) {
    if (box.scale <= 0) return;
    // The lines never change: the scale alone tells one panel from another.
    const auto stamp = static_cast<unsigned>(box.scale);
    if (!text.panelHolds(box.width, box.height, stamp)) {
        text.beginPanel();
        draw(text, {0, 0, box.width, box.height, box.scale}, HelpLines, HelpLineCount);
        text.endPanel(mainShader.get(), box.width, box.height, stamp);
    }
    text.panel(box.x, box.y);
}

// A block of lines on a backdrop with its top left at (x, y).
void block(TextOverlay& text, int x, int y, const char* const* lines, int count, int scale) {
    draw(text, boxAt(x, y, measureHudBlock(true, lines, count), scale), lines, count);
}

// The largest whole scale up to `wanted` at which a line fits the width.
int fitting(const char* line, int wanted, int width) {
    int scale = wanted;
    while (scale > 1 && TextOverlay::textWidth(line, scale) > width) --scale;
    return scale;
}

// Lines centred across the window on one backdrop, each at its own scale,
// the block's middle at height `middle`.
void centred(TextOverlay& text, int width, int middle, const char* const* lines, const int* scales,
             const glm::vec4* colours, int count, int pad) {
    int widest = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        widest = std::max(widest, TextOverlay::textWidth(lines[i], scales[i]));
        total += TextOverlay::CellHeight * scales[i];
    }
    const int top = middle - (total + 2 * pad) / 2;
    text.box((width - widest) / 2 - pad, top, (width + widest) / 2 + pad, top + total + 2 * pad, Backdrop);
    int y = top + pad;
    for (int i = 0; i < count; ++i) {
        text.text((width - TextOverlay::textWidth(lines[i], scales[i])) / 2, y, lines[i], scales[i], colours[i]);
        y += TextOverlay::CellHeight * scales[i];
    }
}

// While a run is on: its time, whether it can still be a record, and
// whether the ghost's run proved its time.
int runTimeLines(const char* lines[3]) {
    static char time[24], ghost[32];
    rules::formatRunTime(runClock().seconds(), time, sizeof time);
    int count = 0;
    lines[count++] = time;
    if (!runClock().isRecord()) lines[count++] = "not a record";
    const char* word = ghostModel() ? checkWord(ghostRun()) : nullptr;
    if (word) {
        std::snprintf(ghost, sizeof ghost, "ghost %s", word);
        lines[count++] = ghost;
    }
    return count;
}

// The difference to the ghost at the last split, just under the run's
// clock and flush with its right edge.
void splitBlock(TextOverlay& text, const HudBox& clock, double difference) {
    if (clock.scale <= 0) return;
    char line[24];
    std::snprintf(line, sizeof line, "%+.2f", difference);
    const int pad = Padding * clock.scale;
    const int width = TextOverlay::textWidth(line, clock.scale) + 2 * pad;
    const int height = TextOverlay::CellHeight * clock.scale + 2 * pad - clock.scale;
    const int x = clock.x + clock.width - width;
    const int y = clock.y + clock.height + pad;
    text.box(x, y, x + width, y + height, Backdrop);
    text.text(x + pad, y + pad, line, clock.scale, difference < 0.0 ? Ahead : Behind);
}

// While a kept run is watched: its clock as it counted, which run it is,
// and the replay's pause or speed.
int replayLines(const char* lines[3]) {
    static char time[24], run[80], state[48];
    const replay::Playback& playback = watchedReplay();
    const replay::Run* watched = watchedRun();
    rules::formatRunTime(playback.time(), time, sizeof time);
    char total[24];
    rules::formatRunTime(watched ? watched->seconds : 0.0, total, sizeof total);
    std::snprintf(run, sizeof run, "Replay %s  %s", total, watched ? watched->date.c_str() : "");
    // Whether the run proved its time, driven again (app/ReplayCheck).
    const char* word = checkWord(watched);
    if (playback.isPaused())
        std::snprintf(state, sizeof state, "paused%s%s", word ? "  " : "", word ? word : "");
    else
        std::snprintf(state, sizeof state, "speed %gx%s%s", static_cast<double>(playback.speed()), word ? "  " : "",
                      word ? word : "");
    lines[0] = time;
    lines[1] = run;
    lines[2] = state;
    return 3;
}

// A finished run: its time large in the middle under the win text, how it
// stands, and what was not saved.
void resultBlock(TextOverlay& text, int width, int height, int scale) {
    const char* lines[4];
    const int count = winPanelLines(lines);
    const int available = width - 4 * Padding * scale;
    int scales[4];
    glm::vec4 colours[4];
    for (int i = 0; i < count; ++i) {
        scales[i] = fitting(lines[i], (i == 1 ? 4 : 2) * scale, available);
        colours[i] = i == 0 ? Heading : Ink;
    }
    if (runNews.resultNewBest && runNews.notSaved.empty()) colours[2] = Heading;
    if (!runNews.notSaved.empty()) colours[count - 1] = Behind;
    centred(text, width, height / 2, lines, scales, colours, count, Padding * scale * 2);
}

}  // namespace

// The best three times, shown under the key help.
int bestTimesLines(const char* lines[4]) {
    static char entries[3][64];
    lines[0] = "Best times";
    lines[1] = "none yet";
    int count = 2;
    const std::vector<records::Entry>& kept = shownBestTimes();
    if (!kept.empty()) {
        count = 1;
        for (const records::Entry& entry : kept) {
            if (count == 4) break;
            char time[24];
            rules::formatRunTime(entry.seconds, time, sizeof time);
            std::snprintf(entries[count - 1], sizeof entries[0], "%d. %s  %.16s", count, time, entry.date.c_str());
            lines[count] = entries[count - 1];
            ++count;
        }
    }
    return count;
}

int winPanelLines(const char* lines[4]) {
    static char time[24], best[48], notSaved[96];
    rules::formatRunTime(runNews.resultSeconds, time, sizeof time);
    const char* note = "not a record: the level was turned or the cube pushed up or down";
    if (runNews.resultIsRecord && runNews.resultNewBest) {
        note = "New best time";
    } else if (runNews.resultIsRecord) {
        char bestTime[24];
        rules::formatRunTime(runNews.bestSeconds, bestTime, sizeof bestTime);
        std::snprintf(best, sizeof best, "best %s", bestTime);
        note = best;
    }
    lines[0] = "YOU WON !";
    lines[1] = time;
    lines[2] = note;
    if (runNews.notSaved.empty()) return 3;
    std::snprintf(notSaved, sizeof notSaved, "Not saved: %s", runNews.notSaved.c_str());
    // A new best that is not kept is none after the next start.
    if (runNews.resultIsRecord && runNews.resultNewBest) {
        lines[2] = notSaved;
        return 3;
    }
    lines[3] = notSaved;
    return 4;
}

void showNotice(const std::string& line) {
    notice = line;
    noticeShownFor = NoticeSeconds;
}

const char* shownNotice() { return noticeShownFor > 0.0f ? notice.c_str() : ""; }

void qualityReadout(char* out, size_t size, const rules::QualityLadder& quality) {
    if (size == 0) return;
    out[0] = '\0';
    const bool lowShadows = quality.shadowFaces() < rules::QualityLadder::FullShadowFaces;
    const bool scaled = quality.scale() < 1.0f;
    if (lowShadows && scaled)
        std::snprintf(out, size, "  shadows %d, x%.2f", quality.shadowFaces(), static_cast<double>(quality.scale()));
    else if (lowShadows)
        std::snprintf(out, size, "  shadows %d", quality.shadowFaces());
    else if (scaled)
        std::snprintf(out, size, "  x%.2f", static_cast<double>(quality.scale()));
}

HudBlock measureHudBlock(bool shown, const char* const* lines, int count) {
    HudBlock b{shown, count, 0};
    for (int i = 0; i < count; ++i) b.widest = std::max(b.widest, TextOverlay::textWidth(lines[i], 1));
    return b;
}

HudLayout layoutHud(int width, int height, HudBlock help, HudBlock bestTimes, HudBlock frameRate, HudBlock runTime) {
    HudLayout layout;
    const int scale = hudScale(width, height);
    const int margin = Margin * scale;

    // The right side, top down. The readout's figures change every half
    // second: the side is as wide as its widest figures, so that the left
    // side's scale does not flicker with them.
    // (The render scale, when it shows, widens the block by its own text.)
    static const int readoutWidest = TextOverlay::textWidth("000.0 fps  000.0 ms", 1);
    int top = margin;
    int sideLeft = width;
    if (frameRate.shown) {
        layout.frameRate = boxAt(0, top, frameRate, scale);
        layout.frameRate.x = width - margin - layout.frameRate.width;
        sideLeft =
            std::min(sideLeft, width - margin - (std::max(frameRate.widest, readoutWidest) + 2 * Padding) * scale);
        top += layout.frameRate.height + scale + margin;
    }
    if (runTime.shown) {
        layout.runTime = boxAt(0, top, runTime, scale);
        layout.runTime.x = width - margin - layout.runTime.width;
        sideLeft = std::min(sideLeft, layout.runTime.x);
    }

    // The left side at the largest scale that keeps a margin to the right.
    if (!help.shown) return layout;
    int leftScale = scale;
    const int widest = std::max(help.widest, bestTimes.shown ? bestTimes.widest : 0);
    while (leftScale > 1 && margin + (widest + 2 * Padding) * leftScale + margin > sideLeft) --leftScale;
    layout.help = boxAt(margin, margin, help, leftScale);
    if (bestTimes.shown)
        layout.bestTimes = boxAt(margin, margin + layout.help.height + leftScale + margin, bestTimes, leftScale);
    return layout;
}

int hudScale(int width, int height) {
    static const int helpWidth = measureHudBlock(true, HelpLines, HelpLineCount).widest + 2 * (Margin + Padding);
    static const int helpHeight = HelpLineCount * TextOverlay::CellHeight + 2 * (Margin + Padding);
    return std::max(1, std::min({height / 300, width / helpWidth, height / helpHeight}));
}

void drawHud(int width, int height, float frameTime) {
    meter.add(frameTime);
    if (runNews.fellShownFor > 0.0f) runNews.fellShownFor -= frameTime;
    if (noticeShownFor > 0.0f) noticeShownFor -= frameTime;
    const bool watching = watchingReplay();
    const bool runShown = watching || runClock().running() || runNews.resultShown || runNews.fellShownFor > 0.0f;
    if (!comforts.helpShown && !comforts.frameRateShown && !comforts.paused && !runShown && noticeShownFor <= 0.0f)
        return;
    if (!overlay) overlay = std::make_unique<TextOverlay>(dataPath(AtlasFile), AtlasFile);

    const int scale = hudScale(width, height);
    TextOverlay& text = *overlay;
    text.begin(width, height);

    const char* best[4];
    const int bestCount = comforts.helpShown ? bestTimesLines(best) : 0;
    char rate[48] = "";
    if (comforts.frameRateShown) {
        const int at = meter.measured() ? std::snprintf(rate, sizeof rate, "%.1f fps  %.1f ms",
                                                        static_cast<double>(meter.framesPerSecond()),
                                                        static_cast<double>(meter.frameMilliseconds()))
                                        : std::snprintf(rate, sizeof rate, "-- fps  -- ms");
        // The quality, when it is below full: the lamp's shadow faces when
        // they are smaller, the render scale when the frame is drawn below
        // the window's size.
        if (at > 0 && static_cast<size_t>(at) < sizeof rate)
            qualityReadout(rate + at, sizeof rate - static_cast<size_t>(at), renderScale);
    }
    const char* rateLines[] = {rate};
    const char* run[3];
    const int runCount = watching ? replayLines(run) : runClock().running() ? runTimeLines(run) : 0;
    const HudLayout layout =
        layoutHud(width, height, measureHudBlock(comforts.helpShown, HelpLines, HelpLineCount),
                  measureHudBlock(comforts.helpShown, best, bestCount),
                  measureHudBlock(comforts.frameRateShown, rateLines, 1), measureHudBlock(runCount > 0, run, runCount));
    helpPanel(text, layout.help);
    draw(text, layout.bestTimes, best, bestCount);
    draw(text, layout.frameRate, rateLines, 1);
    draw(text, layout.runTime, run, runCount);
    double split = 0.0;
    if (!watching && runClock().running() && splitShown(runClock(), split)) splitBlock(text, layout.runTime, split);
    if (runNews.resultShown && !watching) resultBlock(text, width, height, scale);
    if (runNews.fellShownFor > 0.0f) {
        const char* lines[] = {FellMessage};
        const int scales[] = {fitting(FellMessage, 2 * scale, width - 4 * Padding * scale)};
        const glm::vec4 colours[] = {Ink};
        centred(text, width, height / 4, lines, scales, colours, 1, Padding * scale);
    }
    if (noticeShownFor > 0.0f) {
        const char* lines[] = {notice.c_str()};
        const int scales[] = {fitting(lines[0], scale, width - 4 * Padding * scale)};
        const glm::vec4 colours[] = {Behind};
        centred(text, width, height / 8, lines, scales, colours, 1, Padding * scale);
    }
    if (comforts.pausedInBackground) {
        // Why the game stopped, and how it goes on.
        static const char* const lines[] = {"paused", "The window was in the background", "P or an arrow goes on"};
        const int scales[] = {fitting(lines[0], scale * 2, width - 4 * Padding * scale),
                              fitting(lines[1], scale, width - 4 * Padding * scale),
                              fitting(lines[2], scale, width - 4 * Padding * scale)};
        const glm::vec4 colours[] = {Ink, Ink, Ink};
        centred(text, width, height / 2, lines, scales, colours, 3, Padding * scale);
    } else if (comforts.paused) {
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
