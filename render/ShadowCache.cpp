#include "render/ShadowCache.h"

void CasterSet::add(const void* who, const glm::mat4& pose, bool reaches) {
    if (count == Capacity) {
        overflowed = true;
        return;
    }
    Entry& entry = entries[count++];
    entry.who = who;
    entry.reaches = reaches;
    // Where a caster lies outside the target, where exactly does not matter:
    // a body moving about behind the light leaves the target as it is.
    entry.pose = reaches ? pose : glm::mat4(0.0f);
}

bool CasterSet::anyReaches() const {
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].reaches) return true;
    return false;
}

bool CasterSet::operator==(const CasterSet& other) const {
    if (overflowed || other.overflowed || count != other.count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const Entry& a = entries[i];
        const Entry& b = other.entries[i];
        if (a.who != b.who || a.reaches != b.reaches || a.pose != b.pose) return false;
    }
    return true;
}

ShadowPlan ShadowCache::plan(const glm::mat4& view, int size, const CasterSet& still, const CasterSet& moving) {
    if (size != lastSize) forget();
    lastSize = size;
    const bool empty = !still.anyReaches() && !moving.anyReaches();
    ShadowPlan chosen;
    if (drawn && ((empty && lastEmpty) || (view == lastView && still == lastStill && moving == lastMoving))) {
        chosen = ShadowPlan::Keep;
    } else if (!still.anyReaches()) {
        // Clearing costs less than copying a copy that holds nothing.
        chosen = ShadowPlan::DrawAll;
    } else if (stillKept && view == stillView && still == stillSet) {
        chosen = ShadowPlan::CopyStill;
    } else if (drawn && view == lastView && still == lastStill && !still.full()) {
        // The still part held for a pass: worth keeping. While the light or
        // the level keeps moving, a copy would only be drawn and thrown away.
        chosen = ShadowPlan::RedrawStill;
        stillKept = true;
        stillView = view;
        stillSet = still;
    } else {
        chosen = ShadowPlan::DrawAll;
    }
    drawn = !(still.full() || moving.full());
    lastEmpty = empty;
    lastView = view;
    lastStill = still;
    lastMoving = moving;
    return chosen;
}

void ShadowCache::forget() {
    drawn = false;
    stillKept = false;
}
