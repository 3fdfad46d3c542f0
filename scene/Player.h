#pragma once
// The steered body: follow-camera offsets, force pushes, respawn, and a pool
// of cloud particles simulated on the CPU and drawn with one instanced call.
#include <cmath>

#include <glm/glm.hpp>

#include "scene/CollidingObject.h"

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

class player : public CollidingObject {
public:
    player(glm::mat4& matrix, Shader* shader, float scale, const std::string& modelPath, int mode,
           const std::string& type);

    void draw(Frustum frustum, Shader* pass) override;
    void update(float dt) override;
    void createRigidBody(const btVector3& startPosition, float mass, btDiscreteDynamicsWorld* world) override;

    virtual void createParticleBuffers();
    virtual void uploadParticleBuffers();
    virtual void bindParticleAttributes();
    virtual int findFreeParticle();
    virtual void sortParticles();
    virtual void emitParticles(float dt);
    // The caller has the shader's program in use.
    virtual void drawParticles(Shader* shader);
    virtual glm::vec3 getPosition();
    virtual void applyCentralForce(const btVector3& force);
    virtual void applyTorque(float unused, const btVector3& torque);
    virtual glm::vec3 getCameraPosition();
    virtual glm::vec3 getForward();
    virtual glm::vec3 getUp();
    virtual void simulateParticles(float dt, glm::vec3 cameraPosition);
    // Takes the body out of the world, frees it and creates a new one at the
    // start; getPosition keeps the old value until the next update.
    virtual void respawn(btDiscreteDynamicsWorld* world);
    virtual glm::vec3 getLookOffset();

    GLuint particleVao = 0;
    GLuint cloudTexture = 0;
    GLuint colorBuffer = 0;
    GLuint positionSizeBuffer = 0;
    GLuint quadBuffer = 0;
    glm::vec3 worldPosition{0.0f, 0.0f, 0.0f};
    int lastUsedParticle = 0;
    int particleCount = 0;
    glm::vec3 cameraOffset{0.0f, 4.0f, -10.0f};
    glm::vec3 lookOffset{0.0f, 3.0f, 0.0f};
    Particle particles[MaxParticles];
    int cornerIndex = 0;
    glm::vec4 forwardVector{0.0f, 0.0f, 1.0f, 1.0f};
    glm::vec4 originPoint{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 upVector{0.0f, 1.0f, 0.0f, 1.0f};
    // Part of a particle that the last emission owed (0 to 1).
    double emissionCarry = 0.0;
    // Size of the cloud: the largest scale of the model matrix at the last
    // emission (spawn spread, speed, size and fall of the particles).
    float particleScale = 1.0f;
    // Colour and opacity every particle of this cloud is drawn with
    // ("dbg_color"): a faint grey puff unless the level says otherwise.
    glm::vec4 particleTint{0.7f, 0.7f, 0.7f, 0.4f};
};

}  // namespace gx::scene
