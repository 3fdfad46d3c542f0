// The world's step with the real world and the real level: loss and win on
// the stepped pose, the lift after the win and the restart, and the frame's
// side: the light above the player, the drawn bodies between two steps, and
// a frame time of zero.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Simulation.h"
#include "anim/HirarchicAnim.h"
#include "app/Runs.h"
#include "app/Frame.h"
#include "app/World.h"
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

const btVector3 Lifting(0.0f, 9.81f, -3.0f);
const btVector3 Normal(0.0f, -9.81f, 0.0f);

class RulesTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        ASSERT_NE(gamefix::buildGame(), nullptr);
        resetPlayState();
        returnToStart(false);
        placePlayer(0.0f, 15.0f, 0.0f);
    }

    // One step of the world without input, told as a pass tells it;
    // returns what it printed.
    std::string step() {
        testing::internal::CaptureStdout();
        stepWorld(sim::StepInput());
        tellPassJudgements();
        return testing::internal::GetCapturedStdout();
    }
    // A body that the step leaves where it is: no gravity for it.
    static void holdStill() {
        simulation->world()->setGravity(btVector3(0.0f, 0.0f, 0.0f));
        playerObject->getRigidBody()->setGravity(btVector3(0.0f, 0.0f, 0.0f));
    }
};

TEST_F(RulesTest, FallingBelowTheLevelRestartsWithAFreshHeavierBodyAndOneGameOver) {
    const int bodies = simulation->world()->getNumCollisionObjects();
    placePlayer(5.0f, -100.5f, 120.0f);
    playerObject->getRigidBody()->setLinearVelocity(btVector3(0.0f, -30.0f, 2.0f));

    EXPECT_EQ(step(), "GameOver\n");
    btRigidBody* body = playerObject->getRigidBody();
    expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "start position");
    expectVec(body->getLinearVelocity(), btVector3(0.0f, 0.0f, 0.0f), 0.0f, "at rest");
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 1.5f);
    EXPECT_EQ(simulation->world()->getNumCollisionObjects(), bodies) << "the old body left the world";
    EXPECT_GE(simulation->world()->getCollisionObjectArray().findLinearSearch(body), 0);
    // The loose bodies start over with the run.
    expectVec(bodyOrigin(cubeObject->getRigidBody()), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "the cube's start");
    expectVec(bodyOrigin(sphereObject->getRigidBody()), btVector3(0.0f, 15.0f, 20.0f), 1e-6f, "the sphere's start");

    // The next step falls from the start: no second loss.
    EXPECT_EQ(step(), "");
    EXPECT_GT(bodyOrigin(body).y(), 14.0f);
    EXPECT_FALSE(simulation->won());
}

TEST_F(RulesTest, BelowTheLevelBeyondTheGoalLineIsALoss) {
    placePlayer(0.0f, -150.0f, 500.0f);
    EXPECT_EQ(step(), "GameOver\n");
    EXPECT_FALSE(simulation->won());
    expectVec(simulation->world()->getGravity(), Normal, 0.0f, "gravity unchanged");
}

TEST_F(RulesTest, BeyondTheGoalLineEveryPassWinsAndLiftsThePlayer) {
    placePlayer(0.0f, 10.0f, 460.0f);
    std::string out;
    for (int i = 0; i < 3; ++i) {
        out += step();
        showWorld(1.0f / 60.0f, 1.0f, false);
    }
    EXPECT_EQ(countOf(out, "YOU WON !\n"), 3u) << out;
    EXPECT_TRUE(simulation->won());
    expectVec(simulation->world()->getGravity(), btVector3(0.0f, 9.81f, -3.0f), 0.0f, "lifting gravity");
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
    EXPECT_EQ(step(), "");
    showWorld(1.0f / 60.0f, 1.0f, false);
    EXPECT_GT(winTextObject->particleCount, before);
}

TEST_F(RulesTest, TheLiftedPlayerRestartsUnderNormalGravity) {
    simulation->setWon(true);
    placePlayer(0.0f, 201.0f, 300.0f);

    EXPECT_EQ(step(), "");
    btRigidBody* body = playerObject->getRigidBody();
    expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), 1e-6f, "start position");
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f / 1.5f);
    expectVec(simulation->world()->getGravity(), Normal, 0.0f, "world gravity");
    expectVec(body->getGravity(), Normal, 0.0f, "the new body falls");
    EXPECT_TRUE(simulation->won()) << "nothing restarts the game";

    step();
    EXPECT_LT(body->getLinearVelocity().y(), 0.0f);
}

