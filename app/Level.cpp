#include "app/Level.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include "anim/HirarchicAnim.h"
#include "app/DataPaths.h"
#include "app/Globals.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "render/PointLight.h"
#include "render/TexProjector.h"
#include "scene/Player.h"

namespace {

using gx::scene::CollidingObject;
using gx::scene::SceneObject;
using gx::scene::player;

// Every light of the level shares these two terms.
constexpr float constantAttenuation = 1.0f;
constexpr float ambientCoefficient = 0.0001f;

void setAttenuation(LightObject* light, float linear, float quadratic) {
    light->data.attenuationConst = constantAttenuation;
    light->data.attenuationLin = linear;
    light->data.attenuationQuad = quadratic;
    light->data.ambientCoefficient = ambientCoefficient;
}

// The seven lights, in the order the shader's light array receives them.
void createLights() {
    // Sun-like light from behind the goal; w = 0 makes it a direction.
    LightObject* lightObj = new LightObject();
    lightObj->data.position = glm::vec4(-69.0f, 77.0f, 540.0f, 0.0f);
    lightObj->data.intensities = glm::vec4(0.6f, 0.7f, 0.5f, 1.0f) * 1.0f;
    setAttenuation(lightObj, 1.0f, 0.0f);
    lightObj->data.coneDirection = -glm::vec4(-95.0f, 105.0f, 540.0f, 0.0f);
    lights.push_back(lightObj);
    trackingPos = glm::vec3(lightObj->data.position);

    // Narrow blue spot over the start.
    LightObject* lightObj4 = new LightObject();
    lightObj4->data.position = glm::vec4(-0.586f, 17.87f, -19.12f, 1.0f);
    lightObj4->data.intensities = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f) * 8.0f;
    setAttenuation(lightObj4, 0.002f, 0.001f);
    lightObj4->data.coneAngle = 12.0f;
    lightObj4->data.coneDirection = glm::vec4(0.0f, -0.5f, 1.0f, 1.0f);
    lights.push_back(lightObj4);

    // Follows the player (updateScene moves it every pass).
    PointLight* pointLight = new PointLight();
    pointLight->data.position = glm::vec4(0.0f, -4.0f, 304.0f, 1.0f);
    pointLight->data.intensities = glm::vec4(0.0f, 0.0f, 1.0f, 1.0f) * 1.0f;
    setAttenuation(pointLight, 0.002f, 0.002f);
    lights.push_back(pointLight);

    LightObject* lightObj3 = new LightObject();
    lightObj3->data.position = glm::vec4(16.8f, -0.5f, 43.8f, 1.0f);
    lightObj3->data.intensities = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f) * 1.0f;
    setAttenuation(lightObj3, 0.002f, 0.001f);
    lights.push_back(lightObj3);

    LightObject* lightObj5 = new LightObject();
    lightObj5->data.position = glm::vec4(-16.8f, -0.5f, 43.8f, 1.0f);
    lightObj5->data.intensities = glm::vec4(1.0f, 0.0f, 0.0f, 1.0f) * 1.0f;
    setAttenuation(lightObj5, 0.002f, 0.001f);
    lights.push_back(lightObj5);

    LightObject* lightObj6 = new LightObject();
    lightObj6->data.position = glm::vec4(29.85f, -11.09f, 100.877f, 1.0f);
    lightObj6->data.intensities = glm::vec4(0.2f, 0.6f, 0.8f, 1.0f);
    setAttenuation(lightObj6, 0.002f, 0.001f);
    lightObj6->data.coneDirection = glm::vec4(-0.3f, -0.1f, 1.0f, 1.0f);
    lights.push_back(lightObj6);

    LightObject* lightObj7 = new LightObject();
    lightObj7->data.position = glm::vec4(0.0f, 0.0f, 154.0f, 1.0f);
    lightObj7->data.intensities = glm::vec4(0.1f, 0.2f, 1.4f, 1.0f) * 0.2f;
    setAttenuation(lightObj7, 0.002f, 0.001f);
    lights.push_back(lightObj7);
}

void setFilter(GLuint texture, GLint filter) {
    if (texture == 0) return;  // a particle cloud whose model did not load
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void setObjectFilter(const SceneObject* object, GLint filter) {
    if (!object) return;
    for (const auto& entry : object->textureIdMap) setFilter(entry.second, filter);
}

}  // namespace

