// The player: follow-camera getters, forces, respawn, and the particle pool
// (emission with its carried fraction, corner cycle, simulation, freeing,
// sort, upload and the instanced draw).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include <glm/gtc/matrix_transform.hpp>

#include "GlContext.h"
#include "SceneFixtures.h"
#include "SceneWorld.h"
#include "scene/Player.h"

using gx::scene::MaxParticles;
using gx::scene::player;

#include "AllocationCounter.h"

namespace {

// Drives the player and its particle pool in a real GL context and, where a test needs a body, in
// a Bullet world. Set-up writes small models and pictures to disk, make() builds players from
// them, and the tests then call emission, simulation and drawing by hand, reading the pool, the GL
// buffers or the pixels afterwards. Emission fills free slots of the pool, and simulation ages and
// sorts them and fills the instance arrays that the draw uses. Those arrays belong to the
// namespace and not to a player, so they hold what the latest simulation step wrote.
class PlayerTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        scenetest::SceneTest::SetUp();
        // The files must exist before make() runs, since building a player reads its own model and
        // the cloud model whose texture the particles use.
        scenetest::writeFile("cube.obj", scenetest::cubeObj("cube.mtl", "c"));
        scenetest::writeFile("cube.mtl", "newmtl c\nKd 1 1 1\n");
        scenetest::writeFile("resources/cloud.obj", scenetest::cubeObj("cloud.mtl", "cloud"));
        scenetest::writeFile("resources/cloud.mtl", "newmtl cloud\nmap_Kd .\\resources\\cloud.png\n");
        scenetest::writeSolidPng("resources/cloud.png", 255, 255, 255);
        physics = std::make_unique<scenetest::World>();
        // The draw test reckons its pixel colour without blending, so a state left over from
        // elsewhere must not reach it.
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        // The world goes first, then the players, and the base fixture last, so players are
        // destroyed while what the base set up still stands.
        physics.reset();
        players.clear();
        scenetest::SceneTest::TearDown();
    }

    // The fixture owns the player; the returned pointer stays good until TearDown, even if more
    // players are made, because the vector moves only the owning pointers. No body is created
    // here: tests that need one call createRigidBody themselves.
    player* make(glm::mat4 matrix = glm::mat4(1.0f)) {
        players.push_back(build<player>("cube.obj", matrix, 1.0f, 1, "dynamic"));
        return players.back().get();
    }

    // Counts from the pool itself and not from particleCount, so it can be asked right after an
    // emission with no simulation step in between.
    static int alive(const player& p) {
        int count = 0;
        for (const gx::scene::Particle& particle : p.particles) count += particle.life > 0.0f ? 1 : 0;
        return count;
    }

    std::unique_ptr<scenetest::World> physics;
    std::vector<std::unique_ptr<player>> players;
};

