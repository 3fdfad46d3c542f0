#pragma once
// A light casting shadows in every direction into a depth cube map, one 90
// degree pass per face. The six face matrices and frusta are cached and only
// rebuilt when the light has moved.
#include <glm/glm.hpp>

#include "core/RenderScale.h"
#include "render/LightObject.h"

class PointLight : public LightObject {
public:
    // The faces at full quality, and the smaller ones of the quality
    // ladder's lower rungs (core/RenderScale.h).
    static constexpr int CubeFaceSize = rules::QualityLadder::FullShadowFaces;
    static constexpr int SmallFaceSize = rules::QualityLadder::LowShadowFaces;

    // Needs no GL context.
    PointLight();

    // Builds the cube maps of both sizes and their framebuffers, so that a
    // change of size allocates nothing; needs the GL context.
    void initShadowMap() override;
    // The size of the faces from the next makeShadow on: CubeFaceSize or
    // SmallFaceSize (anything else counts as CubeFaceSize). The shadow
    // texture is then the cube of that size; the first pass at a new size
    // draws every face whole.
    void useCubeFaceSize(int size) override;
    int faceSize() const { return sizes[current].size; }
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
    // One cube map and its still copy for each face size. The still copy
    // is a cube map too, with one framebuffer per face so that copying
    // from it changes no attachment.
    struct Cube {
        int size = 0;
        GLuint texture = 0;
        GLuint stillTexture = 0;
        GLuint stillFaceFramebuffer[6] = {0, 0, 0, 0, 0, 0};
    };
    Cube sizes[2] = {{CubeFaceSize}, {SmallFaceSize}};
    int current = 0;
    int wanted = 0;
    ShadowCache faceCache[6];
};
