#pragma once
// The quality the game draws at: how sharp the lamp's shadows are (the size
// of the faces of its cube map) and how much of the window's resolution the
// 3D frame is drawn at. Fixed by the player (--render-scale, which keeps the
// full shadows), or kept by the game near a frame time target: a software
// renderer's frame cost grows with its pixels, so drawing fewer of them and
// sharpening them up to the window is how a machine without a GPU keeps up.
// The text is drawn at the window's own resolution after.
//
// The kept quality is a ladder, the least visible detail given up first:
// full (faces of 1024, scale 1), then faces of 512 at scale 1 (the lamp's
// shadow outlines step twice as coarsely; nothing else moves), then the
// scale down in steps of 0.05 to 0.5 with faces of 512. Up it goes back in
// the reverse order.
//
// The keeper moves one rung at a time and slowly, so that a player never
// sees it pump: at most once a second, and only after every frame of that
// second was over the target (then down a rung) or well under it (then up a
// rung). "Well under" leaves room for the rung's extra work, so a step up
// never lands over the target again: a scale step adds up to 1.21 times the
// pixels, the larger faces about a seventh of the frame.
#include <cmath>

namespace rules {

class QualityLadder {
public:
    // The lamp's cube faces at full quality (the level's design), and on
    // the rungs below it. Both cube maps are made at the start.
    static constexpr int FullShadowFaces = 1024;
    static constexpr int LowShadowFaces = 512;

    static constexpr float MinScale = 0.5f;
    static constexpr float MaxScale = 1.0f;
    static constexpr float Step = 0.05f;
    // Full, faces of 512 at scale 1, then one rung a scale step down to 0.5.
    static constexpr int RungCount = 2 + 10;
    static constexpr int FullRung = 0;
    static constexpr int LowestRung = RungCount - 1;
    // Seconds a frame time must hold before a change, and between two.
    static constexpr float HoldSeconds = 1.0f;
    // A step up only when frames take less than this share of the target.
    static constexpr float UpShare = 0.75f;
    // Over the target means clearly over it: with the swap tied to the
    // display, frames that make the refresh measure a hair either side of
    // it, and those that miss it twice as long.
    static constexpr float OverShare = 1.1f;
    // A longer pass is a stall (a window dragged, a file saved, the first
    // frame after the start), not what drawing costs: it counts for nothing.
    static constexpr float StallSeconds = 0.25f;

    // Kept by the game, starting at full quality.
    explicit QualityLadder(float targetSeconds = 1.0f / 60.0f) : target(targetSeconds) {}

    // Fixed by the player, the scale clamped to the allowed range; the
    // shadows stay full unless asked otherwise (the bench prices the
    // smaller faces that way).
    static QualityLadder fixed(float scale, int shadowFaces = FullShadowFaces) {
        QualityLadder ladder;
        ladder.automatic = false;
        ladder.fixedScale = clampScale(scale);
        ladder.fixedFaces = shadowFaces == LowShadowFaces ? LowShadowFaces : FullShadowFaces;
        return ladder;
    }

    static float clampScale(float scale) {
        if (!(scale >= MinScale)) return MinScale;  // NaN too
        return scale > MaxScale ? MaxScale : scale;
    }

    // Whether a scale can be asked for on the command line.
    static bool allowed(float scale) { return scale >= MinScale && scale <= MaxScale; }

    // The scale of a rung of the ladder: 1 on the two top rungs, then down
    // in whole steps, so that the last lands on exactly half.
    static float rungScale(int rung) {
        if (rung <= 1) return MaxScale;
        return clampScale(static_cast<float>(std::lround(MaxScale / Step) - (rung - 1)) * Step);
    }
    static int rungShadowFaces(int rung) { return rung == FullRung ? FullShadowFaces : LowShadowFaces; }

    // One drawn frame took `seconds`. Returns whether the rung changed.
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
        int wanted = current;
        if (overFor >= HoldSeconds && current < LowestRung) wanted = current + 1;
        if (underFor >= HoldSeconds && current > FullRung) wanted = current - 1;
        if (wanted == current) return false;
        current = wanted;
        sinceChange = overFor = underFor = 0.0f;
        return true;
    }

    float scale() const { return automatic ? rungScale(current) : fixedScale; }
    int shadowFaces() const { return automatic ? rungShadowFaces(current) : fixedFaces; }
    // 0 (full) to LowestRung; a fixed quality stands on no rung (0).
    int rung() const { return automatic ? current : FullRung; }
    bool kept() const { return automatic; }
    float targetSeconds() const { return target; }

private:
    float target;
    bool automatic = true;
    int current = FullRung;
    float fixedScale = MaxScale;
    int fixedFaces = FullShadowFaces;
    float sinceChange = 0.0f;
    float overFor = 0.0f;
    float underFor = 0.0f;
};

}  // namespace rules