TEST_F(PlayerTest, StartsWithItsOffsetsADeadPoolAndTheCloudTexture) {
    player* p = make(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 5)));
    // The matrix's translation (3, 4, 5) does not show here: the position is a cached value that
    // update() fills, and update() has not run. The camera position is therefore the bare offset.
    EXPECT_EQ(p->getPosition(), glm::vec3(0, 0, 0));
    EXPECT_EQ(p->getCameraPosition(), glm::vec3(0, 4, -10));
    EXPECT_EQ(p->getLookOffset(), glm::vec3(0, 3, 0));
    EXPECT_EQ(p->getUp(), glm::vec3(0, 1, 0));
    EXPECT_NEAR(p->getForward().z, 0.70710677f, 1e-6f);
    EXPECT_EQ(p->getForward().x, 0.0f);
    for (const gx::scene::Particle& particle : p->particles) {
        ASSERT_EQ(particle.life, -1.0f);
        ASSERT_EQ(particle.cameraDistance, -1.0f);
    }
    EXPECT_EQ(p->particleCount, 0);

    // The cloud texture outlives the temporary object it came from.
    ASSERT_NE(p->cloudTexture, 0u);
    EXPECT_EQ(glIsTexture(p->cloudTexture), GL_TRUE);
    EXPECT_NE(p->cloudTexture, p->getTextureId());
    GLint size = 0;
    glBindBuffer(GL_ARRAY_BUFFER, p->positionSizeBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // Four floats (x, y, z, size) per instance make 16 bytes, so 16000 bytes hold 1000 instances;
    // the colours take four bytes each, hence 4000.
    EXPECT_EQ(size, 16000);
    glBindBuffer(GL_ARRAY_BUFFER, p->colorBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 4000);
    glBindBuffer(GL_ARRAY_BUFFER, p->quadBuffer);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // Twelve floats, enough for four corners of three coordinates.
    EXPECT_EQ(size, 48);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

TEST_F(PlayerTest, EmissionCountFollowsTheFrameTime) {
    struct Case {
        float dt;
        int emitted;
    };
    // 250 per second, at most 16 per call; the float 0.02f lies just below
    // 0.02, so a first call emits 4 and owes almost one more.
    const Case cases[] = {{0.025f, 6}, {1.0f / 60.0f, 4}, {0.1f, 16}, {0.003f, 0}, {0.02f, 4}, {1.0f, 16}};
    player* p = make();
    for (const Case& c : cases) {
        for (gx::scene::Particle& particle : p->particles) particle.life = -1.0f;
        // The fraction owed by the case before would otherwise add to this one and could push its
        // count up by one.
        p->emissionCarry = 0.0;
        // At 250 per second 0.025 s gives 6.25, so 6 come out; 0.003 s gives 0.75, so none; 0.1 s
        // gives 25, which the cap cuts to 16.
        p->emitParticles(c.dt);
        EXPECT_EQ(alive(*p), c.emitted) << "dt " << c.dt;
    }
}

TEST_F(PlayerTest, EmissionCarriesItsFractionSoEveryFrameRateMakesTheSameTrail) {
    struct Case {
        float dt;
        int calls;  // one second of frames
    };
    // The largest frame here asks for about 10 particles, below the cap of 16, and a second's
    // worth of 250 fits the pool, so nothing is lost or overwritten. At 0.003 s a call is worth
    // 0.75 of a particle: without the carry that rate would emit none at all.
    const Case cases[] = {{0.002f, 500}, {0.003f, 333}, {1.0f / 30.0f, 30}, {0.04f, 25}, {1.0f / 60.0f, 60}};
    player* p = make();
    for (const Case& c : cases) {
        for (gx::scene::Particle& particle : p->particles) particle.life = -1.0f;
        p->emissionCarry = 0.0;
        for (int i = 0; i < c.calls; ++i) p->emitParticles(c.dt);
        // The allowance of one is for the fraction still owed after the last call.
        EXPECT_NEAR(alive(*p), 250.0 * c.dt * c.calls, 1.0) << "dt " << c.dt;
    }
    // A frame time that is not a number emits nothing and leaves no trace.
    for (gx::scene::Particle& particle : p->particles) particle.life = -1.0f;
    // emissionCarry is not reset before this call: a NaN that got into it would stay there and
    // spoil the 25 normal calls below, which should bring about 10 particles each.
    p->emitParticles(std::numeric_limits<float>::quiet_NaN());
    for (int i = 0; i < 25; ++i) p->emitParticles(0.04f);
    EXPECT_NEAR(alive(*p), 250, 1);  // 0.04f lies just below 0.04
}

TEST_F(PlayerTest, SpawnPointsCycleThroughTheDoubledCornersAboveTheFloor) {
    player* p = make();
    // The fixture cube spans -1..1: its box centre is the model origin.
    p->modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 30));
    // The middle lies 0.4 behind the model's z of 30; x and y are taken as they are.
    const glm::vec3 midPos(10, 20, 29.6f);
    std::srand(7);
    p->emitParticles(0.025f);  // six: corners 0..5
    p->emitParticles(0.025f);  // six more: corners 6, 7, 0, 1, 2, 3
    // The calls are worth 6.25 each: the first emits 6 and owes 0.25, the second has 6.5 and emits
    // 6 again. Twelve spawns over eight corners leave the next one at 12 - 8 = 4.
    EXPECT_EQ(p->cornerIndex, 4);
    for (int k = 0; k < 12; ++k) {
        glm::vec3 expected = p->boundingCorners[k % 8] * 2.0f;
        expected.y = std::max(expected.y, 0.0f);  // the lower corners start level with the middle
        EXPECT_EQ(p->particles[k].pos, expected + midPos) << "particle " << k;
        EXPECT_GT(p->particles[k].pos.y, 20.0f - 1.0f) << "above the floor the cube rests on";
        EXPECT_EQ(p->particles[k].life, 2.0f);
    }

    // z takes the first rand() call, x the second, then the size.
    std::srand(7);
    // Replays the first particle's draws from the same seed. The declarators of one declaration
    // are evaluated from left to right, so their order must stay z, x, size.
    const int z = std::rand() % 2000, x = std::rand() % 2000, size = std::rand() % 100;
    EXPECT_FLOAT_EQ(p->particles[0].speed.z, (z - 1000) / 1000.0f * 3.2f);
    EXPECT_FLOAT_EQ(p->particles[0].speed.x, (x - 1000) / 1000.0f * 3.2f);
    EXPECT_FLOAT_EQ(p->particles[0].speed.y, 1.04f);
    EXPECT_FLOAT_EQ(p->particles[0].size, size / 400.0f + 0.1f);
    for (const gx::scene::Particle& particle : p->particles) {
        if (particle.life <= 0.0f) continue;
        EXPECT_GE(particle.size, 0.1f);
        // The size remainder is at most 99, and 99 / 400 + 0.1 = 0.3475. In the same way the speed
        // remainder ends at 1999, so a speed can reach -3.2 but stays just below +3.2.
        EXPECT_LE(particle.size, 0.3475f + 1e-6f);
        EXPECT_GE(particle.speed.x, -3.2f);
        EXPECT_LT(particle.speed.x, 3.2f);
        EXPECT_EQ(particle.a, 255);  // opaque white; the draw tints them
    }
}

