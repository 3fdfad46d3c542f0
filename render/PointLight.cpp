#include "render/PointLight.h"

#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "anim/HirarchicAnim.h"
#include "core/PhaseHooks.h"
#include "render/ShaderInterface.h"
#include "scene/Player.h"
#include "scene/SceneObject.h"

namespace {
constexpr float FaceFov = 90.0f;
// The matrices draw from the cube map's near plane on (the lookup in the
// fragment stage turns distances back into depth with the same planes), but
// the face frusta cull from 1.2: whatever lies wholly within 1.2 of the
// light along a face's axis is skipped there.
constexpr float MatrixNear = shaderif::CubeShadowNear;
constexpr float CullNear = 1.2f;
constexpr float FaceFar = shaderif::CubeShadowFar;
constexpr float ShadowOffsetFactor = 2.0f;

// In the order of GL_TEXTURE_CUBE_MAP_POSITIVE_X + i. The up vectors follow
// GL's cube-map convention (t runs along -y on the side faces), so a lookup
// with the light-to-fragment direction finds the texel this pass wrote.
const glm::vec4 FaceDirection[6] = {
    {1.0f, 0.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f},
    {0.0f, -1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, -1.0f, 0.0f},
};
const glm::vec3 FaceUp[6] = {
    {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
};

}  // namespace

PointLight::PointLight() {
    data.projection = glm::perspective(glm::radians(FaceFov), 1.0f, MatrixNear, FaceFar);
    for (Frustum& frustum : faceFrustum) frustum.setProjection(FaceFov, 1.0f, CullNear, FaceFar);
}

namespace {
GLuint makeDepthCube(int size) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    for (int i = 0; i < 6; ++i) {
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_FLOAT, nullptr);
    }
    return texture;
}
}  // namespace

void PointLight::initShadowMap() {
    loadPhase(LoadPhase::ShadowMaps, true);
    for (Cube& cube : sizes) {
        cube.texture = makeDepthCube(cube.size);
        cube.stillTexture = makeDepthCube(cube.size);
        glGenFramebuffers(6, cube.stillFaceFramebuffer);
        for (int i = 0; i < 6; ++i) {
            glBindFramebuffer(GL_FRAMEBUFFER, cube.stillFaceFramebuffer[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i,
                                   cube.stillTexture, 0);
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
            reportIncomplete();
        }
    }
    current = wanted;
    shadowTexture = sizes[current].texture;
    glGenFramebuffers(1, &shadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    // Depth only: a strict GL 3.3 driver also wants no read buffer.
    glReadBuffer(GL_NONE);
    reportIncomplete();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    forgetCachedCasters();
    loadPhase(LoadPhase::ShadowMaps, false);
}

void PointLight::useCubeFaceSize(int size) { wanted = size == SmallFaceSize ? 1 : 0; }

void PointLight::forgetCachedCasters() {
    for (ShadowCache& face : faceCache) face.forget();
}

void PointLight::updateFaces() {
    // Also true for a light that never moved away from the initial
    // (0, 0, 0, 0): its faces keep their identity matrices until it moves.
    if (data.position == lastPosition) return;
    const glm::vec3 eye(data.position);
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 target(data.position + FaceDirection[i]);
        const glm::mat4 view = glm::lookAt(eye, target, FaceUp[i]);
        faceFrustum[i].setCamera(eye, target, FaceUp[i]);
        faceVP[i] = data.projection * view;
    }
    lastPosition = data.position;
}

void PointLight::makeShadow(const std::forward_list<gx::scene::SceneObject*>& objects, gx::scene::player*,
                            Shader* shader, HirarchicAnim* animation) {
    shader->useDepth();
    updateFaces();
    // Before the first initShadowMap there is no texture to switch to.
    if (wanted != current && sizes[wanted].texture != 0) {
        current = wanted;
        shadowTexture = sizes[current].texture;
    }
    const Cube& cube = sizes[current];

    glViewport(0, 0, cube.size, cube.size);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(ShadowOffsetFactor, 0.0f);

    for (int i = 0; i < 6; ++i) {
        gatherCasters(objects, animation, faceFrustum[i], stillCasters, movingCasters);
        const ShadowPlan plan = faceCache[i].plan(faceVP[i], cube.size, stillCasters, movingCasters);
        if (plan == ShadowPlan::Keep) continue;
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, cube.texture,
                               0);
        shader->setVP(faceVP[i]);
        carryOut(plan, shadowFramebuffer, cube.stillFaceFramebuffer[i], cube.size, objects, animation, faceFrustum[i],
                 shader);
    }

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPolygonOffset(0.0f, 0.0f);
}
