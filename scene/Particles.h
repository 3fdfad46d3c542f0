#pragma once
// The player's particles as plain data: the particle record, one simulation
// step without GL, and the instance data of the last step. The player
// (scene/Player.h) owns the pool and its GL buffers.
#include <cmath>

#include <glm/glm.hpp>

namespace gx::scene {

constexpr int MaxParticles = 1000;

struct Particle {
    glm::vec3 pos{0.0f, 0.0f, 0.0f};
    glm::vec3 speed{0.0f, 0.0f, 0.0f};  // units per second
    unsigned char r = 0, g = 0, b = 0, a = 0;
    float size = 0.0f;
    float life = -1.0f;            // seconds left; alive while > 0, free otherwise
    float cameraDistance = -1.0f;  // squared; -1 for a dead particle
};

// One simulation step of one particle, no GL: it ages by dt; while it lives
// it falls by half of `gravity` and moves, and its squared distance to the
// camera is updated. A particle whose life runs out, or whose distance is not
// finite (a position or camera gone NaN or infinite), ends: life and
// distance -1. Returns whether it is alive (to be drawn) after the step. A
// free particle stays as it is.
inline bool stepParticle(Particle& p, const glm::vec3& gravity, float dt, const glm::vec3& cameraPosition) {
    if (p.life <= 0.0f) return false;
    p.life -= dt;
    if (p.life > 0.0f) {
        p.speed += gravity * dt * 0.5f;
        p.pos += p.speed * dt;
        const glm::vec3 toCamera = p.pos - cameraPosition;
        p.cameraDistance = glm::dot(toCamera, toCamera);
    }
    if (p.life <= 0.0f || !std::isfinite(p.cameraDistance)) {
        p.life = -1.0f;
        p.cameraDistance = -1.0f;
        return false;
    }
    return true;
}

// Instance data of the last simulation step, shared by every player: each
// step fills them from the start and uploads them at once.
extern float particlePositionSizeData[MaxParticles * 4];
extern unsigned char particleColorData[MaxParticles * 4];

}  // namespace gx::scene
