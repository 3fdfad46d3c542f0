// Line batching by colour, the mode rules, and a flush that really draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "GlContext.h"
#include "render/DebugDrawer.h"
#include "render/Shader.h"

namespace {

int batchCount(const DebugDrawer& d) {
    int n = 0;
    for (DebugDrawer::LineBatch* b = d.head; b; b = b->next) ++n;
    return n;
}

class DebugDrawerTest : public testgl::GlTest {};

TEST_F(DebugDrawerTest, GroupsLinesByExactColourInFirstSeenOrder) {
    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "new debug drawser object\n");
    drawer.setDebugMode(1);

    const glm::vec3 a(0.8f, 0.0f, 0.2f), b(0.0f, 0.2f, 0.8f);
    drawer.addLine(glm::vec3(0), glm::vec3(1), a);
    drawer.addLine(glm::vec3(2), glm::vec3(3), b);
    drawer.drawLine(btVector3(4, 4, 4), btVector3(5, 5, 5), btVector3(0.8f, 0.0f, 0.2f));
    // One bit more in red is another colour.
    const float nudged = std::nextafter(0.8f, 1.0f);
    drawer.addLine(glm::vec3(6), glm::vec3(7), glm::vec3(nudged, 0.0f, 0.2f));

    ASSERT_EQ(batchCount(drawer), 3);
    const DebugDrawer::LineBatch* first = drawer.head;
    EXPECT_EQ(first->colour, btVector3(0.8f, 0.0f, 0.2f));
    ASSERT_EQ(first->points.size(), 4u);
    EXPECT_EQ(first->points[0], glm::vec3(0));
    EXPECT_EQ(first->points[1], glm::vec3(1));
    EXPECT_EQ(first->points[2], glm::vec3(4));
    EXPECT_EQ(first->points[3], glm::vec3(5));
    EXPECT_EQ(first->next->colour, btVector3(0.0f, 0.2f, 0.8f));
    EXPECT_EQ(first->next->points.size(), 2u);
    EXPECT_EQ(first->next->next->colour.x(), nudged);

    drawer.clear();
    EXPECT_EQ(batchCount(drawer), 1);
    EXPECT_TRUE(drawer.head->points.empty());
    EXPECT_EQ(drawer.head->colour, btVector3(-1, -1, -1));
    drawer.setDebugMode(0);
}

TEST_F(DebugDrawerTest, ModeZeroRecordsNothingAndFlushOnlyClears) {
    ::testing::internal::CaptureStdout();
    DebugDrawer drawer;
    ::testing::internal::GetCapturedStdout();
    drawer.addLine(glm::vec3(0), glm::vec3(1), glm::vec3(1, 0, 0));
    EXPECT_TRUE(drawer.head->points.empty());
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
    const GLuint vao = drawer.vao;
    ASSERT_NE(vao, 0u);
    glBindVertexArray(vao);  // a name is a vertex array only once bound
    glBindVertexArray(0);
    EXPECT_TRUE(glIsVertexArray(vao));
    drawer.setDebugMode(0);
    EXPECT_FALSE(glIsVertexArray(vao));
}

const char* const lineVertex = R"(#version 330 core
layout(location = 3) in vec3 position;
uniform mat4 model;
void main() { gl_Position = model * vec4(position, 1.0); }
)";
const char* const lineFragment = R"(#version 330 core
uniform int mode;
uniform vec4 dbg_color;
out vec4 colour;
void main() { colour = mode == 4 ? dbg_color : vec4(1.0, 0.0, 1.0, 1.0); }
)";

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
    EXPECT_EQ(batchCount(drawer), 1);
    EXPECT_TRUE(drawer.head->points.empty());

    const std::string px = target.readPixels();
    auto at = [&](int x, int y) { return reinterpret_cast<const unsigned char*>(px.data()) + 4 * (y * 32 + x); };
    EXPECT_EQ(at(4, 8)[0], 255);  // the red line
    EXPECT_EQ(at(4, 8)[1], 0);
    EXPECT_EQ(at(24, 20)[1], 255);  // the green line
    EXPECT_EQ(at(24, 20)[0], 0);
    EXPECT_EQ(at(4, 20)[0], 0);  // nothing elsewhere
    EXPECT_EQ(at(4, 20)[1], 0);
    drawer.setDebugMode(0);
}

}  // namespace
