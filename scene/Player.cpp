#include "scene/Player.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include "render/Frustum.h"

namespace gx::scene {

float particlePositionSizeData[MaxParticles * 4];
unsigned char particleColorData[MaxParticles * 4];

player::player(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath,
               int mode, const std::string& type)
    : CollidingObject(matrix, shader, scale, modelPath, mode, type) {}

void player::draw(Frustum frustum, Shader* pass) { SceneObject::draw(frustum, pass); }
void player::update(float dt) { CollidingObject::update(dt); }
void player::createRigidBody(const btVector3& startPosition, float mass,
                             btDiscreteDynamicsWorld* world) {
    CollidingObject::createRigidBody(startPosition, mass, world);
}
void player::createParticleBuffers() {}
void player::uploadParticleBuffers() {}
void player::bindParticleAttributes() {}
int player::findFreeParticle() { return 0; }
void player::sortParticles() {}
void player::emitParticles(float) {}
void player::drawParticles(Shader*) {}
glm::vec3 player::getPosition() { return worldPosition; }
void player::applyCentralForce(const btVector3&) {}
void player::applyTorque(float, const btVector3&) {}
glm::vec3 player::getCameraPosition() { return worldPosition + cameraOffset; }
glm::vec3 player::getForward() { return glm::vec3(glm::normalize(forwardVector)); }
glm::vec3 player::getUp() { return glm::vec3(upVector); }
void player::simulateParticles(float, glm::vec3) {}
void player::respawn(btDiscreteDynamicsWorld*) {}
glm::vec3 player::getLookOffset() { return lookOffset; }

}  // namespace gx::scene
