// CollidingObject: bodies built from the imported shape, poses copied into
// the model matrix, and the fallback shape of a model that did not load.
#include <glm/gtc/matrix_transform.hpp>

#include "GlContext.h"
#include "SceneFixtures.h"
#include "SceneWorld.h"
#include "scene/CollidingObject.h"

using gx::scene::CollidingObject;

namespace {

// Each test gets a physics world of its own and a cube model written to disk. Objects made through
// make() stay owned by the fixture, so the raw pointers the tests work with are good until
// TearDown.
class CollidingObjectTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        scenetest::SceneTest::SetUp();
        scenetest::writeFile("cube.obj", scenetest::cubeObj("cube.mtl", "c"));
        physics = std::make_unique<scenetest::World>();
    }
    void TearDown() override {
        physics.reset();  // bodies leave the world before their objects go
        objects.clear();
        scenetest::SceneTest::TearDown();
    }

    // The returned pointer survives later calls: when the vector grows, only the unique_ptrs move,
    // not the objects they hold.
    CollidingObject* make(const std::string& path, glm::mat4 matrix, float scale = 1.0f,
                          std::string* output = nullptr) {
        objects.push_back(build<CollidingObject>(path, matrix, scale, 1, "dynamic", output));
        return objects.back().get();
    }

    // Left to the destructor, members would go in reverse order, objects before the world. The
    // explicit reset in TearDown turns that round.
    std::unique_ptr<scenetest::World> physics;
    std::vector<std::unique_ptr<CollidingObject>> objects;
};

// The starting matrix carries a move, a 0.7 rad turn and a scale of 3, so anything that leaked
// from it into the body's pose would show up in the exact comparison below.
TEST_F(CollidingObjectTest, BodyStartsAtItsPositionWhateverTheModelMatrixSaid) {
    glm::mat4 matrix = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(7, 10.7f, -12)), 0.7f, glm::vec3(0, 1, 0));
    CollidingObject* object = make("cube.obj", matrix, 3.0f);
    EXPECT_EQ(object->getRigidBody(), nullptr);

    object->createRigidBody(btVector3(0, 15, 0), 1.0f, &physics->world);
    btRigidBody* body = object->getRigidBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(physics->world.getNumCollisionObjects(), 1);
    EXPECT_EQ(body->getCollisionShape(), object->collisionShape);
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f);
    // The inertia comes from the shape: non-zero for a dynamic body.
    EXPECT_GT(body->getLocalInertia().x(), 0.0f);

    object->update(0.016f);
    // No step has run yet, so the pose is exactly the start position with no rotation, and neither
    // the turn nor the scale of 3 appears in the matrix.
    EXPECT_EQ(object->modelMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(0, 15, 0)));

    // After some steps the matrix follows the falling body (the motion state
    // trails the body by one step).
    for (int i = 0; i < 3; ++i) physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
    // Each call above advances one fixed step of 1/60 s, so after three of them even a pose one
    // step behind has already dropped.
    object->update(0.016f);
    // glm indexes columns first: [3] is the translation, [3][1] its y and [3][0] its x.
    EXPECT_LT(object->modelMatrix[3][1], 15.0f);
    EXPECT_FLOAT_EQ(object->modelMatrix[3][0], 0.0f);
}

