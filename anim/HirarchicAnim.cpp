/*
 * Turns two model matrices a little further on each update and draws them as a pair. The parent's
 * turn is never written into the child's matrix, only handed over at draw time.
 */
#include "anim/HirarchicAnim.h"

#include <glm/gtc/matrix_transform.hpp>

#include "scene/SceneObject.h"

namespace {
const glm::vec3 ParentAxis{0.0f, 0.0f, 1.0f};
const glm::vec3 ChildAxis{1.0f, 0.0f, 0.0f};
}  // namespace

HirarchicAnim::HirarchicAnim(gx::scene::SceneObject* parent, gx::scene::SceneObject* child)
    : parent(parent), child(child) {
    child->modelMatrix = glm::mat4(1.0f);
}

void HirarchicAnim::update(float dt) {
    // Post-multiplying turns each object about its own current local axis.
    parent->modelMatrix = glm::rotate(parent->modelMatrix, glm::radians(ParentSpeed * dt), ParentAxis);
    // dt is in seconds: 0.1 turns the child by 4.5 degrees.
    child->modelMatrix = glm::rotate(child->modelMatrix, glm::radians(ChildSpeed * dt), ChildAxis);
}

void HirarchicAnim::draw(Frustum frustum, Shader* shader) {
    parent->draw(frustum, shader);
    child->drawRelative(frustum, shader, parent);
}