// The win text: no body, placed by its model matrix alone, at scale 10.
TEST_F(PlayerTest, AScaledObjectWithoutABodyEmitsAboutItsBoxAtItsSize) {
    player* p = make(glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, 70, 560)), glm::vec3(10.0f)));
    EXPECT_EQ(p->getPosition(), glm::vec3(0, 0, 0)) << "never updated";
    std::srand(3);
    // Worth eight particles, one for each corner of the box.
    p->emitParticles(8.0f / 250.0f);
    EXPECT_FLOAT_EQ(p->particleScale, 10.0f);
    for (int k = 0; k < 8; ++k) {
        const gx::scene::Particle& particle = p->particles[k];
        // Corners doubled to 2 and shifted 0.4 in z lie at most sqrt(2² + 2.4²), about 3.12, from
        // the centre. The bound of 3.5 thus shows that the spread is not multiplied by the scale
        // of 10, while size (0.1 to 1.0) and rising speed (1.04 to 10.4) are.
        EXPECT_LE(glm::distance(glm::vec2(particle.pos.x, particle.pos.z), glm::vec2(0, 560)), 3.5f) << k;
        EXPECT_GE(particle.pos.y, 70.0f) << k;
        EXPECT_LE(particle.pos.y, 72.0f) << k;
        EXPECT_GE(particle.size, 1.0f) << k;
        EXPECT_FLOAT_EQ(particle.speed.y, 10.4f) << k;
    }
}

TEST_F(PlayerTest, FindFreeParticleSearchesOnFromTheLastOneAndFallsBackToZero) {
    player* p = make();
    for (gx::scene::Particle& particle : p->particles) particle.life = 1.0f;
    p->particles[3].life = -1.0f;
    p->particles[700].life = -1.0f;

    // Starting at 500, the search meets slot 700 before it would wrap round to 3, though both are
    // free.
    p->lastUsedParticle = 500;
    EXPECT_EQ(p->findFreeParticle(), 700);
    EXPECT_EQ(p->lastUsedParticle, 700);
    p->particles[700].life = 1.0f;
    EXPECT_EQ(p->findFreeParticle(), 3) << "wraps around to the start";
    EXPECT_EQ(p->lastUsedParticle, 3);

    p->particles[3].life = 1.0f;
    p->lastUsedParticle = 42;
    EXPECT_EQ(p->findFreeParticle(), 0) << "a full pool overwrites the first particle";
    // The fallback leaves the search position alone, so the next search goes on from where the
    // last real find was.
    EXPECT_EQ(p->lastUsedParticle, 42);
    // A life of 0.5 still counts as taken, so the pool stays full; the emission then has to reuse
    // slot 0, seen by its life going back up to 2.
    p->particles[0].life = 0.5f;
    p->emitParticles(1.0f / 60.0f);
    EXPECT_EQ(p->particles[0].life, 2.0f);
}

