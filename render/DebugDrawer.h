#pragma once
// Collects coloured line segments during a frame and draws them grouped by
// colour in one flush, with the unlit program in its flat-colour mode (the
// full one would run its light code for every line pixel under the mask)
// from one vertex buffer kept for the run. Also the physics world's debug
// drawer. After the first frames nothing is allocated: the colours' batches
// and their points are emptied, not freed, and the buffer grows only when a
// frame has more lines than any before.
#include <vector>

#include <GL/glew.h>
#include <LinearMath/btIDebugDraw.h>
#include <glm/glm.hpp>

class Shader;

class DebugDrawer : public btIDebugDraw {
public:
    // One colour's segments; a batch with colour (-1, -1, -1) is free, and
    // so is every one after it.
    struct LineBatch {
        std::vector<glm::vec3> points;
        btVector3 colour{-1.0f, -1.0f, -1.0f};
        LineBatch* next = nullptr;  // owned
    };

    DebugDrawer();
    ~DebugDrawer() override;

    void setShader(Shader* s) { shader = s; }

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override;
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime,
                          const btVector3& colour) override;
    void reportErrorWarning(const char* warningString) override;
    void draw3dText(const btVector3& location, const char* textString) override;
    void setDebugMode(int mode) override;
    int getDebugMode() const override { return debugMode; }

    virtual void setDepthTest(bool enabled) { depthTest = enabled; }
    virtual void addLine(const glm::vec3& from, const glm::vec3& to, const btVector3& colour);
    virtual void addLine(const glm::vec3& from, const glm::vec3& to, const glm::vec3& colour);

    // Draws the collected lines in the main pass's view (the last
    // view-projection the shader's lit programs were given) and clears
    // them; leaves the unlit program current and the depth test on.
    void flush();
    // Frees every batch for the next frame's colours, keeping its memory.
    void clear();

    int debugMode = 0;
    GLuint vao = 0;
    // The lines' vertex buffer: made by the first flush that draws, kept
    // until the drawer goes.
    GLuint buffer = 0;
    Shader* shader = nullptr;  // not owned
    bool depthTest = true;
    LineBatch* head;  // owned; never null

private:
    GLsizeiptr bufferBytes = 0;
    // The vertex array whose position attribute reads the buffer.
    GLuint pointedVao = 0;
};
