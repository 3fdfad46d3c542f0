#pragma once
// A SceneObject with a rigid body: the body is built on the imported collision
// shape and every update draws the object where the physics engine put it.
#include <LinearMath/btVector3.h>

#include "scene/SceneObject.h"

class btRigidBody;
class btDiscreteDynamicsWorld;
class btCollisionShape;

namespace gx::scene {

class CollidingObject : public SceneObject {
public:
    CollidingObject(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
                    const std::string& type);
    // Frees the motion state and the body it owns; the body must already be
    // out of any world that is stepped again.
    ~CollidingObject();

    void update(float dt) override;
    // Body at startPosition without rotation, never deactivated, added to the
    // world. A model without a collision shape gets a box of half extent 1.
    virtual void createRigidBody(const btVector3& startPosition, float mass, btDiscreteDynamicsWorld* world);

    btRigidBody* getRigidBody() const { return rigidBody; }
    // Replaces the pointer only; the previous body is left alone.
    void setRigidBody(btRigidBody* body) { rigidBody = body; }
    // Draws a body that someone else owns (the game's world keeps the
    // level's bodies and builds them anew for every run).
    void useBody(btRigidBody* body) {
        rigidBody = body;
        ownsBody = false;
    }
    // The shape a body of this object is built on. A model without a
    // collision shape gets a box of half extent 1, so that the object still
    // takes part.
    btCollisionShape* bodyShape();

    btRigidBody* rigidBody = nullptr;  // with its motion state; owned unless useBody gave it
    bool ownsBody = true;
};

}  // namespace gx::scene