TEST_F(PlayerTest, SimulationMovesCountsSortsAndUploads) {
    player* p = make();
    gx::scene::Particle* pool = p->particles;
    const float dt = 0.1f;
    // Particle 0 moves under half gravity and ends 3 units from the camera.
    pool[0].life = 2.0f;
    pool[0].pos = glm::vec3(1, 2, 3);
    pool[0].speed = glm::vec3(1, 0, 0);
    pool[0].size = 0.25f;
    pool[0].r = 1, pool[0].g = 2, pool[0].b = 3, pool[0].a = 4;
    // Follows the order of the step: the speed changes first, by -6.81 * 0.1 * 0.5 = -0.3405, and
    // the position then moves with the new speed, from y = 2 to 1.96595.
    const glm::vec3 speed = glm::vec3(1, 0, 0) + glm::vec3(0, -6.81f, 0) * dt * 0.5f;
    const glm::vec3 moved = glm::vec3(1, 2, 3) + speed * dt;
    const glm::vec3 camera = moved + glm::vec3(0, 0, 3);
    // Particle 5 is farther away; particle 9 runs out in this step.
    pool[5].life = 1.0f;
    pool[5].pos = camera + glm::vec3(0, 10, 0);
    const float fifthFalls = -6.81f * dt * 0.5f * dt;
    pool[9].life = 0.05f;

    p->simulateParticles(dt, camera);
    EXPECT_EQ(p->particleCount, 2) << "the particle that just expired is not drawn";

    // Farthest first, dead ones last.
    EXPECT_NEAR(pool[0].cameraDistance, (10.0f + fifthFalls) * (10.0f + fifthFalls), 1e-3f);
    EXPECT_NEAR(pool[1].cameraDistance, 9.0f, 1e-3f);
    EXPECT_EQ(pool[1].size, 0.25f);
    EXPECT_NEAR(pool[1].pos.y, moved.y, 1e-6f);
    // The -1 of a dead particle is below any squared distance, which is what puts the dead behind
    // the living in a farthest-first sort.
    for (int i = 2; i < MaxParticles; ++i) ASSERT_EQ(pool[i].cameraDistance, -1.0f) << i;

    // The instance data keep the order of the pool before sorting.
    const float* data = gx::scene::particlePositionSizeData;
    // So index 0 here is the near particle, although the sort has moved it to pool[1]; pool and
    // instance indices must not be mixed after a step.
    EXPECT_NEAR(data[0], moved.x, 1e-6f);
    EXPECT_NEAR(data[1], moved.y, 1e-6f);
    EXPECT_EQ(data[3], 0.25f);
    EXPECT_EQ(gx::scene::particleColorData[3], 4);

    float uploaded[8] = {};
    // Reads the buffers back from GL, as the arrays in memory alone would not show that the upload
    // took place.
    glBindBuffer(GL_ARRAY_BUFFER, p->positionSizeBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(uploaded), uploaded);
    EXPECT_EQ(uploaded[0], data[0]);
    EXPECT_EQ(uploaded[4], data[4]);
    unsigned char colours[4] = {};
    glBindBuffer(GL_ARRAY_BUFFER, p->colorBuffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 4, colours);
    EXPECT_EQ(colours[0], 1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    p->simulateParticles(dt, camera);
    EXPECT_EQ(p->particleCount, 2);

    // The vertex array reads the three streams.
    glBindVertexArray(p->particleVao);
    GLint buffer = 0, normalized = 0;
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    EXPECT_EQ(static_cast<GLuint>(buffer), p->positionSizeBuffer);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    // Normalized means that colour bytes 0..255 reach the shader as 0..1.
    EXPECT_EQ(normalized, GL_TRUE);
    glBindVertexArray(0);
}

TEST_F(PlayerTest, ParticlesLiveTwoSecondsOfSteps) {
    player* p = make();
    // Worth 4.17 particles, so four are emitted, and a count of 4 below means that all of them are
    // still drawn.
    p->emitParticles(1.0f / 60.0f);
    int stepsCounted = 0;
    for (int step = 0; step < 30; ++step) {
        p->simulateParticles(0.1f, glm::vec3(0, 0, -50));
        if (p->particleCount == 4) ++stepsCounted;
    }
    // 2.0 s in steps of 0.1 s: drawn after each of the first nineteen steps;
    // the twentieth ends their life (or leaves a float's rounding of it).
    EXPECT_GE(stepsCounted, 19);
    EXPECT_LE(stepsCounted, 20);
    EXPECT_EQ(p->particleCount, 0);
    EXPECT_EQ(alive(*p), 0);
}

TEST_F(PlayerTest, OneStepDrawsOnlyLivingFiniteParticlesAndFreesTheRest) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float life;
        glm::vec3 pos, speed;
        bool drawn;
    };
    const Case cases[] = {
        {"alive", 1.0f, {0, 0, 0}, {1, 0, 0}, true},           {"life lands on 0", 0.5f, {0, 0, 0}, {0, 0, 0}, false},
        {"life runs out", 0.2f, {0, 0, 0}, {0, 0, 0}, false},  {"already at 0", 0.0f, {0, 0, 0}, {0, 0, 0}, false},
        {"NaN position", 1.0f, {nan, 0, 0}, {0, 0, 0}, false}, {"infinite speed", 1.0f, {0, 0, 0}, {0, inf, 0}, false},
    };
    player* p = make();
    for (const Case& c : cases) {
        // Every other particle alive and far off, so the case's particle is
        // the only one that can be free.
        for (gx::scene::Particle& particle : p->particles) {
            // Set again for each case, because the step before has aged, moved and sorted the
            // whole pool.
            particle.life = 2.0f;
            particle.pos = glm::vec3(0, 0, 100);
            particle.speed = glm::vec3(0);
        }
        gx::scene::Particle& subject = p->particles[MaxParticles / 2];
        subject.life = c.life;
        subject.pos = c.pos;
        subject.speed = c.speed;
        p->simulateParticles(0.5f, glm::vec3(0, 0, -5));
        EXPECT_EQ(p->particleCount, MaxParticles - 1 + (c.drawn ? 1 : 0)) << c.what;
        for (int i = 0; i < p->particleCount; ++i) {
            const float* instance = gx::scene::particlePositionSizeData + 4 * i;
            ASSERT_TRUE(std::isfinite(instance[0]) && std::isfinite(instance[1]) && std::isfinite(instance[2]))
                << c.what << " instance " << i;
        }
        // The sort has moved a freed particle behind the living ones, so it has to be searched
        // for. If none is free the search falls back to slot 0, whose life is above 0, and the
        // comparison holds for the drawn case too.
        p->lastUsedParticle = 0;
        const int k = p->findFreeParticle();
        EXPECT_EQ(p->particles[k].life <= 0.0f, !c.drawn) << c.what << ": free for the next emission";
    }
}

