#include "app/World.h"

#include <iostream>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/type_ptr.hpp>

#include "anim/HirarchicAnim.h"
#include "app/Frame.h"
#include "app/Globals.h"
#include "app/Replays.h"
#include "app/Runs.h"
#include "app/Simulation.h"
#include "app/Sound.h"
#include "core/PhaseHooks.h"
#include "core/Rules.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "scene/Player.h"

namespace {

// The point light that follows the player.
constexpr int playerLightIndex = 2;

// A step of this pass found the player beyond the goal line.
bool beyondGoalThisPass = false;

// The object drawn where its body was `alpha` of the way through the last
// step.
void showBody(gx::scene::SceneObject* object, sim::Body which, float alpha) {
    if (!object || !simulation->body(which)) return;
    const btTransform& from = simulation->previousPose(which);
    const btTransform& to = simulation->pose(which);
    btTransform shown = to;
    if (alpha < 1.0f) {
        shown.setOrigin(from.getOrigin().lerp(to.getOrigin(), alpha));
        shown.setRotation(from.getRotation().slerp(to.getRotation(), alpha));
    }
    float matrix[16];
    shown.getOpenGLMatrix(matrix);
    object->modelMatrix = glm::make_mat4(matrix);
}

}  // namespace

void initPhysics() {
    simulation = std::make_unique<sim::Simulation>();
    // The overlay (F10) then shows the physics shapes as well; the drawer
    // records nothing while its mode is 0.
    simulation->drawDebugWith(debugDrawer);
    // The sound hears the knocks in the contacts after every step.
    listenToWorld(*simulation);
}

sim::StepEvents stepWorld(const sim::StepInput& input) {
    framePhase(FramePhase::WorldStepBegin);
    const sim::StepEvents events = simulation->step(input);
    framePhase(FramePhase::WorldStepEnd);
    // The fanfare once per crossing, the fall sound once per fall.
    hearJudgement(events.judgement);
    if (events.fell) std::cout << "GameOver" << std::endl;
    // Once a pass, however many of its steps find the player there.
    if (events.beyondGoal && !beyondGoalThisPass) std::cout << "YOU WON !" << std::endl;
    if (events.beyondGoal) beyondGoalThisPass = true;
    if (events.started) runStarted();
    if (events.finished) runCrossedGoal();
    if (events.placed) runPlacedAtStart(events.fell);
    return events;
}

void tellPassJudgements() { beyondGoalThisPass = false; }

void showWorld(float dt, float alpha, bool moved) {
    // While a kept run is watched its poses are the bodies' own.
    if (watchingReplay()) alpha = 1.0f;
    showBody(levelObject, sim::Level, alpha);
    showBody(cubeObject, sim::Cube, alpha);
    showBody(sphereObject, sim::Sphere, alpha);
    showBody(playerObject, sim::Player, alpha);
    playerObject->worldPosition = glm::vec3(playerObject->modelMatrix * playerObject->originPoint);

    // The picture's own: nothing here feeds back into the steps.
    const glm::vec3 position = playerObject->getPosition();
    lights[playerLightIndex]->data.position = glm::vec4(position.x, position.y + 1.0f, position.z, 1.0f);
    hirarchicAnim->update(dt);
    placeCamera();
    trackingPos = cameraPosition;

    if (moved && dt > 0.0f) playerObject->emitParticles(dt);
    framePhase(FramePhase::ParticlesBegin);
    playerObject->simulateParticles(dt, cameraPosition);
    framePhase(FramePhase::ParticlesEnd);
    if (simulation->won()) {
        // Emitted about the win text; the frame's main pass draws them.
        winTextObject->emitParticles(dt);
        winTextObject->simulateParticles(dt, cameraPosition);
    }
    // The ghost at the time the picture shows.
    const rules::RunClock& clock = simulation->clock;
    const double shown = clock.running() ? clock.seconds() - (1.0 - alpha) * rules::FixedStep : clock.seconds();
    followGhost(clock, shown > 0.0 ? shown : 0.0);
}
