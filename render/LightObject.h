#pragma once
// One light of the scene: its parameter block for "allLights" and, for the
// shadow casters, a depth map rendered from the light before the main pass.
// A coneAngle of exactly 360 means a directional light (orthographic shadow
// camera); any other angle a spot light culled by its own frustum.
#include <forward_list>

#include <GL/glew.h>

#include "render/Frustum.h"
#include "render/Shader.h"
#include "render/ShadowCache.h"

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
    // Draws only what changed since the last call (ShadowCache): objects
    // built "static" are kept in a still copy of the map while neither they
    // nor the light move; nothing is drawn when no caster in the map moved.
    virtual void makeShadow(const std::forward_list<gx::scene::SceneObject*>& objects, gx::scene::player* player,
                            Shader* shader, HirarchicAnim* animation);
    // The next makeShadow draws everything: for a change that alters a depth
    // pass without moving a caster or the light (the polygon mode).
    virtual void forgetCachedCasters();
    // The size of a cube map's faces (the quality ladder's shadow rung); a
    // 2D map has the one size and takes no notice.
    virtual void useCubeFaceSize(int) {}

    GLuint getShadowTexture() const { return shadowTexture; }

    LightData data;
    // Culling volume of every draw in this light's pass; undefined (culls
    // nothing) unless the light is a spot light.
    Frustum shadowFrustum;
    GLuint shadowFramebuffer = 0;
    // All bits set until initShadowMap: no texture yet.
    GLuint shadowTexture = static_cast<GLuint>(-1);

protected:
    enum class Casters { Still, Moving, All };
    // Sorts the casters into still and moving, each with whether the frustum
    // sees it; the animation's rings always move.
    static void gatherCasters(const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                              const Frustum& frustum, CasterSet& still, CasterSet& moving);
    static void drawCasters(const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                            const Frustum& frustum, Shader* shader, Casters which);
    // Carries out `plan` for one target: `target` is the framebuffer the
    // map's texture (or face) is attached to, `stillCopy` the one of its
    // still copy, both `size` square. The depth-only program and the VP must
    // be set; leaves `target` bound when anything was drawn.
    static void carryOut(ShadowPlan plan, GLuint target, GLuint stillCopy, int size,
                         const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                         const Frustum& frustum, Shader* shader);
    static void reportIncomplete();

    // The still casters' depths; 0 until initShadowMap.
    GLuint stillFramebuffer = 0;
    GLuint stillTexture = 0;
    ShadowCache cache;
    // Filled every pass; members so that gathering allocates nothing.
    CasterSet stillCasters;
    CasterSet movingCasters;
};
