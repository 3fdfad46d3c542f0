// The per-frame update with the real world and the real level: loss and win,
// the lift after the win and the restart, the light above the player, and a
// frame time of zero.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "anim/HirarchicAnim.h"
#include "app/Runs.h"
#include "render/LightObject.h"
#include "TextCount.h"

namespace {

using gamefix::bodyOrigin;
using gamefix::placePlayer;

void expectVec(const btVector3& actual, const btVector3& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << what;
}

class RulesTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        resetPlayState();
        dynamicsWorld->setGravity(btVector3(0.0f, -9.81f, 0.0f));
        placePlayer(0.0f, 15.0f, 0.0f);
    }

    // One update; returns what it printed.
    std::string update(float dt) {
        testing::internal::CaptureStdout();
        updateScene(dt);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(RulesTest, FallingBelowTheLevelRestartsWithAFreshHeavierBodyAndOneGameOver) {
    const int bodies = dynamicsWorld->getNumCollisionObjects();
    placePlayer(5.0f, -100.5f, 120.0f);
    playerObject->getRigidBody()->setLinearVelocity(btVector3(0.0f, -30.0f, 2.0f));

    EXPECT_EQ(update(0.0f), "GameOver\n");
    btRigidBody* body = playerObject->getRigidBody();
    expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "start position");
    expectVec(body->getLinearVelocity(), btVector3(0.0f, 0.0f, 0.0f), 0.0f, "at rest");
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 1.5f);
    EXPECT_EQ(dynamicsWorld->getNumCollisionObjects(), bodies) << "the old body left the world";
    EXPECT_GE(dynamicsWorld->getCollisionObjectArray().findLinearSearch(body), 0);

    // The update of the same pass cached the new position: no second loss.
    EXPECT_EQ(update(1.0f / 60.0f), "");
    EXPECT_GT(playerObject->getPosition().y, 14.0f);
    EXPECT_FALSE(gameWon);
}

TEST_F(RulesTest, BelowTheLevelBeyondTheGoalLineIsALoss) {
    placePlayer(0.0f, -150.0f, 500.0f);
    EXPECT_EQ(update(0.0f), "GameOver\n");
    EXPECT_FALSE(gameWon);
    expectVec(dynamicsWorld->getGravity(), btVector3(0.0f, -9.81f, 0.0f), 0.0f, "gravity unchanged");
}

TEST_F(RulesTest, BeyondTheGoalLineEveryPassWinsAndLiftsThePlayer) {
    placePlayer(0.0f, 10.0f, 460.0f);
    std::string out;
    for (int i = 0; i < 3; ++i) out += update(1.0f / 60.0f);
    EXPECT_EQ(countOf(out, "YOU WON !\n"), 3u) << out;
    EXPECT_TRUE(gameWon);
    expectVec(dynamicsWorld->getGravity(), btVector3(0.0f, 9.81f, -3.0f), 0.0f, "lifting gravity");
    expectVec(playerObject->getRigidBody()->getGravity(), btVector3(0.0f, 9.81f, -3.0f), 0.0f,
              "the player's body takes it at once");
    EXPECT_GT(playerObject->getRigidBody()->getLinearVelocity().y(), 0.0f);
    // The win effect runs from the winning pass on, about the letters of the
    // win text (their box's middle is at (0, 44.5, 560); they span 140 x 21).
    EXPECT_GT(winTextObject->particleCount, 0);
    for (const gx::scene::Particle& particle : winTextObject->particles) {
        if (particle.life <= 0.0f) continue;
        EXPECT_LT(std::fabs(particle.pos.x), 20.0f);
        EXPECT_NEAR(particle.pos.y, 45.0f, 5.0f);
        EXPECT_NEAR(particle.pos.z, 559.0f, 5.0f);
    }

    // Back on the near side of the line: no message, but the effect goes on.
    placePlayer(0.0f, 10.0f, 440.0f);
    const int before = winTextObject->particleCount;
    EXPECT_EQ(update(1.0f / 60.0f), "");
    EXPECT_GT(winTextObject->particleCount, before);
}

TEST_F(RulesTest, TheLiftedPlayerRestartsUnderNormalGravity) {
    gameWon = true;
    dynamicsWorld->setGravity(btVector3(0.0f, 9.81f, -3.0f));
    placePlayer(0.0f, 201.0f, 300.0f);

    EXPECT_EQ(update(0.0f), "");
    btRigidBody* body = playerObject->getRigidBody();
    expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "start position");
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 1.5f);
    expectVec(dynamicsWorld->getGravity(), btVector3(0.0f, -9.81f, 0.0f), 0.0f, "world gravity");
    expectVec(body->getGravity(), btVector3(0.0f, -9.81f, 0.0f), 0.0f, "the new body falls");
    EXPECT_TRUE(gameWon) << "nothing restarts the game";

    update(0.1f);
    EXPECT_LT(body->getLinearVelocity().y(), 0.0f);
}

