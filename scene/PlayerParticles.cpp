// The player's cloud: a pool of particles emitted from the box's corners
// while it is pushed, simulated on the CPU and drawn with one instanced call.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/Frustum.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"
#include "scene/Player.h"

namespace gx::scene {

float particlePositionSizeData[MaxParticles * 4];
unsigned char particleColorData[MaxParticles * 4];

namespace {

constexpr int MaxPerEmission = 16;
constexpr double ParticlesPerSecond = 250.0;
constexpr float ParticleLife = 2.0f;
constexpr float Spread = 3.2f;
constexpr float Gravity = -6.81f;

}  // namespace

void player::createParticleBuffers() {
    static const GLfloat quad[] = {
        -0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f,
    };
    glBindVertexArray(particleVao);
    glGenBuffers(1, &quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glGenBuffers(1, &positionSizeBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, positionSizeBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(particlePositionSizeData), nullptr, GL_STREAM_DRAW);
    glGenBuffers(1, &colorBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(particleColorData), nullptr, GL_STREAM_DRAW);
    glBindVertexArray(0);
}

void player::uploadParticleBuffers() {
    // Orphaning lets the driver hand out fresh storage instead of waiting for
    // the previous draw to finish with the old one.
    glBindBuffer(GL_ARRAY_BUFFER, positionSizeBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(particlePositionSizeData), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, particleCount * 4 * sizeof(float), particlePositionSizeData);
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(particleColorData), nullptr, GL_STREAM_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, particleCount * 4, particleColorData);
}

void player::bindParticleAttributes() {
    using namespace shaderif;
    glEnableVertexAttribArray(QuadCornerAttribute);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer);
    glVertexAttribPointer(QuadCornerAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(ParticleCentreSizeAttribute);
    glBindBuffer(GL_ARRAY_BUFFER, positionSizeBuffer);
    glVertexAttribPointer(ParticleCentreSizeAttribute, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(ParticleColourAttribute);
    glBindBuffer(GL_ARRAY_BUFFER, colorBuffer);
    glVertexAttribPointer(ParticleColourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
}

int player::findFreeParticle() {
    // A life that lands exactly on 0 has ended too: free is <= 0, the
    // complement of alive.
    for (int i = lastUsedParticle; i < MaxParticles; ++i) {
        if (particles[i].life <= 0.0f) {
            lastUsedParticle = i;
            return i;
        }
    }
    for (int i = 0; i < lastUsedParticle; ++i) {
        if (particles[i].life <= 0.0f) {
            lastUsedParticle = i;
            return i;
        }
    }
    return 0;  // pool full: the first particle is overwritten
}

void player::sortParticles() {
    // Farthest first, so blended quads are drawn back to front; dead
    // particles (-1) end up behind the living ones.
    std::sort(particles, particles + MaxParticles,
              [](const Particle& a, const Particle& b) { return a.cameraDistance > b.cameraDistance; });
}

void player::emitParticles(float dt) {
    // The fraction of a particle left over is carried to the next call, so
    // the trail is as dense at 500 passes per second as at 30.
    emissionCarry += static_cast<double>(dt) * ParticlesPerSecond;
    // A frame time that was not a number would keep the carry one for good.
    if (!std::isfinite(emissionCarry)) emissionCarry = 0.0;
    const double whole = std::floor(emissionCarry);
    emissionCarry -= whole;
    const int n = static_cast<int>(std::min(whole, static_cast<double>(MaxPerEmission)));

    // The cloud starts about the middle of the object's box wherever its
    // model matrix puts it (the win text has no body to say where it is),
    // and its particles are as large and fast as the object is scaled: the
    // player's cube at 1, the win text at 10.
    particleScale = largestScale(modelMatrix);
    const glm::vec3 boxCentre = (boundingCorners[0] + boundingCorners[7]) * 0.5f;
    const glm::vec3 midPos = glm::vec3(modelMatrix * glm::vec4(boxCentre, 1.0f)) - glm::vec3(0.0f, 0.0f, 0.4f);
    const glm::vec3 maindir = glm::vec3(upVector) * 2.0f;
    for (int i = 0; i < n; ++i) {
        // The box's corners doubled, in model units, without the rotation.
        glm::vec3 offset = (boundingCorners[cornerIndex] - boxCentre) * 2.0f;
        cornerIndex = (cornerIndex + 1) % 8;
        // The lower corners would start under whatever the object rests on
        // and never come out: they start level with its middle instead.
        offset.y = std::max(offset.y, 0.0f);

        Particle& p = particles[findFreeParticle()];
        p.life = ParticleLife;
        p.pos = midPos + offset;
        const float z = static_cast<float>(std::rand() % 2000 - 1000) / 1000.0f;
        const float x = static_cast<float>(std::rand() % 2000 - 1000) / 1000.0f;
        p.speed = (maindir + glm::vec3(x, -0.3f, z) * Spread) * particleScale;
        p.size = (static_cast<float>(std::rand() % 100) / 400.0f + 0.1f) * particleScale;
        // Plain white: the draw tints every particle with "dbg_color".
        p.r = p.g = p.b = p.a = 255;
    }
}

void player::drawParticles(Shader* shader) {
    static const glm::mat4 identity(1.0f);
    glBindVertexArray(particleVao);
    glDisable(GL_CULL_FACE);
    glVertexAttribDivisor(shaderif::QuadCornerAttribute, 0);
    glVertexAttribDivisor(shaderif::ParticleCentreSizeAttribute, 1);
    glVertexAttribDivisor(shaderif::ParticleColourAttribute, 1);
    glActiveTexture(GL_TEXTURE0 + shaderif::DiffuseUnit);
    glBindTexture(GL_TEXTURE_2D, cloudTexture);
    shader->setModel(identity);
    shader->setDbgColor(particleTint);
    shader->setMode(shaderif::ParticlesMode);
    shader->setMeshModel(identity);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, particleCount);
    glBindVertexArray(0);
    glEnable(GL_CULL_FACE);
}

void player::simulateParticles(float dt, glm::vec3 cameraPosition) {
    glBindVertexArray(particleVao);
    particleCount = 0;
    const glm::vec3 gravity(0.0f, Gravity * particleScale, 0.0f);
    for (Particle& p : particles) {
        // A non-finite distance would break the sort's ordering: the step
        // ends such a particle.
        if (!stepParticle(p, gravity, dt, cameraPosition)) continue;
        // Only living particles are drawn: the instances are exactly the
        // ones written in this step.
        float* ps = particlePositionSizeData + 4 * particleCount;
        ps[0] = p.pos.x;
        ps[1] = p.pos.y;
        ps[2] = p.pos.z;
        ps[3] = p.size;
        unsigned char* colour = particleColorData + 4 * particleCount;
        colour[0] = p.r;
        colour[1] = p.g;
        colour[2] = p.b;
        colour[3] = p.a;
        ++particleCount;
    }
    sortParticles();
    uploadParticleBuffers();
    bindParticleAttributes();
    glBindVertexArray(0);
}

}  // namespace gx::scene