void initScene(GLFWwindow* window) {
    glfwSetWindowTitle(window, "Quillmere");

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);

    createLights();

    flyPosition = glm::vec3(-20.0f, 0.0f, -50.0f);
    flyFront = glm::vec3(0.0f, 0.0f, 1.0f);

    mainShader = std::make_unique<Shader>(shaderPath(VertexShaderFile), shaderPath(FragmentShaderFile));
    debugDrawer->setShader(mainShader.get());
    Shader* shader = mainShader.get();

    glm::mat4 pos = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    pos = glm::translate(pos, glm::vec3(0.0f, 0.0f, 200.0f));
    skyboxObject = new SceneObject(pos, shader, 700.0f, ".\\resources\\skybox.obj", 3, "static");

    pos = glm::translate(glm::mat4(1.0f), glm::vec3(7.0f, 10.7f, -12.0f));
    playerObject = new player(pos, shader, 1.0f, ".\\resources\\cube.obj", 1, "dynamic");

    texProjector = new TexProjector(playerObject, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f),
                                    glm::vec4(0.0f, -0.1f, 1.0f, 1.0f), shader);

    glm::mat4 pos1 = glm::translate(glm::mat4(1.0f), glm::vec3(lights[5]->data.position));
    glm::mat4 winPos = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 70.0f, 560.0f));
    winPos = glm::rotate(winPos, glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    winPos = glm::rotate(winPos, glm::radians(180.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    winPos = glm::scale(winPos, glm::vec3(10.0f));

    cubeObject = new CollidingObject(pos1, shader, 1.0f, ".\\resources\\cube.obj", 1, "dynamic");
    glm::mat4 levelPos(1.0f);
    levelObject = new CollidingObject(levelPos, shader, 1.0f,
                                      ".\\resources\\New_gameDayFinWithCar.obj", 2, "static");
    glm::mat4 spherePos(1.0f);
    sphereObject = new CollidingObject(spherePos, shader, 1.0f, ".\\resources\\sphere.obj", 1, "dynamic");

    // Both parts start from the same matrix; the animation resets the inner
    // one into the outer one's frame anyway.
    pos1 = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 304.0f));
    outerObject = new SceneObject(pos1, shader, 2.0f, ".\\resources\\ausen.obj", 1, "dynamic");
    innerObject = new SceneObject(pos1, shader, 2.0f, ".\\resources\\innen.obj", 1, "dynamic");
    hirarchicAnim = new HirarchicAnim(outerObject, innerObject);

    winTextObject = new player(winPos, shader, 1.0f, ".\\resources\\winText.obj", 1, "static");

    // The shadow maps after the models: their storage then reuses memory
    // that the model reads have freed instead of faulting in fresh pages.
    for (int i = 0; i < 3; ++i) lights[i]->initShadowMap();

    // Inserted at the front: the list runs sphere, level, cube, player, skybox.
    sceneObjects.push_front(skyboxObject);
    sceneObjects.push_front(playerObject);
    sceneObjects.push_front(cubeObject);
    sceneObjects.push_front(levelObject);
    sceneObjects.push_front(sphereObject);

    // The bodies start where the game wants them, whatever the model matrices
    // above say; mass 0 keeps the level static.
    levelObject->createRigidBody(btVector3(0.0f, 0.0f, 0.0f), 0.0f, dynamicsWorld);
    cubeObject->createRigidBody(btVector3(0.0f, 15.0f, 0.0f), 0.8f, dynamicsWorld);
    playerObject->createRigidBody(btVector3(0.0f, 15.0f, 0.0f), 1.0f, dynamicsWorld);
    sphereObject->createRigidBody(btVector3(0.0f, 15.0f, 20.0f), 0.1f, dynamicsWorld);

    // The lens follows the window size at set-up only.
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    projectionMatrix = glm::perspective(glm::radians(60.0f), ratio, 0.1f, 1000.0f);
    viewFrustum.setProjection(60.0f, ratio, 0.1f, 1000.0f);

    viewMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -2.0f));
}

void setTextureFiltering(bool linear) {
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glActiveTexture(GL_TEXTURE0);
    for (const SceneObject* object : sceneObjects) setObjectFilter(object, filter);
    setObjectFilter(outerObject, filter);
    setObjectFilter(innerObject, filter);
    setObjectFilter(winTextObject, filter);
    if (playerObject) setFilter(playerObject->cloudTexture, filter);
    if (winTextObject) setFilter(winTextObject->cloudTexture, filter);
    glBindTexture(GL_TEXTURE_2D, 0);
}