// A fall, the lift after a win and the restart key all end the same way: a
// new body at the start under the normal gravity, the position the rest of
// the pass reads already the start's, and the run told (the fall message
// for a fall alone), whatever gravity the world had before.
TEST_F(RulesTest, EveryWayBackToTheStartEndsTheSame) {
    enum class Way { Fall, Lift, RestartKey };
    const btVector3 lifting(0.0f, 9.81f, -3.0f);
    const struct {
        const char* name;
        Way way;
        glm::vec3 from;
        bool won;
    } cases[] = {
        {"a fall", Way::Fall, {5.0f, -100.5f, 120.0f}, false},
        {"a fall after a win", Way::Fall, {5.0f, -100.5f, 460.0f}, true},
        {"the lift", Way::Lift, {0.0f, 201.0f, 300.0f}, true},
        {"the restart key", Way::RestartKey, {3.0f, 12.0f, 200.0f}, false},
        {"the restart key while lifted", Way::RestartKey, {0.0f, 150.0f, 460.0f}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetPlayState();
        gameWon = c.won;
        dynamicsWorld->setGravity(c.won ? lifting : btVector3(0.0f, -9.81f, 0.0f));
        placePlayer(c.from.x, c.from.y, c.from.z);
        const int bodies = dynamicsWorld->getNumCollisionObjects();

        const std::string printed = c.way == Way::RestartKey ? (restartRun(), std::string()) : update(0.0f);
        EXPECT_EQ(printed, c.way == Way::Fall ? "GameOver\n" : "");
        btRigidBody* body = playerObject->getRigidBody();
        expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "start position");
        expectVec(body->getLinearVelocity(), btVector3(0.0f, 0.0f, 0.0f), 0.0f, "at rest");
        expectVec(dynamicsWorld->getGravity(), btVector3(0.0f, -9.81f, 0.0f), 0.0f, "world gravity");
        expectVec(body->getGravity(), btVector3(0.0f, -9.81f, 0.0f), 0.0f, "the new body falls");
        EXPECT_EQ(dynamicsWorld->getNumCollisionObjects(), bodies) << "the old body left the world";
        const glm::vec3 seen = playerObject->getPosition();
        playerObject->update(0.0f);
        EXPECT_EQ(seen, playerObject->getPosition()) << "the pass reads the start";
        EXPECT_EQ(runNews.fellShownFor > 0.0f, c.way == Way::Fall);
        EXPECT_EQ(gameWon, c.won) << "nothing restarts the game";
    }
}

// Each line of the game tried just on either side and on the line itself,
// one frame through the real update: a line moved by a fraction of a unit
// changes the outcome of some row.
struct LineCase {
    const char* name;
    glm::vec3 position;  // where the previous pass left the player
    bool wonBefore;      // a win already lifted the player
    const char* printed;
    bool restarts;
    bool wonAfter;
    bool liftingAfter;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase lineCases[] = {
    {"JustBelowTheLevel", {5.0f, -100.01f, 120.0f}, false, "GameOver\n", true, false, false},
    {"OnTheLossLine", {5.0f, -100.0f, 120.0f}, false, "", false, false, false},
    {"JustAboveTheLossLine", {5.0f, -99.99f, 120.0f}, false, "", false, false, false},
    {"JustBeforeTheGoalLine", {0.0f, 10.0f, 449.99f}, false, "", false, false, false},
    {"OnTheGoalLine", {0.0f, 10.0f, 450.0f}, false, "", false, false, false},
    {"JustBeyondTheGoalLine", {0.0f, 10.0f, 450.01f}, false, "YOU WON !\n", false, true, true},
    {"LiftedJustBelowTheRestartHeight", {0.0f, 199.99f, 300.0f}, true, "", false, true, true},
    {"LiftedToTheRestartHeight", {0.0f, 200.0f, 300.0f}, true, "", false, true, true},
    {"LiftedJustAboveTheRestartHeight", {0.0f, 200.01f, 300.0f}, true, "", true, true, false},
    // The restart height counts only after a win.
    {"HighUpWithoutAWin", {0.0f, 200.01f, 300.0f}, false, "", false, false, false},
};

class RuleLines : public RulesTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RuleLines, DecideOnTheirSideOnly) {
    const LineCase& c = GetParam();
    gameWon = c.wonBefore;
    if (c.wonBefore) dynamicsWorld->setGravity(btVector3(0.0f, 9.81f, -3.0f));
    placePlayer(c.position.x, c.position.y, c.position.z);