TEST_F(CollidingObjectTest, StaticBodyKeepsItsPoseAndNeverSleeps) {
    CollidingObject* object = make("cube.obj", glm::mat4(1.0f));
    // Mass 0 is how Bullet marks a body as static, so gravity leaves it alone.
    object->createRigidBody(btVector3(1, 2, 3), 0.0f, &physics->world);
    btRigidBody* body = object->getRigidBody();
    EXPECT_TRUE(body->isStaticObject());
    EXPECT_EQ(body->getActivationState(), DISABLE_DEACTIVATION);

    object->update(0.0f);
    // Kept to show that update() sets the matrix from the pose and does not add to what was there.
    const glm::mat4 first = object->modelMatrix;
    object->update(0.0f);
    EXPECT_EQ(object->modelMatrix, first) << "two updates without a step agree";
    for (int i = 0; i < 30; ++i) physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
    object->update(0.0f);
    EXPECT_EQ(object->modelMatrix, glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
}

TEST_F(CollidingObjectTest, UpdateCopiesARotatedPoseWhole) {
    CollidingObject* object = make("cube.obj", glm::mat4(1.0f));
    object->createRigidBody(btVector3(0, 0, 0), 0.0f, &physics->world);
    // A quarter turn about +z, then a move to (4, 5, 6).
    btTransform pose(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(4, 5, 6));
    // The pose goes into both the body and its motion state, because no step runs here that could
    // carry it from one to the other.
    object->getRigidBody()->setWorldTransform(pose);
    object->getRigidBody()->getMotionState()->setWorldTransform(pose);
    object->update(0.0f);
    struct Landing {
        glm::vec3 local, world;
    };
    // The quarter turn takes (x, y, z) to (-y, x, z) before the move is added. The last row: (2,
    // 1, -1) turns to (-1, 2, -1), and adding (4, 5, 6) gives (3, 7, 5).
    const Landing landings[] = {{{0, 0, 0}, {4, 5, 6}},
                                {{1, 0, 0}, {4, 6, 6}},  // +x turns to +y
                                {{0, 1, 0}, {3, 5, 6}},  // +y turns to -x
                                {{0, 0, 1}, {4, 5, 7}},  // the axis stays
                                {{2, 1, -1}, {3, 7, 5}}};
    for (const Landing& l : landings) {
        // With w = 1 the translation column takes part; with 0 only the rotation would be tested.
        const glm::vec4 p = object->modelMatrix * glm::vec4(l.local, 1.0f);
        EXPECT_NEAR(p.x, l.world.x, 1e-5f) << l.local.x << " " << l.local.y << " " << l.local.z;
        EXPECT_NEAR(p.y, l.world.y, 1e-5f) << l.local.x << " " << l.local.y << " " << l.local.z;
        EXPECT_NEAR(p.z, l.world.z, 1e-5f) << l.local.x << " " << l.local.y << " " << l.local.z;
        EXPECT_NEAR(p.w, 1.0f, 1e-6f);
    }
}

TEST_F(CollidingObjectTest, MissingModelGetsABoxSoTheBodyCanBeBuilt) {
    std::string out;
    CollidingObject* object = make(".\\resources\\gone.obj", glm::mat4(1.0f), 1.0f, &out);
    EXPECT_EQ(out, "Couldn't open file: .\\resources\\gone.obj\n\nobj init\n");
    // A failed load leaves the shape null; the box is made only when createRigidBody() needs one.
    ASSERT_EQ(object->collisionShape, nullptr);

    testing::internal::CaptureStdout();
    object->createRigidBody(btVector3(0, 5, 0), 1.0f, &physics->world);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Object has no collision shape, using a box of half extent 1\n");
    ASSERT_NE(object->collisionShape, nullptr);
    EXPECT_EQ(object->collisionShape->getShapeType(), BOX_SHAPE_PROXYTYPE);
    // Bullet's box keeps its extents with the collision margin taken off, so the getter that adds
    // it back is the one that gives the full 1.
    EXPECT_EQ(static_cast<btBoxShape*>(object->collisionShape)->getHalfExtentsWithMargin(), btVector3(1, 1, 1));
    for (int i = 0; i < 3; ++i) physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
    object->update(0.0f);
    EXPECT_LT(object->modelMatrix[3][1], 5.0f);
}

TEST_F(CollidingObjectTest, SetRigidBodyOnlyReplacesThePointer) {
    CollidingObject* object = make("cube.obj", glm::mat4(1.0f));
    object->createRigidBody(btVector3(0, 0, 0), 1.0f, &physics->world);
    btRigidBody* original = object->getRigidBody();
    object->setRigidBody(nullptr);
    EXPECT_EQ(object->getRigidBody(), nullptr);
    // The world still holds the body: clearing the object's pointer does not unregister it.
    EXPECT_EQ(physics->world.getNumCollisionObjects(), 1);
    object->setRigidBody(original);
    EXPECT_EQ(object->getRigidBody(), original);
}

}  // namespace
