#include "render/LightObject.h"

#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "anim/HirarchicAnim.h"
#include "core/PhaseHooks.h"
#include "scene/Player.h"
#include "scene/SceneObject.h"

namespace {
// Orthographic box of the directional light, centred on its line of sight.
constexpr float OrthoHalfSize = 100.0f;
constexpr float OrthoNear = -100.0f;
constexpr float OrthoFar = 1000.0f;
constexpr float SpotNear = 2.0f;
constexpr float SpotFar = 250.0f;
// Pushes the stored depths back a little so lit surfaces do not shadow
// themselves (acne); reset to zero after the pass for the main pass.
constexpr float ShadowOffsetFactor = 2.0f;
const glm::vec3 LightUp{0.0f, 1.0f, 0.0f};
}  // namespace

namespace {
// A 2D depth texture for a shadow map, compared on lookup, and a framebuffer
// holding it alone.
void makeDepthTarget(GLuint& framebuffer, GLuint& texture, int size) {
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);

    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture, 0);
    // Depth only: a strict GL 3.3 driver calls a framebuffer whose draw or read
    // buffer names a missing colour attachment incomplete.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
}
}  // namespace

void LightObject::reportIncomplete() {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::printf("Framebuffer not complete!\n");
        std::fflush(stdout);
    }
}

void LightObject::initShadowMap() {
    loadPhase(LoadPhase::ShadowMaps, true);
    makeDepthTarget(stillFramebuffer, stillTexture, ShadowMapSize);
    reportIncomplete();
    makeDepthTarget(shadowFramebuffer, shadowTexture, ShadowMapSize);
    reportIncomplete();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    cache.forget();
    loadPhase(LoadPhase::ShadowMaps, false);
}

void LightObject::forgetCachedCasters() { cache.forget(); }

void LightObject::gatherCasters(const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                                const Frustum& frustum, CasterSet& still, CasterSet& moving) {
    still.clear();
    moving.clear();
    for (const gx::scene::SceneObject* object : objects)
        (object->holdsStill() ? still : moving).add(object, object->modelMatrix, object->castsInto(frustum));
    if (animation) {
        moving.add(animation->parent, animation->parent->modelMatrix, animation->parent->castsInto(frustum));
        // The ring rides on the other: where it is drawn is the product.
        moving.add(animation->child, animation->parent->modelMatrix * animation->child->modelMatrix,
                   animation->child->castsInto(frustum, animation->parent));
    }
}

void LightObject::drawCasters(const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                              const Frustum& frustum, Shader* shader, Casters which) {
    // Every draw gets its own copy of the frustum (draw takes it by value).
    for (gx::scene::SceneObject* object : objects) {
        if (which == Casters::Still && !object->holdsStill()) continue;
        if (which == Casters::Moving && object->holdsStill()) continue;
        object->draw(frustum, shader);
    }
    if (animation && which != Casters::Still) animation->draw(frustum, shader);
}

void LightObject::carryOut(ShadowPlan plan, GLuint target, GLuint stillCopy, int size,
                           const std::forward_list<gx::scene::SceneObject*>& objects, HirarchicAnim* animation,
                           const Frustum& frustum, Shader* shader) {
    switch (plan) {
        case ShadowPlan::Keep: return;
        case ShadowPlan::DrawAll:
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            glClear(GL_DEPTH_BUFFER_BIT);
            drawCasters(objects, animation, frustum, shader, Casters::All);
            return;
        case ShadowPlan::RedrawStill:
            glBindFramebuffer(GL_FRAMEBUFFER, stillCopy);
            glClear(GL_DEPTH_BUFFER_BIT);
            drawCasters(objects, animation, frustum, shader, Casters::Still);
            [[fallthrough]];
        case ShadowPlan::CopyStill:
            // Same size and format on both sides: the driver copies the
            // bytes rather than drawing them.
            glBindFramebuffer(GL_FRAMEBUFFER, target);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, stillCopy);
            glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target);
            drawCasters(objects, animation, frustum, shader, Casters::Moving);
            return;
    }
}

void LightObject::makeShadow(const std::forward_list<gx::scene::SceneObject*>& objects, gx::scene::player*,
                             Shader* shader, HirarchicAnim* animation) {
    glViewport(0, 0, ShadowMapSize, ShadowMapSize);

    // Culling front faces stores the back sides' depths, which keeps lit
    // front faces out of their own shadow.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(ShadowOffsetFactor, 0.0f);

    // The depth-only program samples no texture, so the map bound for the
    // main pass can stay on its unit while this pass writes it.
    shader->useDepth();

    // Light camera. w is ignored: a directional light (w = 0) still has an eye.
    const glm::vec3 eye(data.position);
    const glm::vec3 target(data.position + data.coneDirection);
    const glm::mat4 view = glm::lookAt(eye, target, LightUp);
    glm::mat4 projection;
    // Exactly NoCone degrees: a directional light.
    if (data.coneAngle == NoCone) {
        projection = glm::ortho(-OrthoHalfSize, OrthoHalfSize, -OrthoHalfSize, OrthoHalfSize, OrthoNear, OrthoFar);
    } else {
        const float fov = 2.0f * data.coneAngle;
        projection = glm::perspective(glm::radians(fov), 1.0f, SpotNear, SpotFar);
        shadowFrustum.setProjection(fov, 1.0f, SpotNear, SpotFar);
        shadowFrustum.setCamera(eye, target, LightUp);
    }
    data.depthMVP = projection * view;

    shader->setVP(data.depthMVP);

    // The player's particles cast no shadow: a soft puff has no square one.
    gatherCasters(objects, animation, shadowFrustum, stillCasters, movingCasters);
    carryOut(cache.plan(data.depthMVP, ShadowMapSize, stillCasters, movingCasters), shadowFramebuffer, stillFramebuffer,
             ShadowMapSize, objects, animation, shadowFrustum, shader);

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPolygonOffset(0.0f, 0.0f);
}
