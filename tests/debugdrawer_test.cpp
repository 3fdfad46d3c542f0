// Line batching by colour, the mode rules, and a flush that really draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "GlContext.h"
#include "render/DebugDrawer.h"
#include "render/Shader.h"

namespace {

// Walks the list from head until next is null. Empty batches count too, so the result is how many
// the drawer holds, not how many colours are in use.
int batchCount(const DebugDrawer& d) {
    int n = 0;
    for (DebugDrawer::LineBatch* b = d.head; b; b = b->next) ++n;
    return n;
}

class DebugDrawerTest : public testgl::GlTest {};

TEST_F(DebugDrawerTest, GroupsLinesByExactColourInFirstSeenOrder) {
    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    // The comparison is exact: the constructor must print this line, spelled like this, and
    // nothing else.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "new debug drawser object\n");
    // Recording needs a mode other than 0; in mode 0 the lines below would be dropped and the
    // counts would fail.
    drawer.setDebugMode(1);

    const glm::vec3 a(0.8f, 0.0f, 0.2f), b(0.0f, 0.2f, 0.8f);
    drawer.addLine(glm::vec3(0), glm::vec3(1), a);
    drawer.addLine(glm::vec3(2), glm::vec3(3), b);
    // The same red through the btVector3 entry point must join the first batch, although the blue
    // line came in between.
    drawer.drawLine(btVector3(4, 4, 4), btVector3(5, 5, 5), btVector3(0.8f, 0.0f, 0.2f));
    // One bit more in red is another colour.
    const float nudged = std::nextafter(0.8f, 1.0f);
    // Matching colours with a tolerance would put this line into the first batch and leave two
    // batches instead of three.
    drawer.addLine(glm::vec3(6), glm::vec3(7), glm::vec3(nudged, 0.0f, 0.2f));

    ASSERT_EQ(batchCount(drawer), 3);
    const DebugDrawer::LineBatch* first = drawer.head;
    EXPECT_EQ(first->colour, btVector3(0.8f, 0.0f, 0.2f));
    // Two lines of two ends each: 0 and 1 from addLine, then 4 and 5 from drawLine, stored flat in
    // the order they were added.
    ASSERT_EQ(first->points.size(), 4u);
    EXPECT_EQ(first->points[0], glm::vec3(0));
    EXPECT_EQ(first->points[1], glm::vec3(1));
    EXPECT_EQ(first->points[2], glm::vec3(4));
    EXPECT_EQ(first->points[3], glm::vec3(5));
    EXPECT_EQ(first->next->colour, btVector3(0.0f, 0.2f, 0.8f));
    EXPECT_EQ(first->next->points.size(), 2u);
    EXPECT_EQ(first->next->next->colour.x(), nudged);

    // Cleared, the batches are kept empty and free for the next frame,
    // which takes them in its own first-seen order without making more.
    drawer.clear();
    EXPECT_EQ(batchCount(drawer), 3);
    for (const DebugDrawer::LineBatch* batch = drawer.head; batch; batch = batch->next) {
        EXPECT_TRUE(batch->points.empty());
        // Colour channels here are never negative, so a batch marked -1 cannot be mistaken for one
        // that already holds a line's colour.
        EXPECT_EQ(batch->colour, btVector3(-1, -1, -1));
    }
    // Blue comes first this time, so the head, which held red before the clear, must now take
    // blue. Red goes second and the third batch stays free.
    drawer.addLine(glm::vec3(8), glm::vec3(9), b);
    drawer.addLine(glm::vec3(1), glm::vec3(2), a);
    EXPECT_EQ(batchCount(drawer), 3);
    EXPECT_EQ(drawer.head->colour, btVector3(0.0f, 0.2f, 0.8f));
    EXPECT_EQ(drawer.head->points, (std::vector<glm::vec3>{glm::vec3(8), glm::vec3(9)}));
    EXPECT_EQ(drawer.head->next->colour, btVector3(0.8f, 0.0f, 0.2f));
    EXPECT_EQ(drawer.head->next->next->colour, btVector3(-1, -1, -1));
    drawer.setDebugMode(0);
}

TEST_F(DebugDrawerTest, ModeZeroRecordsNothingAndFlushOnlyClears) {
    ::testing::internal::CaptureStdout();
    // The mode is left untouched, so this also checks that a new drawer starts in mode 0.
    DebugDrawer drawer;
    ::testing::internal::GetCapturedStdout();
    drawer.addLine(glm::vec3(0), glm::vec3(1), glm::vec3(1, 0, 0));
    EXPECT_TRUE(drawer.head->points.empty());
    // A flush that draws leaves the depth test on. Switching it off first shows that this flush
    // does not get that far.
    glDisable(GL_DEPTH_TEST);
    drawer.flush();  // no shader needed: nothing is drawn
    EXPECT_EQ(batchCount(drawer), 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(DebugDrawerTest, DebugModeOwnsTheVertexArray) {
    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    ::testing::internal::GetCapturedStdout();
    drawer.setDebugMode(1);
    // The name is copied so that it can still be asked about after mode 0 has deleted the array.
    const GLuint vao = drawer.vao;
    ASSERT_NE(vao, 0u);
    // Without this bind the last check would prove nothing: glIsVertexArray is also false for a
    // name that was generated but never bound.
    glBindVertexArray(vao);  // a name is a vertex array only once bound
    glBindVertexArray(0);
    EXPECT_TRUE(glIsVertexArray(vao));
    drawer.setDebugMode(0);
    EXPECT_FALSE(glIsVertexArray(vao));
}

// No view or projection is applied, so with an identity model the line ends are clip coordinates.
// The points have to arrive at attribute 3.
const char* const lineVertex = R"(#version 330 core
layout(location = 3) in vec3 position;
uniform mat4 model;
void main() { gl_Position = model * vec4(position, 1.0); }
)";
// Any mode but 4 gives magenta. The red line's checks would pass even so; it is the green line's
// pixel, with red 255 and green 0, that would give a wrong mode away.
const char* const lineFragment = R"(#version 330 core
uniform int mode;
uniform vec4 dbg_color;
out vec4 colour;
void main() { colour = mode == 4 ? dbg_color : vec4(1.0, 0.0, 1.0, 1.0); }
)";

// The stream is a temporary, closed at the end of the statement, so the text is on disk before
// Shader opens the file.
void writeFile(const std::string& path, const char* text) { std::ofstream(path) << text; }

TEST_F(DebugDrawerTest, FlushDrawsEachColourAndLeavesDepthTestOn) {
    const std::string dir = ::testing::TempDir();
    writeFile(dir + "line.vert", lineVertex);
    writeFile(dir + "line.frag", lineFragment);
    Shader shader(dir + "line.vert", dir + "line.frag");
    shader.use();

    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    ::testing::internal::GetCapturedStdout();
    drawer.setShader(&shader);
    drawer.setDebugMode(1);
    drawer.setDepthTest(false);

    testgl::OffscreenTarget target(32, 32);
    ASSERT_TRUE(target.complete());
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // A horizontal red line through row 8 and a vertical green one through
    // column 24 (clip space, the model matrix is identity).
    const float row = (8.5f / 32.0f) * 2.0f - 1.0f, col = (24.5f / 32.0f) * 2.0f - 1.0f;
    drawer.addLine(glm::vec3(-1, row, 0), glm::vec3(1, row, 0), glm::vec3(1, 0, 0));
    drawer.addLine(glm::vec3(col, -1, 0), glm::vec3(col, 1, 0), glm::vec3(0, 1, 0));
    drawer.flush();
    glFinish();

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    for (const DebugDrawer::LineBatch* batch = drawer.head; batch; batch = batch->next) {
        EXPECT_TRUE(batch->points.empty());
        EXPECT_EQ(batch->colour, btVector3(-1, -1, -1));
    }

    const std::string px = target.readPixels();
    // Four bytes per pixel and no row padding: at(24, 20) starts at byte 4 * (20 * 32 + 24) =
    // 2656. The cast to unsigned matters, as 255 would read as -1 where char is signed.
    auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(px.data()) + 4 * (y * 32 + x); };
    EXPECT_EQ(at(4, 8)[0], 255);  // the red line
    EXPECT_EQ(at(4, 8)[1], 0);
    // The samples keep away from (24, 8), where the lines cross and the colour would depend on
    // which was drawn last.
    EXPECT_EQ(at(24, 20)[1], 255);  // the green line
    EXPECT_EQ(at(24, 20)[0], 0);
    EXPECT_EQ(at(4, 20)[0], 0);  // nothing elsewhere
    EXPECT_EQ(at(4, 20)[1], 0);
    drawer.setDebugMode(0);
}

