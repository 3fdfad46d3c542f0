#pragma once
// Program-wide state, owned by the entry-point module. Every item starts with
// the value the game expects before the level is built; initScene fills the
// rest.
#include <forward_list>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "core/RenderScale.h"
#include "render/Frustum.h"
#include "render/ScaledFrame.h"
#include "render/Shader.h"

class DebugDrawer;
class LightObject;
class HirarchicAnim;
class TexProjector;
namespace sim {
class Simulation;
}
namespace gx::scene {
class SceneObject;
class CollidingObject;
class player;
}  // namespace gx::scene

extern int windowWidth;
extern int windowHeight;

extern bool flyingView;
extern bool wireFrame;
extern bool texFilterLinear;
extern bool frustrumCulling;
extern bool blending;
extern bool settingsChanged;
// The main pass first lays down the view's depth with the depth-only
// program, then shades each visible pixel once (depth test equal). On by
// default; the bench switches it to price it.
extern bool depthPrePass;
// The sky and the particles draw with the unlit program, which runs none of
// the lit path's code. On by default; the bench switches it to price it.
extern bool unlitDraws;
// Lit draws that need no shaped light and no lookup of light 1 draw with
// the point-light program (see Shader::allowPointLightProgram). On by
// default; the bench switches it to price it.
extern bool pointLightDraws;
extern int cellShadingAtt;
extern int cellShadingCol;

// Owned by the entry point and never deleted: the drawer outlives every frame.
extern DebugDrawer* debugDrawer;

// The world the rules run in, with the level's bodies, the level's turn,
// the run's clock and its recording (app/Simulation): made by initPhysics,
// released by cleanup. It changes only in its steps.
extern std::unique_ptr<sim::Simulation> simulation;

// The level's objects: created by initScene, alive until the process ends
// (cleanup releases only the skybox).
extern gx::scene::player* playerObject;
extern gx::scene::player* winTextObject;
extern gx::scene::CollidingObject* levelObject;
extern gx::scene::CollidingObject* cubeObject;
extern gx::scene::CollidingObject* sphereObject;
extern gx::scene::SceneObject* skyboxObject;
extern gx::scene::SceneObject* outerObject;
extern gx::scene::SceneObject* innerObject;
extern HirarchicAnim* hirarchicAnim;
extern TexProjector* texProjector;
extern std::forward_list<gx::scene::SceneObject*> sceneObjects;
extern std::vector<LightObject*> lights;
extern std::unique_ptr<Shader> mainShader;
// The quality drawn at: the scale of the 3D frame and the lamp's shadow
// faces. Fixed at full (scale 1, the window's resolution, faces of 1024)
// until the game's start sets what the player asked for: the tests and the
// bench draw at full unless they say otherwise.
extern rules::QualityLadder renderScale;
// Made by the first frame, released by cleanup.
extern std::unique_ptr<ScaledFrame> scaledFrame;
extern Frustum viewFrustum;

extern glm::vec3 flyPosition;
extern glm::vec3 flyFront;
extern glm::vec3 cameraUp;
extern glm::vec3 cameraPosition;
extern glm::vec3 cameraTarget;
extern glm::mat4 viewMatrix;
extern glm::mat4 projectionMatrix;
extern const glm::mat4 biasMatrix;
extern glm::vec3 trackingPos;

// Where the free camera starts: the list below takes them, the level's
// build leaves the camera where the list put it.
inline const glm::vec3 flyStartPosition(-20.0f, 0.0f, -50.0f);
inline const glm::vec3 flyStartFront(0.0f, 0.0f, 1.0f);

// The play state's start values, each written once: Globals.cpp defines
// every global of the list with its value (how the game starts), and
// resetPlayState (app/PlayState) puts each back (how the tests start).
// X(type, name, value).
#define QUILLMERE_PLAY_START(X)                 \
    X(bool, flyingView, false)                  \
    X(bool, wireFrame, false)                   \
    X(bool, texFilterLinear, true)              \
    X(bool, frustrumCulling, false)             \
    X(bool, blending, true)                     \
    X(bool, settingsChanged, true)              \
    X(int, cellShadingAtt, 0)                   \
    X(int, cellShadingCol, 0)                   \
    X(glm::vec3, flyPosition, flyStartPosition) \
    X(glm::vec3, flyFront, flyStartFront)
