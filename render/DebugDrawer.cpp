/*
 * Collects debug lines by colour and draws them in one go. Lines gather in a linked list of
 * batches, one per colour, until flush copies all points into a single GL buffer, issues one draw
 * call per colour and empties the batches for reuse. Batches in use always come before free ones,
 * and each walk over the list stops at the first free one. The calls that touch GL, setDebugMode
 * and the destructor among them, need a current context.
 */
#include "render/DebugDrawer.h"

#include <iostream>

#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace {
// Marks a batch as free, so no line may be added in this colour.
const btVector3 freeBatchColour(-1.0f, -1.0f, -1.0f);

// Compares x, y and z only; btVector3's own == would also compare the unused fourth component.
bool sameColour(const btVector3& a, const btVector3& b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }
}  // namespace

// The list starts with one batch, so addLine can use head without a null test.
DebugDrawer::DebugDrawer() : head(new LineBatch()) { std::cout << "new debug drawser object" << std::endl; }

DebugDrawer::~DebugDrawer() {
    if (buffer != 0) glDeleteBuffers(1, &buffer);
    while (head) {
        LineBatch* next = head->next;
        delete head;
        head = next;
    }
}

void DebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) {
    addLine(glm::vec3(from.x(), from.y(), from.z()), glm::vec3(to.x(), to.y(), to.z()), colour);
}

// Bullet's btIDebugDraw declares these pure virtual, so they need bodies even though nothing is
// drawn for them.
void DebugDrawer::drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) {}
void DebugDrawer::reportErrorWarning(const char*) {}
void DebugDrawer::draw3dText(const btVector3&, const char*) {}

void DebugDrawer::setDebugMode(int mode) {
    debugMode = mode;
    if (mode == 1) {
        if (vao == 0) glGenVertexArrays(1, &vao);
    } else {
        // GL ignores the name 0 here, so switching off twice does no harm.
        glDeleteVertexArrays(1, &vao);
        vao = 0;
    }
    // A new vertex array may reuse the old one's name: point it anew.
    pointedVao = 0;
}

// Takes the batch of the same colour, or else the first free one, or else appends one. Red, green,
// red leaves two batches with four and two points. Meeting a free batch ends the search, as no
// batch in use can follow it.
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
    // Lines collected before the mode went to 0 are dropped, not kept for later.
    if (debugMode == 0) {
        clear();
        return;
    }
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);

    // Every colour's points one after the other in the one buffer.
    GLsizeiptr bytes = 0;
    for (const LineBatch* batch = head; batch && !sameColour(batch->colour, freeBatchColour); batch = batch->next)
        bytes += static_cast<GLsizeiptr>(batch->points.size() * sizeof(glm::vec3));
    if (bytes > 0) {
        if (buffer == 0) glGenBuffers(1, &buffer);
        glBindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        if (bytes > bufferBytes) {
            // Room to spare: the player's axes and the frustum come and go
            // with what the camera sees.
            bufferBytes = bytes + bytes / 2;
            // Storage is replaced under the same buffer name, so the vertex array's pointer still
            // holds. 100 lines need 2400 bytes and get 3600, enough for 150.
            glBufferData(GL_ARRAY_BUFFER, bufferBytes, nullptr, GL_STREAM_DRAW);
        }
        // glVertexAttribPointer stores the buffer bound at that moment in the vertex array, so the
        // buffer is bound first and this is needed once per array.
        if (pointedVao != vao) {
            glVertexAttribPointer(shaderif::PositionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
            glEnableVertexAttribArray(shaderif::PositionAttribute);
            pointedVao = vao;
        }
        GLintptr offset = 0;
        for (const LineBatch* batch = head; batch && !sameColour(batch->colour, freeBatchColour); batch = batch->next) {
            const auto size = static_cast<GLsizeiptr>(batch->points.size() * sizeof(glm::vec3));
            glBufferSubData(GL_ARRAY_BUFFER, offset, size, batch->points.data());
            offset += size;
        }

        const glm::mat4 view = shader->litViewProjection();
        // The points are drawn where they were added, so both model matrices stay identity.
        const glm::mat4 identity(1.0f);
        shader->useUnlit();
        shader->setVP(view);
        shader->setModel(identity);
        shader->setMeshModel(identity);
        shader->setMode(shaderif::LinesMode);
        shader->selectNoLights();
        glLineWidth(1.5f);
        // Counts points, not bytes, and must follow the upload order: batches of four and two
        // points start at 0 and 4, which is byte 0 and 48.
        GLint first = 0;
        for (const LineBatch* batch = head; batch && !sameColour(batch->colour, freeBatchColour); batch = batch->next) {
            const auto count = static_cast<GLsizei>(batch->points.size());
            shader->setDbgColor(glm::vec4(batch->colour.x(), batch->colour.y(), batch->colour.z(), 1.0f));
            glDrawArrays(GL_LINES, first, count);
            first += count;
        }
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
    clear();
    // Switched on whatever depthTest says, so drawing after this does not inherit a disabled test.
    glEnable(GL_DEPTH_TEST);
}

// Keeps the batches in the list and only marks them free, so the next round of lines reuses them.
void DebugDrawer::clear() {
    for (LineBatch* batch = head; batch && !sameColour(batch->colour, freeBatchColour); batch = batch->next) {
        batch->points.clear();
        batch->colour = freeBatchColour;
    }
}
