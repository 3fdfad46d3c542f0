#include "app/World.h"

#include <iostream>

#include <btBulletDynamicsCommon.h>

#include "anim/HirarchicAnim.h"
#include "app/Globals.h"
#include "app/Runs.h"
#include "app/Sound.h"
#include "core/PhaseHooks.h"
#include "core/Rules.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "scene/Player.h"

namespace {
using gx::scene::toBullet;

// The point light that follows the player.
constexpr int playerLightIndex = 2;
}  // namespace

void initPhysics() {
    broadphase = new btDbvtBroadphase();
    btDefaultCollisionConstructionInfo constructionInfo;
    collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    dispatcher = new btCollisionDispatcher(collisionConfiguration);
    constraintSolver = new btSequentialImpulseConstraintSolver();
    dynamicsWorld = new btDiscreteDynamicsWorld(dispatcher, broadphase, constraintSolver, collisionConfiguration);
    dynamicsWorld->setGravity(toBullet(rules::NormalGravity));
    // The overlay (F10) then shows the physics shapes as well; the drawer
    // records nothing while its mode is 0.
    dynamicsWorld->setDebugDrawer(debugDrawer);
    // The sound hears the knocks in the contacts after every internal step.
    listenToWorld(dynamicsWorld);
}

namespace {

// The judgement's effects: its sound, its line, the fall's way back to the
// start, the win's lift with its particles and the lift's way back.
void answerJudgement(rules::Judgement judgement, float dt) {
    // The fanfare once per crossing, the fall sound once per fall.
    hearJudgement(judgement);
    switch (judgement) {
        case rules::Judgement::Lost:
            std::cout << "GameOver" << std::endl;
            returnToStart(true);
            break;
        case rules::Judgement::Won:
            std::cout << "YOU WON !" << std::endl;
            runCrossedGoal();
            gameWon = true;
            dynamicsWorld->setGravity(toBullet(rules::LiftingGravity));
            break;
        case rules::Judgement::Playing: break;
    }

    if (gameWon) {
        // Emitted about the win text; the frame's main pass draws them.
        winTextObject->emitParticles(dt);
        winTextObject->simulateParticles(dt, cameraPosition);
        if (rules::liftedToRestart(playerObject->getPosition().y)) returnToStart(false);
    }
}

// The world's step, the objects after their bodies, the player's particles.
void stepWorld(float dt) {
    framePhase(FramePhase::WorldStepBegin);
    dynamicsWorld->stepSimulation(dt, rules::MaxSubSteps, rules::FixedStep);
    framePhase(FramePhase::WorldStepEnd);

    for (gx::scene::SceneObject* object : sceneObjects) object->update(dt);

    framePhase(FramePhase::ParticlesBegin);
    playerObject->simulateParticles(dt, cameraPosition);
    framePhase(FramePhase::ParticlesEnd);
}

}  // namespace

void updateScene(float dt) {
    // Where the previous pass's update left the player: the light follows it
    // and the rules judge it.
    const glm::vec3 position = playerObject->getPosition();
    lights[playerLightIndex]->data.position = glm::vec4(position.x, position.y + 1.0f, position.z, 1.0f);
    hirarchicAnim->update(dt);
    trackingPos = cameraPosition;

    answerJudgement(rules::judge(position.y, position.z), dt);
    stepWorld(dt);
}
