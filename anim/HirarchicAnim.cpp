#include "anim/HirarchicAnim.h"

HirarchicAnim::HirarchicAnim(gx::scene::SceneObject* parent, gx::scene::SceneObject* child)
    : parent(parent), child(child) {}

void HirarchicAnim::update(float) {}

void HirarchicAnim::draw(Frustum, Shader*) {}
