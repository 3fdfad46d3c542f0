// One particle's step, without a window: it falls and moves while it lives,
// its camera distance follows it, and it ends when its life runs out or its
// distance stops being a number.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "scene/Player.h"

namespace {

using gx::scene::Particle;
using gx::scene::stepParticle;

Particle living(float life) {
    Particle p;
    p.pos = {0.0f, 10.0f, 0.0f};
    p.speed = {1.0f, 0.0f, 0.0f};
    p.life = life;
    return p;
}

TEST(ParticleStep, ALivingParticleFallsMovesAndKnowsItsCameraDistance) {
    Particle p = living(2.0f);
    const glm::vec3 gravity(0.0f, -2.0f, 0.0f);
    ASSERT_TRUE(stepParticle(p, gravity, 0.5f, glm::vec3(0.0f, 10.0f, -3.0f)));
    EXPECT_FLOAT_EQ(p.life, 1.5f);
    // Half the gravity for half a second: -0.5 units/s, then half a second of it.
    EXPECT_FLOAT_EQ(p.speed.y, -0.5f);
    EXPECT_FLOAT_EQ(p.pos.x, 0.5f);
    EXPECT_FLOAT_EQ(p.pos.y, 9.75f);
    EXPECT_FLOAT_EQ(p.cameraDistance, 0.25f + 0.0625f + 9.0f);
}

TEST(ParticleStep, ItEndsWhenItsLifeRunsOutOrItsDistanceIsNoNumber) {
    struct Case {
        float life, dt;
        glm::vec3 camera;
        bool alive;
        const char* what;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {0.5f, 0.25f, {0, 0, 0}, true, "life left"},
        {0.5f, 0.5f, {0, 0, 0}, false, "life lands exactly on 0"},
        {0.5f, 0.75f, {0, 0, 0}, false, "life runs out"},
        {2.0f, 0.1f, {nan, 0, 0}, false, "camera gone NaN"},
        {2.0f, 0.1f, {0, inf, 0}, false, "camera gone infinite"},
        {-1.0f, 0.1f, {0, 0, 0}, false, "a free particle stays free"},
    };
    for (const Case& c : cases) {
        Particle p = living(c.life);
        EXPECT_EQ(stepParticle(p, glm::vec3(0.0f, -9.81f, 0.0f), c.dt, c.camera), c.alive) << c.what;
        if (!c.alive) {
            EXPECT_EQ(p.life, -1.0f) << c.what;
            EXPECT_EQ(p.cameraDistance, -1.0f) << c.what;
        }
    }
}

}  // namespace