// A fall, the lift after a win and the restart key all end the same way: a
// new body at the start under the normal gravity, the position the rest of
// the pass reads already the start's, and the run told (the fall message
// for a fall alone), whatever gravity the world had before.
TEST_F(RulesTest, EveryWayBackToTheStartEndsTheSame) {
    enum class Way { Fall, Lift, RestartKey };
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
        simulation->setWon(c.won);
        placePlayer(c.from.x, c.from.y, c.from.z);
        const int bodies = simulation->world()->getNumCollisionObjects();

        sim::StepInput restart;
        restart.restart = c.way == Way::RestartKey;
        testing::internal::CaptureStdout();
        // R's step steps the world after the placement: the body has moved
        // one step's worth from the start (falling, and pushed apart from the
        // cube, which starts in the same place).
        const sim::StepEvents events = stepWorld(restart);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(events.placed);
        EXPECT_EQ(printed, c.way == Way::Fall ? "GameOver\n" : "");
        btRigidBody* body = playerObject->getRigidBody();
        const float fallen = c.way == Way::RestartKey ? 0.2f : 1e-6f;
        expectVec(bodyOrigin(body), btVector3(0.0f, 15.0f, 0.0f), fallen, "start position");
        expectVec(body->getLinearVelocity(), btVector3(0.0f, 0.0f, 0.0f), c.way == Way::RestartKey ? 0.2f : 0.0f,
                  "at rest");
        expectVec(simulation->world()->getGravity(), Normal, 0.0f, "world gravity");
        expectVec(body->getGravity(), Normal, 0.0f, "the new body falls");
        EXPECT_EQ(simulation->world()->getNumCollisionObjects(), bodies) << "the old body left the world";
        // The picture shows the start, not a slide from where it was.
        showWorld(0.0f, 0.0f, false);
        EXPECT_NEAR(playerObject->getPosition().y, 15.0f, fallen) << "drawn at the start";
        EXPECT_EQ(runNews.fellShownFor > 0.0f, c.way == Way::Fall);
        EXPECT_EQ(simulation->won(), c.won) << "nothing restarts the game";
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
    simulation->setWon(c.wonBefore);
    placePlayer(c.position.x, c.position.y, c.position.z);
    // A body without gravity stays where it was put: the step judges that
    // pose.
    holdStill();

    EXPECT_EQ(step(), c.printed);
    const btVector3 placed(c.position.x, c.position.y, c.position.z);
    expectVec(bodyOrigin(playerObject->getRigidBody()), c.restarts ? btVector3(0.0f, 15.0f, 0.0f) : placed, 1e-6f,
              c.restarts ? "back at the start" : "left where it was");
    EXPECT_EQ(simulation->won(), c.wonAfter);
    // The step set a gravity only when it won or started over.
    const bool judged = c.restarts || (c.wonAfter && !c.wonBefore);
    const btVector3 gravity = !judged ? btVector3(0.0f, 0.0f, 0.0f) : c.liftingAfter ? Lifting : Normal;
    expectVec(simulation->world()->getGravity(), gravity, 0.0f, "world gravity");
    expectVec(playerObject->getRigidBody()->getGravity(), gravity, 0.0f, "the player's gravity");
}

INSTANTIATE_TEST_SUITE_P(EachSide, RuleLines, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture draws the bodies between their last two steps; the light
// that follows the player and the camera go where the picture shows it,
// and Space's line reads the camera of the last pass.
TEST_F(RulesTest, TheLightAndTheCameraFollowThePlayerAsDrawnBetweenSteps) {
    placePlayer(3.0f, 20.0f, 40.0f);
    step();
    const btVector3 before = bodyOrigin(playerObject->getRigidBody());
    step();
    const btVector3 after = bodyOrigin(playerObject->getRigidBody());
    ASSERT_LT(after.y(), before.y()) << "it falls";
    for (float alpha : {0.0f, 0.25f, 1.0f}) {
        showWorld(0.0f, alpha, false);
        const btVector3 shown = before.lerp(after, alpha);
        expectVec(
            btVector3(playerObject->getPosition().x, playerObject->getPosition().y, playerObject->getPosition().z),
            shown, 1e-5f, "drawn between the steps");
        EXPECT_EQ(lights[2]->data.position, glm::vec4(playerObject->getPosition() + glm::vec3(0.0f, 1.0f, 0.0f), 1.0f));
        EXPECT_EQ(trackingPos, cameraPosition);
        EXPECT_EQ(cameraPosition, clampFollowEye(playerObject->getPosition() + playerObject->cameraOffset));
    }
}

TEST_F(RulesTest, EveryListedObjectShowsItsBodyAfterTheStep) {
    // Spinning bodies in the air, so that a matrix read across instead of
    // down shows.
    gamefix::placeBody(cubeObject->getRigidBody(), btVector3(10.0f, 30.0f, 50.0f));
    gamefix::placeBody(sphereObject->getRigidBody(), btVector3(-10.0f, 30.0f, 50.0f));
    cubeObject->getRigidBody()->setAngularVelocity(btVector3(0.0f, 3.0f, 1.0f));
    sphereObject->getRigidBody()->setAngularVelocity(btVector3(2.0f, 0.0f, 0.0f));
    playerObject->getRigidBody()->setAngularVelocity(btVector3(0.0f, 0.0f, 4.0f));
    for (int i = 0; i < 6; ++i) step();
    showWorld(0.1f, 1.0f, false);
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
    simulation->setWon(true);  // the win particles too
    placePlayer(2.0f, 30.0f, 100.0f);
    for (int i = 0; i < 3; ++i) step();
    showWorld(0.05f, 1.0f, true);  // something to move and age

    btAlignedObjectArray<btTransform> poses;
    const btCollisionObjectArray& objects = simulation->world()->getCollisionObjectArray();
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

    LoopState state;
    state.frameTime = 0.0f;
    worldStep(state);
    worldStep(state);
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
