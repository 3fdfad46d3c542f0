/*
 * Computes the projector's combined matrix on the CPU and hands it to the shader with the image.
 * The constructor looks up the uniform locations and builds the first matrix; setPosition rebuilds
 * it, but the uniform changes only at the next bind.
 */
#include "render/TexProjector.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render/Shader.h"
#include "scene/SceneObject.h"

namespace {
// The constructor's wide lens; setPosition narrows it to 14 degrees.
constexpr float InitialFov = 33.0f;
constexpr float MovedFov = 14.0f;
constexpr float NearDist = 2.0f;
constexpr float FarDist = 50.0f;
}  // namespace

TexProjector::TexProjector(gx::scene::SceneObject* source, glm::vec4 position, glm::vec4 direction, Shader* shader)
    : position(position), direction(direction), shader(shader) {
    projectorVPLoc = glGetUniformLocation(shader->program, "projectorVP");
    projectedTexLoc = glGetUniformLocation(shader->program, "projectedTex");
    // Without a source the texture is 0, so bind leaves no image on the unit.
    texture = source ? source->getTextureId() : 0;
    updateMatrix(InitialFov);
}

void TexProjector::setPosition(glm::vec4 newPosition) {
    position = newPosition;
    updateMatrix(MovedFov);
}

glm::vec4 TexProjector::getPosition() { return position; }

void TexProjector::bind() {
    glActiveTexture(GL_TEXTURE0 + ProjectorTextureUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(projectedTexLoc, ProjectorTextureUnit);
    glUniformMatrix4fv(projectorVPLoc, 1, GL_FALSE, glm::value_ptr(projectorVP));
}

// Only the heading of direction counts, not its length. It must not be zero or vertical, or
// lookAt's cross product with the up vector vanishes.
void TexProjector::updateMatrix(float fovDegrees) {
    const glm::mat4 projection = glm::perspective(glm::radians(fovDegrees), 1.0f, NearDist, FarDist);
    const glm::vec3 eye(position);
    const glm::vec3 target(position + direction);
    const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    projectorVP = projection * view;
}
