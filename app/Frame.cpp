#include "app/Frame.h"

#include <algorithm>
#include <iostream>

#include <GL/glew.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "anim/HirarchicAnim.h"
#include "app/Globals.h"
#include "app/Level.h"
#include "app/Replays.h"
#include "app/Simulation.h"
#include "core/PhaseHooks.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "render/ShaderInterface.h"
#include "render/TexProjector.h"
#include "scene/CollidingObject.h"
#include "scene/Player.h"

namespace {

// The framebuffer size the projection was last made for; 0 until the first
// pass, which then fits the lens to the real framebuffer.
int lensWidth = 0;
int lensHeight = 0;

// The follow camera's box (clampFollowEye).
constexpr float cameraMinY = -20.0f;
constexpr float cameraMaxY = 40.0f;
constexpr float cameraMinZ = -26.7f;
// The ghost: a pale blue, see-through enough that the level shows through.
const glm::vec4 GhostTint(0.55f, 0.8f, 1.0f, 0.35f);

struct ReferenceLine {
    glm::vec3 from;
    glm::vec3 to;
    glm::vec3 colour;
};

// The world axes at the origin and the track's centre line up to the animated
// pair, as orientation marks in the debug overlay.
const ReferenceLine referenceLines[] = {
    {{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, {0.7f, 0.2f, 0.4f}},
    {{0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.4f, 0.0f}},
    {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.24f, 0.26f, 0.74f}},
    {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 304.0f}, {0.24f, 0.26f, 0.74f}},
};

void applyChangedSettings() {
    // Blending itself is switched around the particles, the only draw whose
    // pixels it changes.
    std::cout << (blending ? "blending: on" : "blending: off") << std::endl;
    if (wireFrame) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        std::cout << "wireframe: on" << std::endl;
    } else {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        std::cout << "wireframe: off" << std::endl;
    }
    // The shadow passes draw in the polygon mode too, and they keep what
    // they drew while nothing moves.
    for (LightObject* light : lights) light->forgetCachedCasters();
    settingsChanged = false;
}

// The main pass's opaque draws but the sky, with whichever program is
// current: the small objects near the camera, the animation and the win
// text, then the level's meshes sorted front to back.
void drawOpaque(const Frustum& frustum, Shader* shader) {
    for (gx::scene::SceneObject* object : sceneObjects)
        if (object != levelObject && object != skyboxObject) object->draw(frustum, shader);
    hirarchicAnim->draw(frustum, shader);
    // The win text shows from afar: never culled.
    winTextObject->draw(Frustum(), shader);
    if (levelObject) levelObject->draw(frustum, shader);
}

