#pragma once
// The steered body: follow-camera offsets, force pushes, respawn, and its
// cloud of particles (its particle methods are in scene/PlayerParticles.cpp).
#include <glm/glm.hpp>

#include "core/Rules.h"
#include "scene/CollidingObject.h"
#include "scene/Particles.h"

namespace gx::scene {

// A vector of the rules (the start, the gravities) as Bullet takes it.
inline btVector3 toBullet(const rules::Vector& v) { return btVector3(v.x, v.y, v.z); }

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
