// The generated content through the game's own code: every model loads
// through the game's import with the game's shader pair, and the level is
// played through with the game's objects in a world built like the game's.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include "GlContext.h"
#include "core/Rules.h"
#include "render/Shader.h"
#include "scene/CollidingObject.h"
#include "scene/Player.h"
#include "scene/SceneObject.h"

using gx::scene::CollidingObject;
using gx::scene::player;
using gx::scene::SceneObject;

namespace {

class ContentTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        // Model and texture paths are relative to the game's working
        // directory, the build folder.
        ASSERT_EQ(chdir(QUILLMERE_BINARY_DIR), 0);
        shader = std::make_unique<Shader>(std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.vert",
                                          std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.frag");
    }
    void TearDown() override {
        shader.reset();
        testgl::GlTest::TearDown();
    }
    std::unique_ptr<Shader> shader;
};

struct ModelCase {
    const char* path;  // as the level set-up writes it
    size_t meshes;     // 0: at least 40 (the level)
};

TEST_F(ContentTest, EveryModelLoadsThroughTheGameImportWithoutComplaint) {
    const ModelCase cases[] = {
        {".\\resources\\skybox.obj", 2}, {".\\resources\\cube.obj", 1},
        {".\\resources\\sphere.obj", 1}, {".\\resources\\ausen.obj", 1},
        {".\\resources\\innen.obj", 1},  {".\\resources\\winText.obj", 1},
        {".\\resources\\cloud.obj", 1},  {".\\resources\\New_gameDayFinWithCar.obj", 0},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.path);
        glm::mat4 matrix(1.0f);
        testing::internal::CaptureStdout();
        SceneObject object(matrix, shader.get(), 1.0f, c.path, 1, "static");
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("Couldn't open file"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Couldn't load Image"), std::string::npos) << printed;
        if (c.meshes) {
            EXPECT_EQ(object.meshes.size(), c.meshes);
        } else {
            EXPECT_GE(object.meshes.size(), 40u);
        }
        EXPECT_NE(object.collisionShape, nullptr);
        for (const SceneObject::MyMesh& mesh : object.meshes) {
            EXPECT_GT(mesh.numFaces, 0);
            if (mesh.texIndex != 0) {
                EXPECT_TRUE(glIsTexture(mesh.texIndex));
            }
        }
    }
    // The projected image and the particle sprite are the first meshes'
    // textures of the cube and the cloud.
    glm::mat4 matrix(1.0f);
    testing::internal::CaptureStdout();
    SceneObject cube(matrix, shader.get(), 1.0f, ".\\resources\\cube.obj", 1, "dynamic");
    SceneObject cloud(matrix, shader.get(), 1.0f, ".\\resources\\cloud.obj", 3, "static");
    testing::internal::GetCapturedStdout();
    EXPECT_NE(cube.getTextureId(), 0u);
    EXPECT_NE(cloud.getTextureId(), 0u);
}

// The level's bodies as the set-up makes them: level, cube, player, sphere,
// stepped at the game's fixed 1/60 s with the push of one held arrow key.
class Playthrough : public ContentTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ContentTest::SetUp();
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, &broadphase, &solver, &configuration);
        world->setGravity(btVector3(rules::NormalGravity.x, rules::NormalGravity.y, rules::NormalGravity.z));
        testing::internal::CaptureStdout();
        glm::mat4 identity(1.0f), start = identity, spherePos = identity, cubePos = identity;
        level = std::make_unique<CollidingObject>(identity, shader.get(), 1.0f,
                                                  ".\\resources\\New_gameDayFinWithCar.obj", 2, "static");
        cube = std::make_unique<CollidingObject>(cubePos, shader.get(), 1.0f, ".\\resources\\cube.obj", 1, "dynamic");
        hero = std::make_unique<player>(start, shader.get(), 1.0f, ".\\resources\\cube.obj", 1, "dynamic");
        sphere =
            std::make_unique<CollidingObject>(spherePos, shader.get(), 1.0f, ".\\resources\\sphere.obj", 1, "dynamic");
        testing::internal::GetCapturedStdout();
        level->createRigidBody(btVector3(0, 0, 0), 0.0f, world.get());
        cube->createRigidBody(btVector3(0, 15, 0), 0.8f, world.get());
        hero->createRigidBody(btVector3(0, 15, 0), 1.0f, world.get());
        sphere->createRigidBody(btVector3(0, 15, 20), 0.1f, world.get());
        // After a fall the player comes back with mass 1.5.
        if (GetParam()) hero->respawn(world.get());
    }
    void TearDown() override {
        for (CollidingObject* o : {level.get(), cube.get(), static_cast<CollidingObject*>(hero.get()), sphere.get()})
            world->removeRigidBody(o->getRigidBody());
        sphere.reset();
        hero.reset();
        cube.reset();
        level.reset();
        world.reset();
        ContentTest::TearDown();
    }

    // Runs up to `seconds`; returns the number of steps until `done`, or -1.
    template <typename Done>
    int run(const btVector3& force, float seconds, Done done) {
        const float step = rules::FixedStep;
        const int steps = static_cast<int>(seconds / step + 0.5f);
        for (int i = 0; i < steps; ++i) {
            if (!force.isZero()) hero->applyCentralForce(force);
            world->stepSimulation(step, rules::MaxSubSteps, step);
            for (CollidingObject* o :
                 {sphere.get(), level.get(), cube.get(), static_cast<CollidingObject*>(hero.get())})
                o->update(step);
            if (done(hero->getPosition())) return i;
        }
        return -1;
    }

    btDbvtBroadphase broadphase;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::unique_ptr<CollidingObject> level, cube, sphere;
    std::unique_ptr<player> hero;
};

TEST_P(Playthrough, HoldingUpReachesTheGoalLine) {
    float lowest = 1e30f;
    const int steps = run(btVector3(0, 0, 10), 60.0f, [&](const glm::vec3& p) {
        lowest = std::min(lowest, p.y);
        return rules::judge(p.y, p.z) != rules::Judgement::Playing;
    });
    ASSERT_GE(steps, 0) << "still on the way after 60 s at z " << hero->getPosition().z;
    EXPECT_GT(hero->getPosition().z, rules::GoalLine) << "fell off at z " << hero->getPosition().z;
    // Never far below the deck: the track holds the player all the way.
    EXPECT_GT(lowest, -12.0f);
    std::printf("goal line after %.1f s\n", static_cast<double>(steps * rules::FixedStep));
}

TEST_P(Playthrough, HoldingLeftFallsOffTheLevel) {
    const int steps = run(btVector3(10, 0, 0), 30.0f, [](const glm::vec3& p) { return p.y < rules::LossHeight; });
    EXPECT_GE(steps, 0) << "still at " << hero->getPosition().x << ", " << hero->getPosition().y;
}

// The player and the loose cube start in the same place and shove each
// other apart; the pad's rails and kerbs keep both on it.
TEST_P(Playthrough, StartPadKeepsBothCubesWhenNothingIsPressed) {
    run(btVector3(0, 0, 0), 8.0f, [](const glm::vec3&) { return false; });
    for (CollidingObject* body : {cube.get(), static_cast<CollidingObject*>(hero.get())}) {
        const glm::vec3 p(body->modelMatrix[3]);
        EXPECT_NEAR(p.y, -1.0f, 0.3f);
        EXPECT_LT(std::fabs(p.x), 10.0f);
        EXPECT_GT(p.z, -25.0f);
        EXPECT_LT(p.z, 22.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Masses, Playthrough, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Respawned" : "Start"; });

}  // namespace
