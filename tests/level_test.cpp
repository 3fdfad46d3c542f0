// The level as set-up leaves it: lights, draw list, bodies, matrices, lens.
#include <cmath>
#include <initializer_list>
#include <typeinfo>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Simulation.h"
#include "anim/HirarchicAnim.h"
#include "render/PointLight.h"
#include "scene/ModelImport.h"
#include "render/TexProjector.h"

namespace {

using gamefix::bodyOrigin;

class LevelTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        // Nothing here steps the world, so the bodies stay where set-up put them.
        ASSERT_NE(gamefix::buildGame(1600, 900), nullptr);
        resetPlayState();
    }
};

// The game starts from the list the tests put back: building the level
// moves none of its values, the free camera's start among them.
TEST_F(LevelTest, TheBuiltLevelKeepsThePlayStateStartValues) {
    const gamefix::PlayStart& built = gamefix::builtPlayStart();
#define QUILLMERE_EXPECT(type, name, value) EXPECT_EQ(built.name, type(value)) << #name;
    QUILLMERE_PLAY_START(QUILLMERE_EXPECT)
#undef QUILLMERE_EXPECT
}

struct LightRow {
    bool point;
    glm::vec4 position, intensities;
    float lin, quad, coneAngle;
    glm::vec4 coneDirection;
    bool shadowMap;
};

TEST_F(LevelTest, SevenLightsInTableOrderWithShadowMapsOnTheFirstThree) {
    const glm::vec4 none(0.0f);
    // clang-format off
    const LightRow table[] = {
        {false, {-69, 77, 540, 0}, {0.6f, 0.7f, 0.5f, 1}, 1, 0, 360, {95, -105, -540, 0}, true},
        {false, {-0.586f, 17.87f, -19.12f, 1}, {0, 0, 8, 8}, 0.002f, 0.001f, 12, {0, -0.5f, 1, 1}, true},
        {true, {0, -4, 304, 1}, {0, 0, 1, 1}, 0.002f, 0.002f, 360, none, true},
        {false, {16.8f, -0.5f, 43.8f, 1}, {0, 1, 0, 1}, 0.002f, 0.001f, 360, none, false},
        {false, {-16.8f, -0.5f, 43.8f, 1}, {1, 0, 0, 1}, 0.002f, 0.001f, 360, none, false},
        {false, {29.85f, -11.09f, 100.877f, 1}, {0.2f, 0.6f, 0.8f, 1}, 0.002f, 0.001f, 360, {-0.3f, -0.1f, 1, 1}, false},
        {false, {0, 0, 154, 1}, {0.02f, 0.04f, 0.28f, 0.2f}, 0.002f, 0.001f, 360, none, false},
    };
    // clang-format on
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
    for (gx::scene::SceneObject* drawnElsewhere :
         {outerObject, innerObject, static_cast<gx::scene::SceneObject*>(winTextObject)})
        EXPECT_EQ(std::count(order.begin(), order.end(), drawnElsewhere), 0);
    EXPECT_EQ(hirarchicAnim->parent, outerObject);
    EXPECT_EQ(hirarchicAnim->child, innerObject);
    EXPECT_NE(texProjector, nullptr);
    EXPECT_EQ(texProjector->texture, playerObject->getTextureId()) << "the projector shows the player's image";
}

