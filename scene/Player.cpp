/*
 * Sets up the steered body with its particle pool, passes pushes on to Bullet and answers where
 * the follow camera stands and looks. The constructor creates GL objects, so it needs a current GL
 * context. Positions come from worldPosition, which only update refreshes, so the camera keeps the
 * old place after a respawn until the next update. Pushes that arrive while there is no rigid body
 * are dropped.
 */
#include "scene/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include "render/Frustum.h"
#include "core/Rules.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace gx::scene {

player::player(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
               const std::string& type)
    : CollidingObject(matrix, shader, scale, modelPath, mode, type) {
    for (Particle& p : particles) {
        p.life = -1.0f;
        p.cameraDistance = -1.0f;
    }
    // Comes first because createParticleBuffers binds this vertex array.
    glGenVertexArrays(1, &particleVao);
    createParticleBuffers();

    // Only the texture of the cloud model is kept; its other GL names stay
    // unused.
    glm::mat4 identity(1.0f);
    SceneObject cloud(identity, shader, 1.0f, ".\\resources\\cloud.obj", 3, "static");
    // The texture outlives `cloud`, since ~SceneObject frees the collision shape but no GL names.
    // It is 0 if no mesh was imported or the first one is untextured.
    cloudTexture = cloud.getTextureId();
}

void player::draw(Frustum frustum, Shader* pass) { SceneObject::draw(frustum, pass); }

void player::update(float dt) {
    CollidingObject::update(dt);
    worldPosition = glm::vec3(modelMatrix * originPoint);
}

void player::createRigidBody(const btVector3& startPosition, float mass, btDiscreteDynamicsWorld* world) {
    CollidingObject::createRigidBody(startPosition, mass, world);
}

glm::vec3 player::getPosition() { return worldPosition; }

void player::applyCentralForce(const btVector3& force) {
    if (rigidBody != nullptr) rigidBody->applyCentralForce(force);
}

void player::applyTorque(float, const btVector3& torque) {
    if (rigidBody != nullptr) rigidBody->applyTorque(torque);
}

glm::vec3 player::getCameraPosition() { return worldPosition + cameraOffset; }

glm::vec3 player::getForward() { return glm::vec3(glm::normalize(forwardVector)); }

glm::vec3 player::getUp() { return glm::vec3(upVector); }

void player::respawn(btDiscreteDynamicsWorld* world) {
    // The old body is freed here rather than kept: a player that falls off
    // again and again would otherwise pile up bodies and motion states.
    if (rigidBody != nullptr) {
        // The world must let go of the body before it is freed, and the motion state is reachable
        // only through the body, so it goes before it.
        world->removeRigidBody(rigidBody);
        delete rigidBody->getMotionState();
        delete rigidBody;
        rigidBody = nullptr;
    }
    createRigidBody(toBullet(rules::StartPosition), rules::RestartMass, world);
}

glm::vec3 player::getLookOffset() { return lookOffset; }

}  // namespace gx::scene
