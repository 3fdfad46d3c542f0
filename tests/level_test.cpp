// The level as set-up leaves it: lights, draw list, bodies, matrices, lens.
#include <typeinfo>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "anim/HirarchicAnim.h"
#include "render/PointLight.h"
#include "render/TexProjector.h"

namespace {

using gamefix::bodyOrigin;

class LevelTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        // Nothing here steps the world, so the bodies stay where set-up put them.
        ASSERT_NE(gamefix::buildGame(1600, 900), nullptr);
    }
};

struct LightRow {
    bool point;
    glm::vec4 position, intensities;
    float lin, quad, coneAngle;
    glm::vec4 coneDirection;
    bool shadowMap;
};

TEST_F(LevelTest, SevenLightsInTableOrderWithShadowMapsOnTheFirstThree) {
    const glm::vec4 none(0.0f);
    const LightRow table[] = {
        {false, {-69, 77, 540, 0}, {0.6f, 0.7f, 0.5f, 1}, 1, 0, 360, {95, -105, -540, 0}, true},
        {false, {-0.586f, 17.87f, -19.12f, 1}, {0, 0, 8, 8}, 0.002f, 0.001f, 12, {0, -0.5f, 1, 1}, true},
        {true, {0, -4, 304, 1}, {0, 0, 1, 1}, 0.002f, 0.002f, 360, none, true},
        {false, {16.8f, -0.5f, 43.8f, 1}, {0, 1, 0, 1}, 0.002f, 0.001f, 360, none, false},
        {false, {-16.8f, -0.5f, 43.8f, 1}, {1, 0, 0, 1}, 0.002f, 0.001f, 360, none, false},
        {false, {29.85f, -11.09f, 100.877f, 1}, {0.2f, 0.6f, 0.8f, 1}, 0.002f, 0.001f, 360, {-0.3f, -0.1f, 1, 1}, false},
        {false, {0, 0, 154, 1}, {0.02f, 0.04f, 0.28f, 0.2f}, 0.002f, 0.001f, 360, none, false},
    };
    ASSERT_EQ(lights.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        const LightRow& row = table[i];
        const LightData& d = lights[i]->data;
        EXPECT_EQ(dynamic_cast<PointLight*>(lights[i]) != nullptr, row.point) << i;
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(d.position[c], row.position[c]) << i;
            EXPECT_FLOAT_EQ(d.intensities[c], row.intensities[c]) << i;
            EXPECT_FLOAT_EQ(d.coneDirection[c], row.coneDirection[c]) << i;
        }
        EXPECT_FLOAT_EQ(d.attenuationConst, 1.0f) << i;
        EXPECT_FLOAT_EQ(d.attenuationLin, row.lin) << i;
        EXPECT_FLOAT_EQ(d.attenuationQuad, row.quad) << i;
        EXPECT_FLOAT_EQ(d.ambientCoefficient, 0.0001f) << i;
        EXPECT_FLOAT_EQ(d.coneAngle, row.coneAngle) << i;
        const GLuint map = lights[i]->getShadowTexture();
        if (row.shadowMap) {
            EXPECT_TRUE(glIsTexture(map)) << i;
        } else {
            EXPECT_EQ(map, static_cast<GLuint>(-1)) << i << " has no shadow map";
        }
    }
    EXPECT_EQ(trackingPos, glm::vec3(-69.0f, 77.0f, 540.0f));
}

TEST_F(LevelTest, DrawListRunsSphereLevelCubePlayerSkybox) {
    std::vector<gx::scene::SceneObject*> order(sceneObjects.begin(), sceneObjects.end());
    const std::vector<gx::scene::SceneObject*> expected = {sphereObject, levelObject, cubeObject, playerObject,
                                                           skyboxObject};
    EXPECT_EQ(order, expected);
    for (gx::scene::SceneObject* drawnElsewhere : {outerObject, innerObject,
                                                   static_cast<gx::scene::SceneObject*>(winTextObject)})
        EXPECT_EQ(std::count(order.begin(), order.end(), drawnElsewhere), 0);
    EXPECT_EQ(hirarchicAnim->parent, outerObject);
    EXPECT_EQ(hirarchicAnim->child, innerObject);
    EXPECT_NE(texProjector, nullptr);
    EXPECT_EQ(texProjector->texture, playerObject->getTextureId()) << "the projector shows the player's image";
}

