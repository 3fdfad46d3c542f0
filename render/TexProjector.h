#pragma once
// Projects one texture onto the scene like a slide projector: a fixed-lens
// perspective camera and an image taken from a scene object, bound once per
// frame on its own texture unit.
#include <GL/glew.h>
#include <glm/glm.hpp>

#include "render/ShaderInterface.h"

class Shader;
namespace gx::scene {
class SceneObject;
}  // namespace gx::scene

class TexProjector {
public:
    static constexpr int ProjectorTextureUnit = shaderif::ProjectorUnit;

    // Needs the GL context and a loaded source object; the projected image is
    // the texture of the source's first mesh.
    TexProjector(gx::scene::SceneObject* source, glm::vec4 position, glm::vec4 direction, Shader* shader);

    // Moves the projector and rebuilds its matrix with the narrow 14 degree lens.
    virtual void setPosition(glm::vec4 newPosition);
    virtual glm::vec4 getPosition();

    // With the shader current: image on unit 5, "projectedTex" and "projectorVP".
    void bind();

    glm::mat4 projectorVP{1.0f};
    glm::vec4 position{0.0f};
    glm::vec4 direction{0.0f};
    GLuint texture = 0;
    Shader* shader = nullptr;  // not owned
    GLint projectorVPLoc = -1;
    GLint projectedTexLoc = -1;

private:
    void updateMatrix(float fovDegrees);
};
