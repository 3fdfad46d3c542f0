#pragma once
// A small physics world like the game's, for tests of bodies.
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "core/Rules.h"

namespace scenetest {

struct World {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    World() { world.setGravity(btVector3(rules::NormalGravity.x, rules::NormalGravity.y, rules::NormalGravity.z)); }
    // Bodies still in the world belong to their objects; take them out so
    // the objects can free them.
    ~World() {
        for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = world.getCollisionObjectArray()[i];
            if (auto* body = btRigidBody::upcast(object))
                world.removeRigidBody(body);
            else
                world.removeCollisionObject(object);
        }
    }
};

}  // namespace scenetest
