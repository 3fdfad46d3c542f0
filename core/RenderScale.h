#pragma once
// How much of the window's resolution the 3D frame is drawn at. Fixed by the
// player (--render-scale), or kept by the game near a frame time target:
// a software renderer's frame cost grows with its pixels, so drawing fewer
// of them and sharpening them up to the window is how a machine without a
// GPU keeps up. The text is drawn at the window's own resolution after.
//
// The keeper changes the scale in small steps and slowly, so that a player
// never sees it pump: at most once a second, and only after every frame of
// that second was over the target (then down a step) or well under it (then
// up a step). "Well under" leaves room for the step's extra pixels, so a
// step up never lands over the target again.
#include <cmath>

namespace rules {

class RenderScaleKeeper {
public:
    static constexpr float MinScale = 0.5f;
    static constexpr float MaxScale = 1.0f;
    static constexpr float Step = 0.05f;
    // Seconds a frame time must hold before a step, and between two steps.
    static constexpr float HoldSeconds = 1.0f;
    // A step up only when frames take less than this share of the target:
    // a step adds up to (1 + 0.05 / 0.5)^2 = 1.21 times the pixels.
    static constexpr float UpShare = 0.75f;
    // Over the target means clearly over it: with the swap tied to the
    // display, frames that make the refresh measure a hair either side of
    // it, and those that miss it twice as long.
    static constexpr float OverShare = 1.1f;
    // A longer pass is a stall (a window dragged, a file saved, the first
    // frame after the start), not what drawing costs: it counts for nothing.
    static constexpr float StallSeconds = 0.25f;

    // Kept by the game, starting at full resolution.
    explicit RenderScaleKeeper(float targetSeconds = 1.0f / 60.0f) : target(targetSeconds) {}

    // Fixed by the player, clamped to the allowed range.
    static RenderScaleKeeper fixed(float scale) {
        RenderScaleKeeper keeper;
        keeper.automatic = false;
        keeper.current = clampScale(scale);
        return keeper;
    }

    static float clampScale(float scale) {
        if (!(scale >= MinScale)) return MinScale;  // NaN too
        return scale > MaxScale ? MaxScale : scale;
    }

    // Whether a scale can be asked for on the command line.
    static bool allowed(float scale) { return scale >= MinScale && scale <= MaxScale; }

    // One drawn frame took `seconds`. Returns whether the scale changed.
    bool frameTook(float seconds) {
        if (!automatic || !(seconds > 0.0f) || seconds > StallSeconds) return false;
        sinceChange += seconds;
        const bool over = seconds > target * OverShare;
        const bool under = seconds < target * UpShare;
        // A run of frames on one side; any frame off it starts the run anew.
        if (over) {
            overFor += seconds;
            underFor = 0.0f;
        } else if (under) {
            underFor += seconds;
            overFor = 0.0f;
        } else {
            overFor = underFor = 0.0f;
        }
        if (sinceChange < HoldSeconds) return false;
        float wanted = current;
        if (overFor >= HoldSeconds) wanted = onStep(current - Step);
        if (underFor >= HoldSeconds) wanted = onStep(current + Step);
        if (wanted == current) return false;
        current = wanted;
        sinceChange = overFor = underFor = 0.0f;
        return true;
    }

    float scale() const { return current; }
    bool kept() const { return automatic; }
    float targetSeconds() const { return target; }

private:
    // Whole steps, so that ten steps down land on exactly half.
    static float onStep(float scale) { return clampScale(std::round(scale / Step) * Step); }

    float target;
    bool automatic = true;
    float current = MaxScale;
    float sinceChange = 0.0f;
    float overFor = 0.0f;
    float underFor = 0.0f;
};

}  // namespace rules
