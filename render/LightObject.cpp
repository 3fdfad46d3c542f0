#include "render/LightObject.h"

void LightObject::initShadowMap() {}

void LightObject::makeShadow(const std::forward_list<gx::scene::SceneObject*>&,
                             gx::scene::player*, Shader*, HirarchicAnim*) {}
