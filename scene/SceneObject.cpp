#include "scene/SceneObject.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/Frustum.h"
#include "render/Shader.h"

namespace gx::scene {

SceneObject::SceneObject(glm::mat4& matrix, Shader* shader, float scale,
                         const std::string& modelPath, int mode, const std::string& type)
    : shader(shader), mode(mode), type(type) {
    matrix = glm::scale(matrix, glm::vec3(scale));
    modelMatrix = matrix;
    for (glm::vec3& c : boundingCorners) c = glm::vec3(0.0f);
    (void)modelPath;
}

SceneObject::~SceneObject() { delete collisionShape; }

void SceneObject::draw(Frustum, Shader*) {}
void SceneObject::drawRelative(Frustum, Shader*, SceneObject*) {}
void SceneObject::update(float) {}
void SceneObject::drawMeshAxes(DebugDrawer*) {}

GLuint SceneObject::getTextureId() const { return meshes.empty() ? 0 : meshes.front().texIndex; }

void SceneObject::drawMeshes(Shader*, const glm::mat4&, const glm::mat4*, const Frustum&) {}
void SceneObject::lookUpPassLocations(GLuint program) { cachedProgram = program; }

}  // namespace gx::scene
