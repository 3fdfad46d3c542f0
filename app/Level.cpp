#include "app/Level.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "anim/HirarchicAnim.h"
#include "core/DataPaths.h"
#include "app/Globals.h"
#include "app/Simulation.h"
#include "core/Rules.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "render/PointLight.h"
#include "render/ShaderInterface.h"
#include "render/TexProjector.h"
#include "scene/Player.h"

namespace {

using gx::scene::CollidingObject;
using gx::scene::SceneObject;
using gx::scene::player;

// Every light of the level shares these two terms.
constexpr float constantAttenuation = 1.0f;
constexpr float ambientCoefficient = 0.0001f;

// The camera's lens: vertical field of view in degrees, near and far planes.
constexpr float fieldOfView = 60.0f;
constexpr float nearPlane = 0.1f;
constexpr float farPlane = 1000.0f;

// One light of the level. The shader's light array receives them in table
// order; the first three cast shadows (two maps and the point light's cube).
enum class LightKind { Lamp, Point };

struct LightRow {
    LightKind kind;
    // w = 0 makes the position a direction (a sun-like light).
    glm::vec4 position;
    glm::vec4 colour;
    float strength;  // the colour is scaled by it
    float linear, quadratic;
    float coneAngle;  // half opening in degrees; 360 is no cone
    glm::vec4 coneDirection;
};

constexpr float noCone = 360.0f;
const glm::vec4 noDirection(0.0f);

// clang-format off
const LightRow levelLights[] = {
    // Sun-like light from behind the goal, shining back along the track.
    {LightKind::Lamp, {-69.0f, 77.0f, 540.0f, 0.0f}, {0.6f, 0.7f, 0.5f, 1.0f}, 1.0f, 1.0f, 0.0f, noCone,
     -glm::vec4(-95.0f, 105.0f, 540.0f, 0.0f)},
    // Narrow blue spot over the start.
    {LightKind::Lamp, {-0.586f, 17.87f, -19.12f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 8.0f, 0.002f, 0.001f, 12.0f,
     {0.0f, -0.5f, 1.0f, 1.0f}},
    // Follows the player (the frame moves it where the player is drawn).
    {LightKind::Point, {0.0f, -4.0f, 304.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0.002f, 0.002f, noCone,
     noDirection},
    // Green and red on either side of the track.
    {LightKind::Lamp, {16.8f, -0.5f, 43.8f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0.002f, 0.001f, noCone,
     noDirection},
    {LightKind::Lamp, {-16.8f, -0.5f, 43.8f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0.002f, 0.001f, noCone,
     noDirection},
    // Under the track, where the cube starts.
    {LightKind::Lamp, {29.85f, -11.09f, 100.877f, 1.0f}, {0.2f, 0.6f, 0.8f, 1.0f}, 1.0f, 0.002f, 0.001f, noCone,
     {-0.3f, -0.1f, 1.0f, 1.0f}},
    {LightKind::Lamp, {0.0f, 0.0f, 154.0f, 1.0f}, {0.1f, 0.2f, 1.4f, 1.0f}, 0.2f, 0.002f, 0.001f, noCone,
     noDirection},
};
// clang-format on
constexpr int shadowCastingLights = 3;
// The cube starts at this light.
constexpr int cubeLight = 5;

void createLights() {
    for (const LightRow& row : levelLights) {
        LightObject* light = row.kind == LightKind::Point ? new PointLight() : new LightObject();
        light->data.position = row.position;
        // An unscaled colour still goes through the product, so every light
        // gets bit for bit the value it always had.
        light->data.intensities = row.colour * row.strength;
        light->data.attenuationConst = constantAttenuation;
        light->data.attenuationLin = row.linear;
        light->data.attenuationQuad = row.quadratic;
        light->data.ambientCoefficient = ambientCoefficient;
        light->data.coneAngle = row.coneAngle;
        light->data.coneDirection = row.coneDirection;
        lights.push_back(light);
    }
    trackingPos = glm::vec3(lights[0]->data.position);
}

// One object of the level, in the order they are built (the console shows
// each import in this order).
enum class ObjectKind { Scenery, Colliding, Player };

struct ObjectRow {
    ObjectKind kind;
    const char* model;
    float scale;
    shaderif::DrawMode mode;
    const char* motion;  // "static" or "dynamic", as the scene objects name it
    glm::mat4 (*placement)();
    void (*keep)(SceneObject* object);  // stores it where the game reads it
    bool mainList;                      // drawn from sceneObjects (the others are drawn on their own)
};

const char* const Static = "static";
const char* const Dynamic = "dynamic";

glm::mat4 skyPlacement() {
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    return glm::translate(turned, glm::vec3(0.0f, 0.0f, 200.0f));
}
glm::mat4 playerPlacement() { return glm::translate(glm::mat4(1.0f), glm::vec3(7.0f, 10.7f, -12.0f)); }
glm::mat4 cubePlacement() { return glm::translate(glm::mat4(1.0f), glm::vec3(levelLights[cubeLight].position)); }
glm::mat4 atOrigin() { return glm::mat4(1.0f); }
// Both parts of the animation start from the same matrix; it resets the
// inner one into the outer one's frame anyway.
glm::mat4 ringPlacement() { return glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 304.0f)); }
glm::mat4 winTextPlacement() {
    glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 70.0f, 560.0f));
    place = glm::rotate(place, glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    place = glm::rotate(place, glm::radians(180.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    return glm::scale(place, glm::vec3(10.0f));
}

// clang-format off
const ObjectRow levelObjects[] = {
    {ObjectKind::Scenery, ".\\resources\\skybox.obj", 700.0f, shaderif::SkyMode, Static, skyPlacement,
     [](SceneObject* o) { skyboxObject = o; }, true},
    {ObjectKind::Player, ".\\resources\\cube.obj", 1.0f, shaderif::ObjectMode, Dynamic, playerPlacement,
     [](SceneObject* o) { playerObject = static_cast<player*>(o); }, true},
    {ObjectKind::Colliding, ".\\resources\\cube.obj", 1.0f, shaderif::ObjectMode, Dynamic, cubePlacement,
     [](SceneObject* o) { cubeObject = static_cast<CollidingObject*>(o); }, true},
    {ObjectKind::Colliding, ".\\resources\\New_gameDayFinWithCar.obj", 1.0f, shaderif::LevelMode, Static,
     atOrigin, [](SceneObject* o) { levelObject = static_cast<CollidingObject*>(o); }, true},
    {ObjectKind::Colliding, ".\\resources\\sphere.obj", 1.0f, shaderif::ObjectMode, Dynamic, atOrigin,
     [](SceneObject* o) { sphereObject = static_cast<CollidingObject*>(o); }, true},
    {ObjectKind::Scenery, ".\\resources\\ausen.obj", 2.0f, shaderif::ObjectMode, Dynamic, ringPlacement,
     [](SceneObject* o) { outerObject = o; }, false},
    {ObjectKind::Scenery, ".\\resources\\innen.obj", 2.0f, shaderif::ObjectMode, Dynamic, ringPlacement,
     [](SceneObject* o) { innerObject = o; }, false},
    {ObjectKind::Player, ".\\resources\\winText.obj", 1.0f, shaderif::ObjectMode, Static, winTextPlacement,
     [](SceneObject* o) { winTextObject = static_cast<player*>(o); }, false},
};
// clang-format on

SceneObject* createObject(const ObjectRow& row, Shader* shader) {
    glm::mat4 placement = row.placement();
    switch (row.kind) {
        case ObjectKind::Player: return new player(placement, shader, row.scale, row.model, row.mode, row.motion);
        case ObjectKind::Colliding:
            return new CollidingObject(placement, shader, row.scale, row.model, row.mode, row.motion);
        case ObjectKind::Scenery: break;
    }
    return new SceneObject(placement, shader, row.scale, row.model, row.mode, row.motion);
}

// The bodies, in the order they enter the world (the order the physics
// resolves their contacts in); they start where the game wants them,
// whatever the model matrices say, and every run starts them there again.
// Mass 0 keeps the level static. The player of every run, the first one
// included, has the mass of a started-over body: a first run that
// accelerated faster than the others could not be compared with them.
struct BodyRow {
    sim::Body slot;
    CollidingObject* (*object)();
    btVector3 position;
    float mass;
};

// clang-format off
const BodyRow levelBodies[] = {
    {sim::Level, [] { return levelObject; }, btVector3(0.0f, 0.0f, 0.0f), 0.0f},
    {sim::Cube, [] { return cubeObject; }, btVector3(0.0f, 15.0f, 0.0f), 0.8f},
    {sim::Player, []() -> CollidingObject* { return playerObject; },
     btVector3(rules::StartPosition.x, rules::StartPosition.y, rules::StartPosition.z), rules::RestartMass},
    {sim::Sphere, [] { return sphereObject; }, btVector3(0.0f, 15.0f, 20.0f), 0.1f},
};
// clang-format on
static_assert(sizeof levelBodies / sizeof levelBodies[0] == sim::BodyCount, "one row per body of the world");

void setFilter(GLuint texture, bool linear) {
    if (texture == 0) return;  // an image that could not be loaded
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
}

void setObjectFilter(const SceneObject* object, bool linear) {
    if (!object) return;
    for (const auto& entry : object->textureIdMap) setFilter(entry.second, linear);
}

}  // namespace

void initScene(GLFWwindow* window) {
    glfwSetWindowTitle(window, "Quillmere");

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);

    createLights();

    mainShader = std::make_unique<Shader>(shaderPath(VertexShaderFile), shaderPath(FragmentShaderFile));
    debugDrawer->setShader(mainShader.get());
    Shader* shader = mainShader.get();

    // Inserted at the front: the list runs backwards through the table.
    for (const ObjectRow& row : levelObjects) {
        SceneObject* object = createObject(row, shader);
        row.keep(object);
        if (row.mainList) sceneObjects.push_front(object);
    }
    hirarchicAnim = new HirarchicAnim(outerObject, innerObject);
    // A grey puff would vanish against the sky the text hangs in: the win
    // cloud is the letters' gold, nearly opaque.
    winTextObject->particleTint = glm::vec4(1.0f, 0.78f, 0.25f, 0.9f);
    texProjector =
        new TexProjector(playerObject, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), glm::vec4(0.0f, -0.1f, 1.0f, 1.0f), shader);

    // The shadow maps after the models: their storage then reuses memory
    // that the model reads have freed instead of faulting in fresh pages.
    for (int i = 0; i < shadowCastingLights; ++i) lights[i]->initShadowMap();

    sim::LevelStart start{};
    for (const BodyRow& row : levelBodies) start[row.slot] = {row.object()->bodyShape(), row.position, row.mass};
    simulation->start(start);
    for (const BodyRow& row : levelBodies) row.object()->useBody(simulation->body(row.slot));
    // Once, here: the start every run begins from.
    simulation->findSettledStart();

    // The lens of the window at set-up; every pass fits it to the
    // framebuffer again (followFramebufferSize).
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    if (width > 0 && height > 0) setLens(static_cast<float>(width) / static_cast<float>(height));

    viewMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f));
}

void setLens(float ratio) {
    projectionMatrix = glm::perspective(glm::radians(fieldOfView), ratio, nearPlane, farPlane);
    viewFrustum.setProjection(fieldOfView, ratio, nearPlane, farPlane);
}

void setTextureFiltering(bool linear) {
    glActiveTexture(GL_TEXTURE0);
    for (const SceneObject* object : sceneObjects) setObjectFilter(object, linear);
    setObjectFilter(outerObject, linear);
    setObjectFilter(innerObject, linear);
    setObjectFilter(winTextObject, linear);
    if (playerObject) setFilter(playerObject->cloudTexture, linear);
    if (winTextObject) setFilter(winTextObject->cloudTexture, linear);
    glBindTexture(GL_TEXTURE_2D, 0);
}