// The game's own programs: the lines the overlay draws with the unlit
// program are, pixel for pixel, the ones the full program draws in its
// flat-colour mode with the same view; they come from one buffer that stays
// across frames and F10's toggles.
TEST_F(DebugDrawerTest, TheUnlitProgramDrawsTheLinesTheFullOneDrewFromOneBuffer) {
    const std::string shaders = std::string(QUILLMERE_SOURCE_DIR) + "/Shader/";
    Shader shader(shaders + "mult light blinn.vert", shaders + "mult light blinn.frag");
    constexpr int W = 48, H = 40;
    testgl::OffscreenTarget target(W, H);
    ASSERT_TRUE(target.complete());
    // Projection and view in one matrix, as setVP is given it; the aspect is 48 / 40 = 1.2.
    const glm::mat4 view = glm::perspective(glm::radians(60.0f), float(W) / H, 0.1f, 50.0f) *
                           glm::lookAt(glm::vec3(2.0f, 3.0f, 6.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    struct Line {
        glm::vec3 from, to, colour;
    };
    // The first and third lines share a colour, so the drawer groups four lines into three
    // batches. All four cross at the origin.
    const Line lines[] = {
        {{-2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}, {1.0f, 0.4f, 0.0f}},
        {{0.0f, -2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.24f, 0.26f, 0.74f}},
        {{0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 2.0f}, {1.0f, 0.4f, 0.0f}},
        {{-1.5f, 1.0f, -1.0f}, {1.5f, -1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}},
    };
    auto clearTarget = [&] {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        // Depth must go as well: under GL_LESS a line redrawn at the same depth fails against its
        // own earlier pixels.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };

    // The full program's flat colour, one draw per line, as the lit pass
    // would, depth tested as the overlay is (the lines cross).
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    clearTarget();
    shader.use();
    shader.setVP(view);
    shader.setModel(glm::mat4(1.0f));
    shader.setMeshModel(glm::mat4(1.0f));
    shader.setMode(shaderif::LinesMode);
    GLuint vao = 0, points = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &points);
    glBindBuffer(GL_ARRAY_BUFFER, points);
    // The vertex array remembers the buffer bound at this call, so the bind comes first. Refilling
    // that buffer in the loop needs no new setup.
    glVertexAttribPointer(shaderif::PositionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(shaderif::PositionAttribute);
    glLineWidth(1.5f);
    for (const Line& line : lines) {
        const glm::vec3 ends[] = {line.from, line.to};
        glBufferData(GL_ARRAY_BUFFER, sizeof ends, ends, GL_STATIC_DRAW);
        shader.setDbgColor(glm::vec4(line.colour, 1.0f));
        glDrawArrays(GL_LINES, 0, 2);
    }
    glBindVertexArray(0);
    glDeleteBuffers(1, &points);
    glDeleteVertexArrays(1, &vao);
    const std::string full = target.readPixels();
    int drawn = 0;
    // Each line's colour has some red or blue, so green need not be looked at.
    for (std::size_t i = 0; i < full.size(); i += 4) drawn += full[i] != 0 || full[i + 2] != 0 ? 1 : 0;
    // More than 80 pixels must be lit, or two black pictures could pass as equal.
    ASSERT_GT(drawn, 4 * 20) << "the reference shows the lines";

    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    ::testing::internal::GetCapturedStdout();
    drawer.setShader(&shader);
    drawer.setDebugMode(1);
    GLuint kept = 0;
    // Frames, the overlay switched off and on again between two of them.
    for (int frame = 0; frame < 4; ++frame) {
        if (frame == 2) {
            // Mode 0 deletes the vertex array and its attribute setup with it, so mode 1 has to
            // connect the kept buffer to a new one before frame 2 can match.
            drawer.setDebugMode(0);
            drawer.setDebugMode(1);
        }
        clearTarget();
        // The previous flush left the unlit program current, so each frame selects the full one
        // again before setting the view.
        shader.use();
        shader.setVP(view);
        for (const Line& line : lines) drawer.addLine(line.from, line.to, line.colour);
        drawer.flush();
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), shader.unlitProgram) << "frame " << frame;
        ASSERT_NE(drawer.buffer, 0u);
        if (frame == 0) kept = drawer.buffer;
        EXPECT_EQ(drawer.buffer, kept) << "one buffer for the run, frame " << frame;
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two strings of 48 * 40 *
        // 4 = 7680 raw bytes.
        EXPECT_TRUE(target.readPixels() == full) << "frame " << frame;
    }
    drawer.setDebugMode(0);
}

}  // namespace