TEST_F(LevelTest, OnlyLevelCubePlayerAndSphereHaveBodiesAddedInThatOrder) {
    const btCollisionObjectArray& bodies = dynamicsWorld->getCollisionObjectArray();
    ASSERT_EQ(bodies.size(), 4);
    struct Row {
        gx::scene::CollidingObject* object;
        btVector3 start;
        float mass;
    };
    const Row rows[] = {{levelObject, {0, 0, 0}, 0.0f},
                        {cubeObject, {0, 15, 0}, 0.8f},
                        {playerObject, {0, 15, 0}, 1.0f},
                        {sphereObject, {0, 15, 20}, 0.1f}};
    for (int i = 0; i < 4; ++i) {
        btRigidBody* body = rows[i].object->getRigidBody();
        EXPECT_EQ(bodies[i], body) << i;
        EXPECT_EQ(bodyOrigin(body), rows[i].start) << i;
        EXPECT_FLOAT_EQ(body->getInvMass(), rows[i].mass == 0.0f ? 0.0f : 1.0f / rows[i].mass) << i;
    }
    EXPECT_TRUE(levelObject->getRigidBody()->isStaticObject());
    EXPECT_EQ(winTextObject->getRigidBody(), nullptr);
}

TEST_F(LevelTest, ModelMatricesAreBuiltRightToLeftWithTheScaleLast) {
    const glm::mat4 I(1.0f);
    const glm::mat4 skybox = glm::scale(
        glm::translate(glm::rotate(I, glm::radians(180.0f), glm::vec3(0, 0, 1)), glm::vec3(0, 0, 200)),
        glm::vec3(700.0f));
    EXPECT_EQ(skyboxObject->modelMatrix, skybox);
    // R·T: the translation is turned with the skybox, so it ends at (0, 0, 200).
    EXPECT_FLOAT_EQ(skyboxObject->modelMatrix[3][2], 200.0f);

    glm::mat4 win = glm::translate(I, glm::vec3(0, 70, 560));
    win = glm::rotate(win, glm::radians(180.0f), glm::vec3(0, 1, 0));
    win = glm::rotate(win, glm::radians(180.0f), glm::vec3(1, 0, 0));
    win = glm::scale(win, glm::vec3(10.0f));
    EXPECT_EQ(winTextObject->modelMatrix, win);

    EXPECT_EQ(outerObject->modelMatrix, glm::scale(glm::translate(I, glm::vec3(0, 0, 304)), glm::vec3(2.0f)));
    EXPECT_EQ(innerObject->modelMatrix, I) << "the animation puts the inner part in the outer one's frame";
    EXPECT_EQ(viewMatrix, glm::translate(I, glm::vec3(0, 0, -2)));
    EXPECT_EQ(flyPosition, glm::vec3(-20, 0, -50));
    EXPECT_EQ(flyFront, glm::vec3(0, 0, 1));
    EXPECT_EQ(levelObject->mode, 2);
    EXPECT_EQ(skyboxObject->mode, 3);
    EXPECT_EQ(playerObject->mode, 1);
}

TEST_F(LevelTest, LensFollowsTheWindowSizeAtSetUp) {
    // perspective(): [0][0] = 1 / (aspect tan(fov/2)), [1][1] = 1 / tan(fov/2).
    EXPECT_FLOAT_EQ(projectionMatrix[1][1] / projectionMatrix[0][0], 1.7777778f);
    EXPECT_EQ(projectionMatrix, glm::perspective(glm::radians(60.0f), 1600.0f / 900.0f, 0.1f, 1000.0f));
    EXPECT_TRUE(viewFrustum.projectionSet);
    EXPECT_FLOAT_EQ(viewFrustum.ratio, 1.7777778f);
    EXPECT_FLOAT_EQ(viewFrustum.nearDist, 0.1f);
    EXPECT_FLOAT_EQ(viewFrustum.farDist, 1000.0f);
}

TEST_F(LevelTest, FixedGlStateAndTheShaderForTheDebugLines) {
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &src);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(debugDrawer->shader, mainShader.get());
    EXPECT_EQ(dynamicsWorld->getDebugDrawer(), debugDrawer) << "the overlay shows the physics shapes";
}

}  // namespace
