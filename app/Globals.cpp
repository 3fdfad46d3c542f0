#include "app/Globals.h"

#include "app/Simulation.h"
#include "render/LightObject.h"
#include "render/PointLight.h"

int windowWidth = 1600;
int windowHeight = 900;

#define QUILLMERE_DEFINE(type, name, value) type name = value;
QUILLMERE_PLAY_START(QUILLMERE_DEFINE)
#undef QUILLMERE_DEFINE

// The draw paths the effects tests and the bench switch; no play state.

bool depthPrePass = true;
bool unlitDraws = true;
bool pointLightDraws = true;

DebugDrawer* debugDrawer = nullptr;

std::unique_ptr<sim::Simulation> simulation;

gx::scene::player* playerObject = nullptr;
gx::scene::player* winTextObject = nullptr;
gx::scene::CollidingObject* levelObject = nullptr;
gx::scene::CollidingObject* cubeObject = nullptr;
gx::scene::CollidingObject* sphereObject = nullptr;
gx::scene::SceneObject* skyboxObject = nullptr;
gx::scene::SceneObject* outerObject = nullptr;
gx::scene::SceneObject* innerObject = nullptr;
HirarchicAnim* hirarchicAnim = nullptr;
TexProjector* texProjector = nullptr;
std::forward_list<gx::scene::SceneObject*> sceneObjects;
std::vector<LightObject*> lights;

namespace {
// The lights live to the end of the process like the other level objects, but
// only this vector points at them: they go just before it does, so that no
// exit, the normal one or a fatal one, leaves them unreachable behind.
struct LightsRelease {
    ~LightsRelease() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        // Neither class has a virtual destructor: each is deleted as what it is.
        for (LightObject* light : lights) {
            if (auto* point = dynamic_cast<PointLight*>(light))
                delete point;
            else
                delete light;
        }
#pragma GCC diagnostic pop
        lights.clear();
    }
} lightsRelease;
}  // namespace
std::unique_ptr<Shader> mainShader;
rules::QualityLadder renderScale = rules::QualityLadder::fixed(1.0f);
std::unique_ptr<ScaledFrame> scaledFrame;
Frustum viewFrustum;

glm::vec3 cameraUp(0.0f, 1.0f, 0.0f);
glm::vec3 cameraPosition(0.0f, 0.0f, 0.0f);
glm::vec3 cameraTarget(0.0f, 0.0f, 0.0f);
glm::mat4 viewMatrix(1.0f);
glm::mat4 projectionMatrix(1.0f);
// Maps clip space [-1, 1] to texture space [0, 1] for the shadow lookups.
// clang-format off
const glm::mat4 biasMatrix(0.5f, 0.0f, 0.0f, 0.0f,
                           0.0f, 0.5f, 0.0f, 0.0f,
                           0.0f, 0.0f, 0.5f, 0.0f,
                           0.5f, 0.5f, 0.5f, 1.0f);
// clang-format on
glm::vec3 trackingPos(0.0f, 0.0f, 0.0f);