TEST_F(PlayerTest, LivesThatLandOnZeroNeverDrainThePool) {
    player* p = make();
    // 0.25 s steps take a life of 2 s to exactly 0 in eight steps; 16
    // particles per step, each drawn after seven steps.
    for (int step = 0; step < 200; ++step) {
        // Worth 62.5 particles, cut to 16 by the cap. If slots whose life is exactly 0 were not
        // handed out again, 16 would be lost each step and a pool of 1000 would be used up after
        // about 62 of the 200 steps.
        p->emitParticles(0.25f);
        p->simulateParticles(0.25f, glm::vec3(0, 0, -50));
    }
    EXPECT_EQ(p->particleCount, 7 * 16);
}

// The draw is left out: llvmpipe compiles its shader variants with LLVM,
// which allocates through operator new inside the driver.
TEST_F(PlayerTest, ParticleFrameAllocatesNothing) {
#ifndef QUILLMERE_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted in sanitizer builds";
#endif
    player* p = make();
    // One uncounted frame first, so that allocations made only on first use do not fall into the
    // counted ones.
    p->emitParticles(0.05f);
    p->simulateParticles(0.016f, glm::vec3(0, 0, -10));
    allocations = 0;
    countAllocations = true;
    for (int frame = 0; frame < 5; ++frame) {
        p->emitParticles(0.05f);
        p->simulateParticles(0.016f, glm::vec3(0, 0, -10));
    }
    // Counting stops before the check, since the test framework may allocate for itself.
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);
}

