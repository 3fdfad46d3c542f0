#pragma once
// One light of the scene: its parameter block for "allLights" and, for the
// shadow casters, a depth map rendered from the light before the main pass.
// A coneAngle of exactly 360 means a directional light (orthographic shadow
// camera); any other angle a spot light culled by its own frustum.
#include <forward_list>

#include <GL/glew.h>

#include "render/Frustum.h"
#include "render/Shader.h"

class HirarchicAnim;
namespace gx::scene {
class SceneObject;
class player;
}  // namespace gx::scene

class LightObject {
public:
    // 1048, not the 1024 of the cube faces. GL 3.3 takes any texture size and
    // the shader samples with normalised coordinates, so nothing relies on a
    // power of two here.
    static constexpr int ShadowMapSize = 1048;

    // Needs no GL context.
    LightObject() = default;

    // Creates the shadow framebuffer and its depth texture; needs the GL context.
    virtual void initShadowMap();
    // Renders this frame's shadow map and writes data.depthMVP. Leaves
    // framebuffer 0 bound, front-face culling and polygon-offset fill on, the
    // viewport at the map's size and the shader's depth-only program current.
    // The player's particles are not drawn (the parameter stays for callers).
    virtual void makeShadow(const std::forward_list<gx::scene::SceneObject*>& objects, gx::scene::player* player,
                            Shader* shader, HirarchicAnim* animation);

    GLuint getShadowTexture() const { return shadowTexture; }

    LightData data;
    // Culling volume of every draw in this light's pass; undefined (culls
    // nothing) unless the light is a spot light.
    Frustum shadowFrustum;
    GLuint shadowFramebuffer = 0;
    // All bits set until initShadowMap: no texture yet.
    GLuint shadowTexture = static_cast<GLuint>(-1);
};
