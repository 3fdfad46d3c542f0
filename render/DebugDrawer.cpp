#include "render/DebugDrawer.h"
#include "render/ShaderInterface.h"

#include <iostream>

#include "render/Shader.h"

namespace {
const btVector3 freeBatchColour(-1.0f, -1.0f, -1.0f);

bool sameColour(const btVector3& a, const btVector3& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }
}  // namespace

DebugDrawer::DebugDrawer() : head(new LineBatch()) { std::cout << "new debug drawser object" << std::endl; }

DebugDrawer::~DebugDrawer() {
    while (head) {
        LineBatch* next = head->next;
        delete head;
        head = next;
    }
}

void DebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) {
    addLine(glm::vec3(from.x(), from.y(), from.z()), glm::vec3(to.x(), to.y(), to.z()), colour);
}

void DebugDrawer::drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) {}
void DebugDrawer::reportErrorWarning(const char*) {}
void DebugDrawer::draw3dText(const btVector3&, const char*) {}

void DebugDrawer::setDebugMode(int mode) {
    debugMode = mode;
    if (mode == 1) {
        glGenVertexArrays(1, &vao);
    } else {
        glDeleteVertexArrays(1, &vao);
        vao = 0;
    }
}

void DebugDrawer::addLine(const glm::vec3& from, const glm::vec3& to, const btVector3& colour) {
    if (debugMode == 0) return;
    LineBatch* batch = head;
    for (;;) {
        if (sameColour(batch->colour, freeBatchColour)) {
            batch->colour = btVector3(colour.x(), colour.y(), colour.z());
            break;
        }
        if (sameColour(batch->colour, colour)) break;
        if (!batch->next) batch->next = new LineBatch();
        batch = batch->next;
    }
    batch->points.push_back(from);
    batch->points.push_back(to);
}

void DebugDrawer::addLine(const glm::vec3& from, const glm::vec3& to, const glm::vec3& colour) {
    addLine(from, to, btVector3(colour.x, colour.y, colour.z));
}

void DebugDrawer::flush() {
    if (debugMode == 0) {
        clear();
        return;
    }
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glBindVertexArray(vao);

    // Names are looked up once per program, not once per frame.
    if (shader->program != lookedUpProgram) {
        lookedUpProgram = shader->program;
        positionLoc = glGetAttribLocation(lookedUpProgram, "position");
        modelLoc = glGetUniformLocation(lookedUpProgram, "model");
        modeLoc = glGetUniformLocation(lookedUpProgram, "mode");
        colorLoc = glGetUniformLocation(lookedUpProgram, "dbg_color");
    }
    const glm::mat4 identity(1.0f);

    // One buffer per colour, all deleted together once drawn.
    GLuint buffers[64];
    GLsizei bufferCount = 0;
    for (LineBatch* batch = head; batch && !sameColour(batch->colour, freeBatchColour); batch = batch->next) {
        if (bufferCount == 64) {
            glDeleteBuffers(bufferCount, buffers);
            bufferCount = 0;
        }
        GLuint& buffer = buffers[bufferCount++];
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch->points.size() * sizeof(glm::vec3)),
                     batch->points.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(static_cast<GLuint>(positionLoc), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(static_cast<GLuint>(positionLoc));

        glUniformMatrix4fv(modelLoc, 1, GL_FALSE, &identity[0][0]);
        glUniform1i(modeLoc, shaderif::LinesMode);
        const glm::vec4 colour(batch->colour.x(), batch->colour.y(), batch->colour.z(), 1.0f);
        glUniform4fv(colorLoc, 1, &colour[0]);

        glLineWidth(1.5f);
        glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(batch->points.size()));
    }
    glDeleteBuffers(bufferCount, buffers);
    glBindVertexArray(0);
    clear();
    glEnable(GL_DEPTH_TEST);
}

void DebugDrawer::clear() {
    // An empty list is already the state clear() leaves; keep its batch
    // instead of reallocating it every frame.
    if (!head->next && head->points.empty() && sameColour(head->colour, freeBatchColour)) return;
    while (head) {
        LineBatch* next = head->next;
        delete head;
        head = next;
    }
    head = new LineBatch();
}
