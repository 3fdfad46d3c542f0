#include "app/World.h"

#include <iostream>

#include <btBulletDynamicsCommon.h>

#include "anim/HirarchicAnim.h"
#include "app/Globals.h"
#include "app/PhaseHooks.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "scene/Player.h"

namespace {
const btVector3 normalGravity(0.0f, -9.81f, 0.0f);
// After the win the player is lifted away and drifts back over the level.
const btVector3 liftingGravity(0.0f, 9.81f, -3.0f);

constexpr float lossHeight = -100.0f;
constexpr float goalLine = 450.0f;
constexpr float liftedHeight = 200.0f;

constexpr int maxSubSteps = 200;
constexpr float fixedStep = 1.0f / 60.0f;

constexpr int playerLightIndex = 2;
}  // namespace

void initPhysics() {
    broadphase = new btDbvtBroadphase();
    btDefaultCollisionConstructionInfo constructionInfo;
    collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    constraintSolver = new btSequentialImpulseConstraintSolver();
    dynamicsWorld =
        new btDiscreteDynamicsWorld(dispatcher, broadphase, constraintSolver, collisionConfiguration);
    dynamicsWorld->setGravity(normalGravity);
    // The overlay (F10) then shows the physics shapes as well; the drawer
    // records nothing while its mode is 0.
    dynamicsWorld->setDebugDrawer(debugDrawer);
}

void updateScene(float dt) {
    // Every read of the position in this pass sees what the player's update
    // cached in the previous pass; a respawn does not refresh it.
    glm::vec3 position = playerObject->getPosition();
    lights[playerLightIndex]->data.position = glm::vec4(position.x, position.y + 1.0f, position.z, 1.0f);

    hirarchicAnim->update(dt);
    trackingPos = cameraPosition;

    if (position.y < lossHeight) {
        std::cout << "GameOver" << std::endl;
        playerObject->respawn(dynamicsWorld);
    } else if (position.z > goalLine) {
        std::cout << "YOU WON !" << std::endl;
        gameWon = true;
        dynamicsWorld->setGravity(liftingGravity);
    }

    if (gameWon) {
        // Emitted about the win text; the frame's main pass draws them.
        winTextObject->emitParticles(dt);
        winTextObject->simulateParticles(dt, cameraPosition);

        position = playerObject->getPosition();
        if (position.y > liftedHeight) {
            playerObject->respawn(dynamicsWorld);
            // The new body was added under the lifting gravity; this call
            // hands it the normal one.
            dynamicsWorld->setGravity(normalGravity);
        }
    }

    framePhase(FramePhase::WorldStepBegin);
    dynamicsWorld->stepSimulation(dt, maxSubSteps, fixedStep);
    framePhase(FramePhase::WorldStepEnd);

    for (gx::scene::SceneObject* object : sceneObjects) object->update(dt);

    framePhase(FramePhase::ParticlesBegin);
    playerObject->simulateParticles(dt, cameraPosition);
    framePhase(FramePhase::ParticlesEnd);
}
