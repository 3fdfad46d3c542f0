#pragma once
// What one depth target (a 2D shadow map, or one face of the cube map) was
// last drawn with, so that its pass draws only what changed. The level's
// meshes hold still for the whole climb while the light that casts them
// does too; the player, the loose bodies and the turning rings move every
// pass. So a target keeps a second, still copy holding only the still
// casters, and a pass either draws nothing (no caster of the target moved),
// copies the still depths and draws the moving casters over them, or draws
// everything (the light moved). The depth test keeps the nearest depth
// whatever the order, so all three give the same map bit for bit.
// No GL here: the light executes the plan.
#include <array>
#include <cstddef>

#include <glm/glm.hpp>

// The casters of one kind as a pass sees them: who, where, and whether any
// of its meshes lies inside the target's frustum. Fixed capacity, so that
// gathering them every pass allocates nothing; a set that overflows never
// equals another, which makes the target draw everything.
class CasterSet {
public:
    static constexpr std::size_t Capacity = 16;

    void clear() {
        count = 0;
        overflowed = false;
    }
    void add(const void* who, const glm::mat4& pose, bool reaches);
    bool anyReaches() const;
    bool full() const { return overflowed; }
    bool operator==(const CasterSet& other) const;
    bool operator!=(const CasterSet& other) const { return !(*this == other); }

private:
    struct Entry {
        const void* who = nullptr;
        glm::mat4 pose{1.0f};
        bool reaches = false;
    };
    std::array<Entry, Capacity> entries{};
    std::size_t count = 0;
    bool overflowed = false;
};

enum class ShadowPlan {
    Keep,         // the target already holds this pass's depths
    CopyStill,    // copy the still copy in, then draw the moving casters
    RedrawStill,  // draw the still casters into the still copy, then as CopyStill
    DrawAll,      // clear and draw every caster into the target itself
};

class ShadowCache {
public:
    // The plan for this pass; `view` is the light's view-projection for the
    // target, `size` its side in texels. The cache takes the plan as done:
    // the caller must carry it out. A target of another size than the last
    // pass's (the quality ladder's cube faces: another texture) holds
    // nothing this cache knows of, nor does its still copy: it is drawn
    // whole, as after forget().
    ShadowPlan plan(const glm::mat4& view, int size, const CasterSet& still, const CasterSet& moving);
    // Something outside the casters changed what a depth pass draws (the
    // polygon mode, say): the next pass draws everything.
    void forget();

private:
    bool drawn = false;
    int lastSize = 0;
    bool lastEmpty = false;
    glm::mat4 lastView{1.0f};
    CasterSet lastStill;
    CasterSet lastMoving;

    bool stillKept = false;
    glm::mat4 stillView{1.0f};
    CasterSet stillSet;
};
