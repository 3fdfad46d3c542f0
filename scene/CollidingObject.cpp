#include "scene/CollidingObject.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

namespace gx::scene {

CollidingObject::CollidingObject(glm::mat4& matrix, Shader* shader, float scale,
                                 const std::string& modelPath, int mode, const std::string& type)
    : SceneObject(matrix, shader, scale, modelPath, mode, type) {}

CollidingObject::~CollidingObject() {}

void CollidingObject::update(float) {}
void CollidingObject::createRigidBody(const btVector3&, float, btDiscreteDynamicsWorld*) {}

}  // namespace gx::scene
