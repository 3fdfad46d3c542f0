#include "scene/CollidingObject.h"

#include <iostream>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>
#include <glm/gtc/type_ptr.hpp>

namespace gx::scene {

CollidingObject::CollidingObject(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
                                 const std::string& type)
    : SceneObject(matrix, shader, scale, modelPath, mode, type) {
    rigidBody = nullptr;
}

CollidingObject::~CollidingObject() {
    if (rigidBody == nullptr || !ownsBody) return;
    delete rigidBody->getMotionState();
    delete rigidBody;
}

void CollidingObject::update(float) {
    if (rigidBody == nullptr) return;
    btTransform trans;
    rigidBody->getMotionState()->getWorldTransform(trans);
    float glMatrix[16];
    trans.getOpenGLMatrix(glMatrix);
    modelMatrix = glm::make_mat4(glMatrix);
}

btCollisionShape* CollidingObject::bodyShape() {
    // A model that could not be read has no shape; a body without one would
    // crash the first step, so the object still takes part as a small box.
    if (collisionShape == nullptr) {
        std::cout << "Object has no collision shape, using a box of half extent 1" << std::endl;
        collisionShape = new btBoxShape(btVector3(1.0f, 1.0f, 1.0f));
    }
    return collisionShape;
}

void CollidingObject::createRigidBody(const btVector3& startPosition, float mass, btDiscreteDynamicsWorld* world) {
    bodyShape();

    auto* motionState = new btDefaultMotionState(btTransform(btQuaternion(0.0f, 0.0f, 0.0f, 1.0f), startPosition));
    btVector3 fallInertia(0.0f, 0.0f, 0.0f);
    collisionShape->calculateLocalInertia(mass, fallInertia);
    btRigidBody::btRigidBodyConstructionInfo rigidBodyCI(mass, motionState, collisionShape, fallInertia);
    auto* body = new btRigidBody(rigidBodyCI);
    world->addRigidBody(body);
    rigidBody = body;
    ownsBody = true;
    // Sleeping bodies ignore forces, and the player is pushed by forces only.
    rigidBody->setActivationState(DISABLE_DEACTIVATION);
}

}  // namespace gx::scene
