#pragma once
// Collects coloured line segments during a frame and draws them grouped by
// colour in one flush, with the scene program in its flat-colour mode. Also
// the physics world's debug drawer.
#include <vector>

#include <GL/glew.h>
#include <LinearMath/btIDebugDraw.h>
#include <glm/glm.hpp>

class Shader;

class DebugDrawer : public btIDebugDraw {
public:
    // One colour's segments; a batch with colour (-1, -1, -1) is free.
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

    void flush();
    void clear();

    int debugMode = 0;
    GLuint vao = 0;
    Shader* shader = nullptr;  // not owned
    bool depthTest = true;
    LineBatch* head;  // owned; never null

private:
    GLuint lookedUpProgram = 0;
    GLint positionLoc = -1;
    GLint modelLoc = -1;
    GLint modeLoc = -1;
    GLint colorLoc = -1;
};
