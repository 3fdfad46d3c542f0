#include "render/TexProjector.h"

TexProjector::TexProjector(gx::scene::SceneObject*, glm::vec4 position, glm::vec4 direction,
                           Shader* shader)
    : position(position), direction(direction), shader(shader) {}

void TexProjector::setPosition(glm::vec4 newPosition) { position = newPosition; }

glm::vec4 TexProjector::getPosition() { return position; }

void TexProjector::bind() {}

void TexProjector::updateMatrix(float) {}
