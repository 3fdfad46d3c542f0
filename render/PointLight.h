#pragma once
// A light casting shadows in every direction into a depth cube map, one 90
// degree pass per face. The six face matrices and frusta are cached and only
// rebuilt when the light has moved.
#include <glm/glm.hpp>

#include "render/LightObject.h"

class PointLight : public LightObject {
public:
    static constexpr int CubeFaceSize = 1024;

    // Needs no GL context.
    PointLight();

    // Builds the cube map and its framebuffer; needs the GL context.
    void initShadowMap() override;
    // Draws with the shader's depth-only program and leaves it current; the
    // window is left as it was. Never writes data.depthMVP.
    // Each face plans on its own (ShadowCache): a face none of whose casters
    // moved, with the light where it was, is not drawn again.
    void makeShadow(const std::forward_list<gx::scene::SceneObject*>& objects, gx::scene::player* player,
                    Shader* shader, HirarchicAnim* animation) override;
    void forgetCachedCasters() override;

    // Recomputes faceVP and faceFrustum only when data.position changed.
    void updateFaces();

    glm::mat4 faceVP[6] = {glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f),
                           glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};
    Frustum faceFrustum[6];
    glm::vec4 lastPosition{0.0f, 0.0f, 0.0f, 0.0f};

private:
    // The still copy is a cube map too, with one framebuffer per face so
    // that copying from it changes no attachment.
    GLuint stillFaceFramebuffer[6] = {0, 0, 0, 0, 0, 0};
    ShadowCache faceCache[6];
};
