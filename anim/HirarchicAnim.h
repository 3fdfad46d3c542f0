#pragma once
// A parent object turning about its own Z axis with a child riding on it and
// turning about its own X axis. The child's modelMatrix is relative to the
// parent, which is what SceneObject::drawRelative expects.
#include "render/Frustum.h"

class Shader;
namespace gx::scene {
class SceneObject;
}  // namespace gx::scene

class HirarchicAnim {
public:
    // Degrees per second.
    static constexpr float ParentSpeed = 25.0f;
    static constexpr float ChildSpeed = 45.0f;

    // Both objects belong to the level and outlive the animation. The child's
    // matrix (and the scale it was built with) is reset to identity so that it
    // sits in the parent's frame at the parent's scale.
    HirarchicAnim(gx::scene::SceneObject* parent, gx::scene::SceneObject* child);

    virtual void update(float dt);
    virtual void draw(Frustum frustum, Shader* shader);

    gx::scene::SceneObject* parent;  // not owned
    gx::scene::SceneObject* child;   // not owned
};