TEST_F(PlayerTest, ParticlesDrawAsTintedQuadsInOneInstancedCall) {
    player* p = make();
    testgl::OffscreenTarget target(16, 16);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    shader->use();
    // Four units across 16 pixels: the particle at the origin covers the centre pixel, while the
    // corner pixel lies almost 2 units out on each axis and keeps the clear colour.
    shader->setVP(glm::ortho(-2.0f, 2.0f, -2.0f, 2.0f, -10.0f, 10.0f));
    p->particles[0].life = 1.0f;
    p->particles[0].pos = glm::vec3(0, 0, 0);
    p->particles[0].size = 1.0f;
    p->particles[0].r = p->particles[0].g = p->particles[0].b = p->particles[0].a = 255;
    // Needed before the draw, as this step fills and uploads the instance data and sets the count.
    // At 0.001 s the particle hardly moves from the centre.
    p->simulateParticles(0.001f, glm::vec3(0, 0, 5));
    // Switched on beforehand so that the check after the draw can tell whether the call leaves the
    // caller's culling state as it was.
    glEnable(GL_CULL_FACE);
    p->drawParticles(shader.get());

    const std::string pixels = target.readPixels();
    const auto* centre = reinterpret_cast<const unsigned char*>(pixels.data()) + 4 * (8 * 16 + 8);
    const auto* corner = reinterpret_cast<const unsigned char*>(pixels.data());
    // White texture × dbg_color (0.7) × white particle, no blending.
    EXPECT_NEAR(centre[0], 178, 2);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_TRUE);
    GLint mode = 0;
    glGetUniformiv(shader->program, shader->modeLoc, &mode);
    EXPECT_EQ(mode, 5);
    GLint divisor = -1;
    glBindVertexArray(p->particleVao);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    glBindVertexArray(0);
    // A divisor of 1 advances the attribute once per instance, so all corners of a quad share one
    // position and size.
    EXPECT_EQ(divisor, 1);
    glDisable(GL_CULL_FACE);
}

TEST_F(PlayerTest, UpdateCachesThePositionAndRespawnKeepsItUntilTheNextUpdate) {
    player* p = make();
    p->createRigidBody(btVector3(4, 5, 6), 1.5f, &physics->world);
    p->update(0.016f);
    EXPECT_EQ(p->getPosition(), glm::vec3(4, 5, 6));
    // The cached position plus the offset (0, 4, -10).
    EXPECT_EQ(p->getCameraPosition(), glm::vec3(4, 9, -4));

    p->respawn(&physics->world);
    EXPECT_EQ(p->getPosition(), glm::vec3(4, 5, 6));
    p->update(0.016f);
    EXPECT_EQ(p->getPosition(), glm::vec3(0, 15, 0));
    EXPECT_FLOAT_EQ(p->getRigidBody()->getInvMass(), 1.0f / 1.5f);
    // Bullet puts a resting body to sleep unless this state is set, and a force applied to a
    // sleeping body does not move it; the new body needs it as much as the first.
    EXPECT_EQ(p->getRigidBody()->getActivationState(), DISABLE_DEACTIVATION);
}

TEST_F(PlayerTest, RepeatedRespawnsLeaveOneBody) {
    player* p = make();
    p->createRigidBody(btVector3(0, 15, 0), 1.5f, &physics->world);
    for (int i = 0; i < 100; ++i) {
        // Stepping between the respawns lets the world work with each body before it is replaced,
        // so the removal is tried on a body in use.
        physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
        p->respawn(&physics->world);
    }
    ASSERT_EQ(physics->world.getNumCollisionObjects(), 1);
    EXPECT_EQ(physics->world.getCollisionObjectArray()[0], p->getRigidBody());
    // One more step after the last respawn makes the world go through whatever it still holds.
    physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
}

TEST_F(PlayerTest, ForcesAndTorqueReachTheBody) {
    player* p = make();
    p->createRigidBody(btVector3(0, 15, 0), 1.5f, &physics->world);
    p->applyCentralForce(btVector3(0, 0, 10));
    p->applyCentralForce(btVector3(1, 0, 0));
    // Forces add up until the next step, so both calls show in the total.
    EXPECT_EQ(p->getRigidBody()->getTotalForce(), btVector3(1, 0, 10));
    p->applyTorque(123.0f, btVector3(0, 2, 0));
    // The first argument, 123, leaves no trace in the total: the torque is the vector as given.
    EXPECT_EQ(p->getRigidBody()->getTotalTorque(), btVector3(0, 2, 0));
    physics->world.stepSimulation(1.0f / 60.0f, 200, 1.0f / 60.0f);
    // Bullet clears the forces at the end of stepSimulation, so a lasting push has to be applied
    // again before each step.
    EXPECT_EQ(p->getRigidBody()->getTotalForce(), btVector3(0, 0, 0));
    EXPECT_GT(p->getRigidBody()->getLinearVelocity().z(), 0.0f);
}

}  // namespace