TEST_F(LevelTest, OnlyLevelCubePlayerAndSphereHaveBodiesAddedInThatOrder) {
    const btCollisionObjectArray& bodies = simulation->world()->getCollisionObjectArray();
    ASSERT_EQ(bodies.size(), 4);
    struct Row {
        gx::scene::CollidingObject* object;
        btVector3 start;
        float mass;
    };
    const Row rows[] = {{levelObject, {0, 0, 0}, 0.0f},
                        {cubeObject, {0, 15, 0}, 0.8f},
                        // Every run's player, the first one's too, has a started-over body's mass.
                        {playerObject, {0, 15, 0}, 1.5f},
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

// Where a matrix puts a few points of its object's own frame.
struct Landing {
    glm::vec3 local, world;
};

void expectLandings(const glm::mat4& matrix, std::initializer_list<Landing> landings, const char* what) {
    for (const Landing& l : landings) {
        const glm::vec4 p = matrix * glm::vec4(l.local, 1.0f);
        const float tolerance = 1e-4f * (1.0f + glm::length(l.world));
        EXPECT_NEAR(p.x, l.world.x, tolerance)
            << what << " (" << l.local.x << ", " << l.local.y << ", " << l.local.z << ")";
        EXPECT_NEAR(p.y, l.world.y, tolerance)
            << what << " (" << l.local.x << ", " << l.local.y << ", " << l.local.z << ")";
        EXPECT_NEAR(p.z, l.world.z, tolerance)
            << what << " (" << l.local.x << ", " << l.local.y << ", " << l.local.z << ")";
        EXPECT_NEAR(p.w, 1.0f, 1e-6f) << what;
    }
}

TEST_F(LevelTest, ModelMatricesPutTheObjectsInPlace) {
    // The sky is turned upside down about the track axis, centred 200 ahead
    // and 700 units to the side: the scale comes last.
    expectLandings(
        skyboxObject->modelMatrix,
        {{{0, 0, 0}, {0, 0, 200}}, {{1, 0, 0}, {-700, 0, 200}}, {{0, 1, 0}, {0, -700, 200}}, {{0, 0, 1}, {0, 0, 900}}},
        "skybox");
    // The win text hangs 70 up beyond the goal, ten times its model's size,
    // turned half about y and half about x: left-right and up-down swap,
    // its depth axis keeps pointing along the track.
    expectLandings(
        winTextObject->modelMatrix,
        {{{0, 0, 0}, {0, 70, 560}}, {{1, 0, 0}, {-10, 70, 560}}, {{0, 1, 0}, {0, 60, 560}}, {{0, 0, 1}, {0, 70, 570}}},
        "win text");
    expectLandings(outerObject->modelMatrix, {{{0, 0, 0}, {0, 0, 304}}, {{1, 1, 1}, {2, 2, 306}}}, "outer part");
    // The animation puts the inner part in the outer one's frame.
    expectLandings(innerObject->modelMatrix, {{{0, 0, 0}, {0, 0, 0}}, {{1, 2, 3}, {1, 2, 3}}}, "inner part");
    expectLandings(viewMatrix, {{{0, 0, 0}, {0, 0, -2}}, {{1, 1, 1}, {1, 1, -1}}}, "view");
    EXPECT_EQ(flyPosition, glm::vec3(-20, 0, -50));
    EXPECT_EQ(flyFront, glm::vec3(0, 0, 1));
    EXPECT_EQ(levelObject->mode, 2);
    EXPECT_EQ(skyboxObject->mode, 3);
    EXPECT_EQ(playerObject->mode, 1);
}

// Seen from the track, looking along +z, the viewer's left is +x. The model
// file as drawn through the matrix the level gave the win text.
TEST_F(LevelTest, WinTextReadsUprightFromTheTrack) {
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(QUILLMERE_BINARY_DIR "/resources/winText.obj", gx::scene::ModelImportFlags);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const aiMesh* mesh = scene->mMeshes[0];
    const glm::mat4 set = winTextObject->modelMatrix;
    auto placed = [&](unsigned i) {
        const aiVector3D& v = mesh->mVertices[i];
        return glm::vec3(set * glm::vec4(v.x, v.y, v.z, 1.0f));
    };
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        lo = glm::min(lo, placed(i));
        hi = glm::max(hi, placed(i));
    }
    // Up in the air beyond the goal, centred on the track, readable size.
    EXPECT_GT(lo.y, 0.0f);
    EXPECT_LT(hi.y, 80.0f);
    EXPECT_NEAR(lo.z, 558.0f, 3.0f);
    EXPECT_NEAR(lo.x + hi.x, 0.0f, 1.0f);
    EXPECT_GT(hi.x - lo.x, 60.0f);

    // "Y" comes first: at the viewer's far left only its two arms are set,
    // in the upper rows. Mirrored or upside down, that column would hold
    // the "!" (set almost full height) or the Y's arms low down.
    const float mid = 0.5f * (lo.y + hi.y);
    int inLeftColumn = 0;
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const glm::vec3 p = placed(i);
        if (p.x > hi.x - 1.0f) {
            ++inLeftColumn;
            EXPECT_GT(p.y, mid) << "left column reaches the lower half";
        }
    }
    EXPECT_GT(inLeftColumn, 0);

    // The reading side faces the track (-z in the world).
    const glm::mat3 turn(set);
    int facingTrack = 0;
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const aiVector3D& n = mesh->mNormals[i];
        if (glm::dot(glm::normalize(turn * glm::vec3(n.x, n.y, n.z)), glm::vec3(0.0f, 0.0f, -1.0f)) > 0.99f)
            ++facingTrack;
    }
    EXPECT_GT(facingTrack, 100);
}

// Clip coordinates of an eye-space point, divided through.
glm::vec3 ndc(const glm::vec3& eye) {
    const glm::vec4 clip = projectionMatrix * glm::vec4(eye, 1.0f);
    return glm::vec3(clip) / clip.w;
}

TEST_F(LevelTest, LensFollowsTheWindowSizeAtSetUp) {
    // 60 degrees from the top edge to the bottom one; the sides as far apart
    // as the 1600 x 900 window is wide; the view looks down -z from 0.1 to
    // 1000.
    const float halfHeight = 10.0f * std::tan(glm::radians(30.0f));
    const float halfWidth = halfHeight * 1600.0f / 900.0f;
    struct Case {
        glm::vec3 eye, device;
    };
    const Case cases[] = {
        {{0, halfHeight, -10}, {0, 1, 0}},  {{0, -halfHeight, -10}, {0, -1, 0}}, {{halfWidth, 0, -10}, {1, 0, 0}},
        {{-halfWidth, 0, -10}, {-1, 0, 0}}, {{0, 0, -0.1f}, {0, 0, -1}},         {{0, 0, -1000}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        const glm::vec3 d = ndc(c.eye);
        EXPECT_NEAR(d.x, c.device.x, 1e-4f) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
        EXPECT_NEAR(d.y, c.device.y, 1e-4f) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
        if (c.device.z != 0.0f) {
            EXPECT_NEAR(d.z, c.device.z, 1e-3f) << c.eye.z;
        }
    }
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
    EXPECT_EQ(simulation->world()->getDebugDrawer(), debugDrawer) << "the overlay shows the physics shapes";
}

}  // namespace
