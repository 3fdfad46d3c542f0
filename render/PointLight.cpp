#include "render/PointLight.h"

PointLight::PointLight() {}

void PointLight::initShadowMap() {}

void PointLight::makeShadow(const std::forward_list<gx::scene::SceneObject*>&,
                            gx::scene::player*, Shader*, HirarchicAnim*) {}

void PointLight::updateFaces() {}