    // A frame time of zero keeps the body where the rules left it.
    EXPECT_EQ(update(0.0f), c.printed);
    const btVector3 placed(c.position.x, c.position.y, c.position.z);
    expectVec(bodyOrigin(playerObject->getRigidBody()), c.restarts ? btVector3(0.0f, 15.0f, 0.0f) : placed, 1e-6f,
              c.restarts ? "back at the start" : "left where it was");
    EXPECT_EQ(gameWon, c.wonAfter);
    const btVector3 gravity = c.liftingAfter ? btVector3(0.0f, 9.81f, -3.0f) : btVector3(0.0f, -9.81f, 0.0f);
    expectVec(dynamicsWorld->getGravity(), gravity, 0.0f, "world gravity");
    expectVec(playerObject->getRigidBody()->getGravity(), gravity, 0.0f, "the player's gravity");
}

INSTANTIATE_TEST_SUITE_P(EachSide, RuleLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RulesTest, ThePlayerLightSitsAboveThePreviousPassPosition) {
    placePlayer(3.0f, 20.0f, 40.0f);
    cameraPosition = glm::vec3(1.0f, 2.0f, 3.0f);
    update(0.25f);
    EXPECT_EQ(lights[2]->data.position, glm::vec4(3.0f, 21.0f, 40.0f, 1.0f));
    EXPECT_EQ(trackingPos, glm::vec3(1.0f, 2.0f, 3.0f));

    // The body fell during that pass; the next pass's light follows it.
    const glm::vec3 fallen = playerObject->getPosition();
    EXPECT_LT(fallen.y, 20.0f);
    update(0.0f);
    EXPECT_EQ(lights[2]->data.position, glm::vec4(fallen.x, fallen.y + 1.0f, fallen.z, 1.0f));
}

TEST_F(RulesTest, EveryListedObjectShowsItsBodyAfterTheStep) {
    // Spinning bodies in the air, so that a matrix read across instead of
    // down shows.
    gamefix::placeBody(cubeObject->getRigidBody(), btVector3(10.0f, 30.0f, 50.0f));
    gamefix::placeBody(sphereObject->getRigidBody(), btVector3(-10.0f, 30.0f, 50.0f));
    cubeObject->getRigidBody()->setAngularVelocity(btVector3(0.0f, 3.0f, 1.0f));
    sphereObject->getRigidBody()->setAngularVelocity(btVector3(2.0f, 0.0f, 0.0f));
    playerObject->getRigidBody()->setAngularVelocity(btVector3(0.0f, 0.0f, 4.0f));
    update(0.1f);
    // Points of each body's own frame land where the body's pose puts them.
    const btVector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, -3, 5}};
    for (gx::scene::CollidingObject* object :
         {sphereObject, levelObject, cubeObject, static_cast<gx::scene::CollidingObject*>(playerObject)}) {
        btTransform pose;
        object->getRigidBody()->getMotionState()->getWorldTransform(pose);
        if (object != levelObject) {
            EXPECT_LT(std::abs(pose.getRotation().getW()), 0.999f) << "the body turned";
        }
        for (const btVector3& local : points) {
            const btVector3 expected = pose * local;
            const glm::vec4 drawn = object->modelMatrix * glm::vec4(local.x(), local.y(), local.z(), 1.0f);
            expectVec(btVector3(drawn.x, drawn.y, drawn.z), expected, 1e-4f, "a point of the body");
            EXPECT_EQ(drawn.w, 1.0f);
        }
    }
}

TEST_F(RulesTest, AZeroFrameTimeMovesNothing) {
    gameWon = true;  // the win particles too
    placePlayer(2.0f, 30.0f, 100.0f);
    update(0.05f);  // something to move and age

    btAlignedObjectArray<btTransform> poses;
    const btCollisionObjectArray& objects = dynamicsWorld->getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) poses.push_back(objects[i]->getWorldTransform());
    const glm::mat4 outer = outerObject->modelMatrix;
    const glm::mat4 inner = innerObject->modelMatrix;
    // Each simulation re-sorts the pool, so compare the lives as sets.
    auto lives = [](const gx::scene::player* p) {
        std::vector<float> v;
        for (const gx::scene::Particle& particle : p->particles) v.push_back(particle.life);
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<float> playerLives = lives(playerObject);
    const std::vector<float> winLives = lives(winTextObject);

    update(0.0f);
    update(0.0f);
    for (int i = 0; i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->getWorldTransform().getOrigin(), poses[i].getOrigin()) << i;
        EXPECT_EQ(objects[i]->getWorldTransform().getRotation(), poses[i].getRotation()) << i;
    }
    EXPECT_EQ(outerObject->modelMatrix, outer);
    EXPECT_EQ(innerObject->modelMatrix, inner);
    EXPECT_EQ(lives(playerObject), playerLives);
    // With dt 0 nothing is emitted either.
    EXPECT_EQ(lives(winTextObject), winLives);
}

}  // namespace