// The ghost of the kept run: the player's meshes in one see-through flat
// colour, blended like the particles, after every opaque draw and without
// writing depth, so it hides neither the player nor what lies behind it;
// no shadow pass draws it.
void drawGhost(Shader* shader) {
    const glm::mat4* model = ghostModel();
    if (!model) return;
    glDepthMask(GL_FALSE);
    shader->setModel(*model);
    shader->setMode(shaderif::LinesMode);
    shader->setDbgColor(GhostTint);
    for (const gx::scene::SceneObject::MyMesh& mesh : playerObject->meshes) {
        shader->setMeshModel(mesh.transform);
        glBindVertexArray(mesh.vao);
        glDrawElements(GL_TRIANGLES, 3 * mesh.numFaces, GL_UNSIGNED_INT, nullptr);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

void drawDebugOverlay() {
    simulation->world()->debugDrawWorld();
    viewFrustum.drawDebug(debugDrawer);
    levelObject->drawMeshAxes(debugDrawer);
    for (const ReferenceLine& line : referenceLines) debugDrawer->addLine(line.from, line.to, line.colour);
    playerObject->drawMeshAxes(debugDrawer);
    debugDrawer->flush();
}

}  // namespace

glm::vec3 clampFollowEye(const glm::vec3& eye) {
    return glm::vec3(eye.x, std::clamp(eye.y, cameraMinY, cameraMaxY), std::max(eye.z, cameraMinZ));
}

bool followFramebufferSize(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (width != lensWidth || height != lensHeight) {
        windowWidth = width;
        windowHeight = height;
        setLens(static_cast<float>(width) / static_cast<float>(height));
        lensWidth = width;
        lensHeight = height;
    }
    return true;
}

void placeCamera() {
    const glm::vec3 followEye = clampFollowEye(playerObject->getCameraPosition());
    const glm::vec3 followTarget = playerObject->getPosition() + playerObject->getLookOffset();
    if (flyingView) {
        cameraPosition = flyPosition;
        cameraTarget = flyPosition + flyFront;
    } else {
        cameraPosition = followEye;
        cameraTarget = followTarget;
    }
    viewMatrix = glm::lookAt(cameraPosition, cameraTarget, cameraUp);

    // Culling always follows the player's own camera, so the flying view can
    // watch what the follow camera culls; it takes the clamped eye that
    // camera draws with, or it would hide what that camera shows.
    viewFrustum.setCamera(followEye, followTarget, glm::vec3(0.0f, 1.0f, 0.0f));
}

void drawScene() {
    Shader* shader = mainShader.get();

    framePhase(FramePhase::DrawBegin);
    // Shadow passes, with the depth-only program.
    lights[0]->makeShadow(sceneObjects, playerObject, shader, hirarchicAnim);
    framePhase(FramePhase::Shadow0End);
    lights[1]->makeShadow(sceneObjects, playerObject, shader, hirarchicAnim);
    framePhase(FramePhase::Shadow1End);
    // The lamp's cube faces as the quality ladder stands.
    lights[2]->useCubeFaceSize(renderScale.shadowFaces());
    lights[2]->makeShadow(sceneObjects, playerObject, shader, hirarchicAnim);
    framePhase(FramePhase::Shadow2End);

    shader->use();
    // The main pass's target, cleared: the window, or below 1 the offscreen
    // frame. Nothing else clears the window: below 1 the upscale covers
    // every pixel of it and reads no depth, so a clear there would be a
    // whole window's worth of memory written for nothing each frame.
    if (!scaledFrame) scaledFrame = std::make_unique<ScaledFrame>();
    scaledFrame->begin(shader, windowWidth, windowHeight, renderScale.scale());
    glDisable(GL_BLEND);

    if (settingsChanged) applyChangedSettings();

    const Frustum useFrust = frustrumCulling ? viewFrustum : Frustum();
    const glm::mat4 VP = projectionMatrix * viewMatrix;
    if (levelObject) levelObject->sortMeshesFrom(cameraPosition);

    // Depth pre-pass: the software renderer shades every fragment that
    // passes the depth test, so the lit pass below runs its light loop only
    // on the nearest surface of each pixel. Same draws, same order, same
    // culling as the lit pass (the sky leaves itself out of depth passes);
    // the vertex stage's position is invariant, so both passes agree on
    // every depth bit.
    if (depthPrePass) {
        shader->useDepth();
        shader->setVP(VP);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        drawOpaque(useFrust, shader);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_EQUAL);
        glDepthMask(GL_FALSE);
        shader->use();
    }

    // Per-frame uniforms
    shader->setNumLights(static_cast<int>(lights.size()));
    shader->setCamPos(cameraPosition);
    shader->setVP(VP);
    shader->setBias(biasMatrix);
    texProjector->bind();
    for (size_t i = 0; i < lights.size(); ++i) shader->setLight(lights[i]->data, static_cast<int>(i));
    shader->setShadowMap(0, lights[0]->getShadowTexture());
    shader->setShadowMap(1, lights[1]->getShadowTexture());
    shader->setShadowCubeMap(lights[2]->getShadowTexture());
    shader->setMakeShadow(0);
    shader->setCellShadingAtt(cellShadingAtt);
    shader->setCellShadingCol(cellShadingCol);

    // Main pass, opaque draws front to back so that the depth test spares
    // the shading of what they hide: the small objects near the camera, the
    // animation and the win text, then the level's meshes by distance, and
    // the sky last, only where nothing else was drawn.
    // Every value the point-light program needs is set by now.
    shader->allowPointLightProgram(pointLightDraws);
    drawOpaque(useFrust, shader);
    shader->allowPointLightProgram(false);
    if (depthPrePass) {
        glDepthFunc(GL_LESS);
        glDepthMask(GL_TRUE);
    }

    // The sky and the particles light nothing: in the full program the
    // software renderer would still run the light loop and the shadow
    // lookups for every one of their pixels, under the mask.
    if (unlitDraws) {
        shader->useUnlit();
        shader->setVP(VP);
    }
    if (skyboxObject) skyboxObject->draw(useFrust, shader);

    // The particles and the ghost are the draws that blend.
    shader->selectNoLights();
    if (blending) glEnable(GL_BLEND);
    drawGhost(shader);
    playerObject->drawParticles(shader);
    // The win cloud too, once the game is won.
    if (simulation->won()) winTextObject->drawParticles(shader);
    glDisable(GL_BLEND);
    // The debug overlay draws with the full program (the text after the
    // upscale takes the unlit one itself).
    if (unlitDraws) shader->use();

    // Debug overlay: only plain wireframe mode (1), as F10 sets it.
    if (debugDrawer->getDebugMode() == 1) drawDebugOverlay();
    // Up to the window's size; the text comes after, at the window's own.
    scaledFrame->present();
    framePhase(FramePhase::DrawEnd);
}
