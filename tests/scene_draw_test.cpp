// Drawing SceneObjects: uniforms sent per object and mesh, culling, relative
// drawing, mesh axes, and a fixture scene rendered into a small target.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GlContext.h"
#include "SceneFixtures.h"
#include "render/DebugDrawer.h"
#include "render/Frustum.h"
#include "render/ShaderInterface.h"
#include "scene/SceneObject.h"

using gx::scene::SceneObject;
using scenetest::writeFile;

namespace {

// The view drawn here covers -4..4, so one pixel stands for 8 / 32 = 0.25 world units. Sample
// points should stay further than that from an edge, or rounding may pick the pixel next to it.
constexpr int Size = 32;

// Writes a red cube for every test and offers helpers that read uniforms back from GL. They query
// shader->program directly, so they see what was last sent to that program even when another one
// is in use.
class SceneDrawTest : public scenetest::SceneTest {
protected:
    void SetUp() override {
        scenetest::SceneTest::SetUp();
        writeFile("red.obj", scenetest::cubeObj("red.mtl", "red"));
        writeFile("red.mtl", "newmtl red\nKd 1 0 0\n");
        // With face culling off, the winding of the fixture faces has no effect on the picture.
        // With blending off, a drawn colour replaces the background, which lets the tests compare
        // channels with exactly 0 or 255.
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override { scenetest::SceneTest::TearDown(); }

    // The start matrix places the object in the world. A path with no file behind it still gives
    // an object, which the test for empty objects relies on.
    std::unique_ptr<SceneObject> load(const std::string& path, int mode = shaderif::ObjectMode,
                                      const glm::mat4& start = glm::mat4(1.0f)) {
        return build<SceneObject>(path, start, 1.0f, mode);
    }

    // If the uniform is not active in the program, its location is -1 and GL leaves the output
    // untouched. The zero matrix then comes back and fails the comparison with a real model
    // matrix.
    glm::mat4 uniformMatrix(const char* name) {
        glm::mat4 value(0.0f);
        glGetUniformfv(shader->program, glGetUniformLocation(shader->program, name), glm::value_ptr(value));
        return value;
    }
    // Works like uniformMatrix: -99 survives a failed query and matches none of the values
    // expected here.
    int uniformInt(const char* name) {
        GLint value = -99;
        glGetUniformiv(shader->program, glGetUniformLocation(shader->program, name), &value);
        return value;
    }

    // Clears the target, sets an orthographic view of the -4..4 square and
    // runs the draw; returns the pixels.
    template <typename Draw>
    std::string render(testgl::OffscreenTarget& target, Draw drawCall) {
        // Nothing here binds a framebuffer, so the target has to be the current one before the
        // clear.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        shader->use();
        // This matrix decides the picture alone. Culling uses the Frustum handed to draw, so a
        // test can hide an object from the frustum while its place in the picture stays in view.
        // Depth runs over z = -10..10, enough for a cube scaled by 5.
        shader->setVP(glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, -10.0f, 10.0f));
        drawCall();
        return target.readPixels();
    }

    // Pixel of the -4..4 square at world (x, y).
    static const unsigned char* pixelAt(const std::string& pixels, float x, float y) {
        // For x = 2, (2 + 4) / 8 * 32 gives column 24; y = -2.5 gives row 6. The lowest y is row
        // 0. Coordinates must lie in -4 up to but not including 4, since 4 itself would give index
        // 32, past the last pixel.
        const int px = static_cast<int>((x + 4.0f) / 8.0f * Size);
        const int py = static_cast<int>((y + 4.0f) / 8.0f * Size);
        // Four bytes per pixel: column 24 of row 6 starts at 4 * (6 * 32 + 24) = 864. The pointer
        // refers into the string, so the string must outlive it.
        return reinterpret_cast<const unsigned char*>(pixels.data()) + 4 * (py * Size + px);
    }
};

// A frustum whose camera looks away from the origin: everything about the
// origin lies behind it.
Frustum lookingAway() {
    Frustum frustum;
    frustum.setProjection(45.0f, 1.0f, 0.1f, 100.0f);
    frustum.setCamera(glm::vec3(0, 0, 50), glm::vec3(0, 0, 100), glm::vec3(0, 1, 0));
    return frustum;
}

TEST_F(SceneDrawTest, DrawSendsTheObjectAndMeshUniforms) {
    auto object = load("red.obj", shaderif::LevelMode, glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0, 0)));
    // The mesh gets a rotation and the object a translation, so sending either matrix to the wrong
    // uniform would show.
    object->meshes[0].transform = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0));
    // With no program in use beforehand, the check of GL_CURRENT_PROGRAM proves that draw itself
    // activates the shader.
    glUseProgram(0);
    object->draw(Frustum(), shader.get());

    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader->program);
    EXPECT_EQ(uniformMatrix("model"), object->modelMatrix);
    EXPECT_EQ(uniformMatrix("meshModel"), object->meshes[0].transform);
    EXPECT_EQ(uniformInt("mode"), shaderif::LevelMode);
    EXPECT_EQ(uniformInt("texBool"), 0);

    // The material reaches the shader over two links: the program ties its block to a binding
    // point, and the context ties that point to a buffer. Both are checked, because either one
    // missing would leave the block without its data.
    GLuint blockIndex = glGetUniformBlockIndex(shader->program, "Material");
    GLint binding = -1;
    glGetActiveUniformBlockiv(shader->program, blockIndex, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(static_cast<GLuint>(binding), object->materialBindingPoint);
    // Valid binding points run from 0 to the maximum minus one, hence the strict comparison.
    GLint maxBindings = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &maxBindings);
    EXPECT_LT(object->materialBindingPoint, static_cast<GLuint>(maxBindings));
    GLint bound = 0;
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, object->materialBindingPoint, &bound);
    // Despite its name, uniformBlockIndex is compared with a buffer name here, not with the index
    // of a block in the program.
    EXPECT_EQ(static_cast<GLuint>(bound), object->meshes[0].uniformBlockIndex);
    // Draw must leave no vertex array bound, otherwise later attribute or index buffer calls would
    // change the mesh's own state.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(SceneDrawTest, DrawRelativeUsesTheParentAsModelAndItselfAsMeshModel) {
    auto parent = load("red.obj", shaderif::ObjectMode, glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 0)));
    auto child = load("red.obj", shaderif::ObjectMode, glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(1, 0, 0)));
    // This shift by 9 must not reach the shader: drawRelative sends the child's modelMatrix as
    // meshModel in place of the mesh's transform.
    child->meshes[0].transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 9, 0));
    child->drawRelative(Frustum(), shader.get(), parent.get());
    EXPECT_EQ(uniformMatrix("model"), parent->modelMatrix);
    EXPECT_EQ(uniformMatrix("meshModel"), child->modelMatrix);

    // The child is drawn at parent × child, also when culling against a
    // frustum that sees only that spot.
    testgl::OffscreenTarget target(Size, Size);
    // The parent moves by x = 2 and the child by y = -2.5, so the cube is centred on (2, -2.5).
    // The mesh transform still holds y = 9; culling with it would put the cube far outside the
    // narrow frustum and leave the pixel black.
    child->modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(0, -2.5f, 0));
    Frustum seesChild;
    seesChild.setProjection(10.0f, 1.0f, 1.0f, 100.0f);
    seesChild.setCamera(glm::vec3(2, -2.5f, 20), glm::vec3(2, -2.5f, 0), glm::vec3(0, 1, 0));
    const std::string pixels = render(target, [&] { child->drawRelative(seesChild, shader.get(), parent.get()); });
    EXPECT_EQ(pixelAt(pixels, 2.0f, -2.5f)[0], 255);
    EXPECT_EQ(pixelAt(pixels, 0.0f, 0.0f)[0], 0);
}

TEST_F(SceneDrawTest, CullingSkipsMeshesOutsideUnlessModeIsThree) {
    testgl::OffscreenTarget target(Size, Size);
    // An incomplete target takes no drawing, so the checks below would say nothing about culling.
    ASSERT_TRUE(target.complete());
    auto culled = load("red.obj", shaderif::ObjectMode);
    auto never = load("red.obj", shaderif::SkyMode);

    // The cube sits in the middle of the picture's own view, so black here comes from the frustum.
    // The last draw repeats it with the same object and a default frustum, to show that the object
    // does render.
    std::string pixels = render(target, [&] { culled->draw(lookingAway(), shader.get()); });
    EXPECT_EQ(pixelAt(pixels, 0, 0)[0], 0) << "a mesh outside the frustum is not drawn";
    pixels = render(target, [&] { never->draw(lookingAway(), shader.get()); });
    EXPECT_EQ(pixelAt(pixels, 0, 0)[0], 255) << "the sky ignores the frustum";
    pixels = render(target, [&] { culled->draw(Frustum(), shader.get()); });
    EXPECT_EQ(pixelAt(pixels, 0, 0)[0], 255) << "a default frustum culls nothing";
}

TEST_F(SceneDrawTest, CullingUsesTheRadiusAsLargeAsTheMeshIsDrawn) {
    testgl::OffscreenTarget target(Size, Size);
    ASSERT_TRUE(target.complete());
    // The culling camera stands at z = 4 and looks along +z: of a cube
    // about the origin (-1..1 in model units, radius 1.73) only the part
    // beyond z = 4.1 can be seen.
    Frustum frustum;
    frustum.setProjection(90.0f, 1.0f, 0.1f, 100.0f);
    frustum.setCamera(glm::vec3(0, 0, 4), glm::vec3(0, 0, 10), glm::vec3(0, 1, 0));
    // The fields model and meshModel are multiplied in both ways of drawing; drawn says whether
    // the result gets past the frustum.
    struct Case {
        const char* what;
        glm::mat4 model, meshModel;
        bool drawn;
    };
    const glm::mat4 one(1.0f);
    // The bounding radius 1.73 has to grow by the largest scale of the combined matrix. Unscaled,
    // it ends at z = 1.73, short of 4.1; scaled by 5, it reaches 8.66. Stretching z alone must
    // count as 5 too, though x and y stay at 1. In the last case the parent's factor alone gives
    // 3.46, still short, while 2 * 2.5 = 5 reaches in.
    const Case cases[] = {
        {"scale 1 stays short of the view", one, one, false},
        {"scale 5 reaches into it", glm::scale(one, glm::vec3(5.0f)), one, true},
        {"stretched along z only", glm::scale(one, glm::vec3(1, 1, 5)), one, true},
        {"parent 2 times child 2.5", glm::scale(one, glm::vec3(2.0f)), glm::scale(one, glm::vec3(2.5f)), true},
    };
    for (const Case& c : cases) {
        auto object = load("red.obj", shaderif::ObjectMode, c.model);
        // Only the parent's matrix matters for the second draw; the parent itself is not drawn.
        auto parent = load("red.obj", shaderif::ObjectMode, c.model);
        object->meshes[0].transform = c.meshModel;
        std::string pixels = render(target, [&] { object->draw(frustum, shader.get()); });
        EXPECT_EQ(pixelAt(pixels, 0, 0)[0], c.drawn ? 255 : 0) << c.what;
        // The same through a parent, as the animated rings are drawn.
        object->modelMatrix = c.meshModel;
        pixels = render(target, [&] { object->drawRelative(frustum, shader.get(), parent.get()); });
        EXPECT_EQ(pixelAt(pixels, 0, 0)[0], c.drawn ? 255 : 0) << c.what << ", relative";
    }
}

// The shadow passes draw with the depth-only program and leave the sky
// out at the draw; the objects write their depth.
TEST_F(SceneDrawTest, DepthPassesLeaveTheSkyOut) {
    testgl::OffscreenTarget target(Size, Size);
    ASSERT_TRUE(target.complete());
    auto sky = load("red.obj", shaderif::SkyMode);
    auto box = load("red.obj", shaderif::ObjectMode);
    glEnable(GL_DEPTH_TEST);
    auto depthAfter = [&](SceneObject* object) {
        // The clear resets depth to 1.0, GL's default, so a value still at 1.0 afterwards means
        // nothing was written at that pixel.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        shader->useDepth();
        shader->setVP(glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, -10.0f, 10.0f));
        object->draw(Frustum(), shader.get());
        float depth = 0.0f;
        // Reads the middle pixel, which both cubes would cover. The front face at z = 1 maps to (1
        // - 0.1) / 2 = 0.45 in this view, well below the cleared value.
        glReadPixels(Size / 2, Size / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    };
    EXPECT_EQ(depthAfter(sky.get()), 1.0f);
    EXPECT_LT(depthAfter(box.get()), 1.0f);
    // The depth program must still be current after the draws: draw may not switch back to the
    // colour program in the middle of a shadow pass.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), shader->depthProgram);
    glDisable(GL_DEPTH_TEST);
    shader->use();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Three boxes in a row along z, each its own mesh: sorted front to back
// from either end of the row, and drawn in that order.
TEST_F(SceneDrawTest, MeshesSortFrontToBackFromTheEye) {
    std::string obj = "mtllib row.mtl\n";
    std::string mtl;
    // The file order is neither of the expected orders. Seen from z = 50 the boxes sort as 1, 0,
    // 2, and from z = -50 as 2, 0, 1, so an unsorted list fails both times.
    const float zs[3] = {0.0f, 10.0f, -10.0f};
    for (int m = 0; m < 3; ++m) {
        const float z = zs[m];
        // The bits of v choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. For example v =
        // 5 gives x = 1, y = -1 and the far side z + 1.
        for (int v = 0; v < 8; ++v)
            obj += "v " + std::to_string(v & 1 ? 1 : -1) + " " + std::to_string(v & 2 ? 1 : -1) + " " +
                   std::to_string(z + (v & 4 ? 1.0f : -1.0f)) + "\n";
        // A material of its own splits each box into a separate mesh, although all three have the
        // same colour.
        const std::string name = "m" + std::to_string(m);
        mtl += "newmtl " + name + "\nKd 1 0 0\n";
        obj += "usemtl " + name + "\n";
        // OBJ indices start at 1 and count on through the whole file, so each box skips the 8
        // vertices of those before it. In the third box, face 1 3 4 2 becomes 17 19 20 18.
        const int b = 8 * m;
        auto face = [&](int a, int c, int d, int e) {
            obj += "f " + std::to_string(b + a) + " " + std::to_string(b + c) + " " + std::to_string(b + d) + " " +
                   std::to_string(b + e) + "\n";
        };
        face(1, 3, 4, 2);
        face(5, 6, 8, 7);
        face(1, 5, 7, 3);
        face(2, 4, 8, 6);
        face(1, 2, 6, 5);
        face(3, 7, 8, 4);
    }
    writeFile("row.obj", obj);
    writeFile("row.mtl", mtl);
    auto row = load("row.obj", shaderif::ObjectMode);
    ASSERT_EQ(row->meshes.size(), 3u);
    // The entries of drawOrder are indices into meshes; the meshes themselves are looked up
    // through them and compared by centre.
    auto zOf = [&](int index) { return row->meshes[static_cast<size_t>(index)].center.z; };

    row->sortMeshesFrom(glm::vec3(0.0f, 0.0f, 50.0f));
    ASSERT_EQ(row->drawOrder.size(), 3u);
    EXPECT_GT(zOf(row->drawOrder[0]), zOf(row->drawOrder[1]));
    EXPECT_GT(zOf(row->drawOrder[1]), zOf(row->drawOrder[2]));
    row->sortMeshesFrom(glm::vec3(0.0f, 0.0f, -50.0f));
    EXPECT_LT(zOf(row->drawOrder[0]), zOf(row->drawOrder[1]));
    EXPECT_LT(zOf(row->drawOrder[1]), zOf(row->drawOrder[2]));
}

TEST_F(SceneDrawTest, FixtureSceneRendersWhereTheMeshesAre) {
    // A textured quad whose picture is green above and blue below, and two
    // coloured cubes (one of them half size).
    writeFile("quad.obj",
              "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl pic\nf 1/1 2/2 3/3 4/4\n");
    writeFile("quad.mtl", "newmtl pic\nKd 1 1 1\nmap_Kd pic.png\n");
    // The rows are given from the top, while GL takes the first uploaded row as v = 0. The quad
    // has v = 1 at its upper edge, so green shows above only when loading makes up for that
    // difference.
    scenetest::writePng("pic.png", 1, 2, {0, 255, 0, 255, 0, 0, 255, 255});
    writeFile("green.obj", scenetest::cubeObj("green.mtl", "g"));
    writeFile("green.mtl", "newmtl g\nKd 0 1 0\n");

    testgl::OffscreenTarget target(Size, Size);
    // Translation times scale applies the scale first, so the offsets below stay in world units:
    // the green cube spans 2..3 on both axes, and the quad covers y = -3.5..-0.5.
    glm::mat4 left = glm::translate(glm::mat4(1.0f), glm::vec3(-2.5f, 2.5f, 0));
    auto red = load("red.obj", shaderif::ObjectMode, left);
    auto green = load("green.obj", shaderif::ObjectMode,
                      glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(2.5f, 2.5f, 0)), glm::vec3(0.5f)));
    auto quad = load("quad.obj", shaderif::ObjectMode,
                     glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, -2, 0)), glm::vec3(1.5f)));

    Frustum camera;
    camera.setProjection(90.0f, 1.0f, 0.1f, 100.0f);
    camera.setCamera(glm::vec3(0, 0, 8), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    const std::string pixels = render(target, [&] {
        red->draw(camera, shader.get());
        green->draw(camera, shader.get());
        quad->draw(camera, shader.get());
    });

    auto expectPixel = [&](float x, float y, int r, int g, int b, const char* what) {
        const unsigned char* p = pixelAt(pixels, x, y);
        // llvmpipe filters exactly at texel centres; allow a little for
        // the linear filter between the quad's two texels.
        EXPECT_NEAR(p[0], r, 8) << what;
        EXPECT_NEAR(p[1], g, 8) << what;
        EXPECT_NEAR(p[2], b, 8) << what;
    };
    expectPixel(-2.5f, 2.5f, 255, 0, 0, "red cube");
    expectPixel(2.5f, 2.5f, 0, 255, 0, "green cube centre");
    expectPixel(3.7f, 2.5f, 0, 0, 0, "beside the half-size green cube");
    // This point lies at v = (-0.8 + 3.5) / 3 = 0.9 and the next at 0.1, both outside the texel
    // centres 0.75 and 0.25 and so away from the blend in the middle.
    expectPixel(0.0f, -0.8f, 0, 255, 0, "upper part of the picture");
    expectPixel(0.0f, -3.2f, 0, 0, 255, "lower part of the picture");
    expectPixel(0.0f, 2.5f, 0, 0, 0, "empty middle");
    expectPixel(-3.8f, -3.8f, 0, 0, 0, "empty corner");
}

TEST_F(SceneDrawTest, UntexturedMeshLeavesTheBoundTextureAlone) {
    writeFile("tex.obj", scenetest::cubeObj("tex.mtl", "t"));
    writeFile("tex.mtl", "newmtl t\nmap_Kd t.png\n");
    scenetest::writeSolidPng("t.png", 1, 2, 3);
    auto textured = load("tex.obj");
    auto plain = load("red.obj");

    // The textured cube has to come first, so that a texture is bound which the plain one could
    // disturb.
    textured->draw(Frustum(), shader.get());
    EXPECT_EQ(uniformInt("texBool"), 1);
    EXPECT_EQ(uniformInt("texUnit"), 0);
    // Turning texBool off is enough to stop sampling, so the plain mesh neither binds nor unbinds
    // a texture.
    plain->draw(Frustum(), shader.get());
    EXPECT_EQ(uniformInt("texBool"), 0);
    GLint unit = 0, bound = 0;
    // GL_TEXTURE_BINDING_2D reports on the active unit alone, so the unit is checked along with
    // it.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), textured->getTextureId());
}

TEST_F(SceneDrawTest, EmptyObjectDrawsNothingAndAddsNoAxes) {
    auto empty = load("missing.obj");
    testgl::OffscreenTarget target(Size, Size);
    // Nothing to draw costs no GL call: not even the object's uniforms.
    const std::string pixels = render(target, [&] {
        // The 7 is a marker: had draw sent the object's uniforms, its own mode would have replaced
        // it.
        shader->setMode(7);
        empty->draw(Frustum(), shader.get());
    });
    EXPECT_EQ(pixelAt(pixels, 0, 0)[0], 0);
    EXPECT_EQ(uniformInt("mode"), 7);

    // The capture keeps anything the constructor prints out of the test output; the text is thrown
    // away.
    testing::internal::CaptureStdout();
    DebugDrawer drawer;
    testing::internal::GetCapturedStdout();
    drawer.setDebugMode(1);
    empty->drawMeshAxes(&drawer);
    EXPECT_TRUE(drawer.head->points.empty());
    drawer.setDebugMode(0);
}

TEST_F(SceneDrawTest, MeshAxesAreThreeWhiteLinesAboutEachCentre) {
    auto cube = load("red.obj");
    testing::internal::CaptureStdout();
    DebugDrawer drawer;
    testing::internal::GetCapturedStdout();
    drawer.setDebugMode(1);

    cube->drawMeshAxes(&drawer);
    // Points come in pairs, one pair per line, in the order z, y, x. Each line reaches 0.3 to
    // either side of the centre, and the comparison depends on that order.
    const std::vector<glm::vec3> expected = {{0, 0, -0.3f}, {0, 0, 0.3f},  {0, -0.3f, 0},
                                             {0, 0.3f, 0},  {-0.3f, 0, 0}, {0.3f, 0, 0}};
    EXPECT_EQ(drawer.head->points, expected);
    EXPECT_EQ(drawer.head->colour, btVector3(1, 1, 1));
    // All three lines share one list node, as they have the same colour.
    EXPECT_EQ(drawer.head->next, nullptr);

    // The centre follows the object's and the mesh's matrices.
    drawer.clear();
    cube->modelMatrix = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));
    cube->meshes[0].transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0));
    cube->drawMeshAxes(&drawer);
    ASSERT_EQ(drawer.head->points.size(), 6u);
    // The centre moves to (0, 1, 0) by the mesh and on to (5, 1, 0) by the object; the first point
    // is the lower end of the z line.
    EXPECT_EQ(drawer.head->points[0], glm::vec3(5, 1, -0.3f));
    drawer.setDebugMode(0);
}

}  // namespace

namespace {

// The game's own shader pair takes the same vertex arrays and blocks.
TEST_F(SceneDrawTest, GameShaderPairDrawsImportedMeshes) {
    Shader game(QUILLMERE_SOURCE_DIR "/Shader/mult light blinn.vert",
                QUILLMERE_SOURCE_DIR "/Shader/mult light blinn.frag");
    glm::mat4 matrix(1.0f);
    testing::internal::CaptureStdout();
    SceneObject cube(matrix, &game, 1.0f, "red.obj", 1, "static");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(cube.meshes.size(), 1u);

    // Locations are asked by name since they belong to this program. An inactive attribute gives
    // -1, which the casts below would turn into a huge index, so both are asserted first.
    const GLint normalLoc = glGetAttribLocation(game.program, "normal");
    const GLint texCoordLoc = glGetAttribLocation(game.program, "texCoord");
    ASSERT_GE(normalLoc, 0);
    ASSERT_GE(texCoordLoc, 0);
    // The enabled flags belong to the bound vertex array, so the mesh's own has to be bound while
    // they are read.
    glBindVertexArray(cube.meshes[0].vao);
    GLint enabled[3] = {};
    glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[0]);
    glGetVertexAttribiv(static_cast<GLuint>(normalLoc), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[1]);
    glGetVertexAttribiv(static_cast<GLuint>(texCoordLoc), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled[2]);
    glBindVertexArray(0);
    EXPECT_EQ(enabled[0], GL_TRUE);
    EXPECT_EQ(enabled[1], GL_TRUE);
    EXPECT_EQ(enabled[2], GL_TRUE);

    testgl::OffscreenTarget target(Size, Size);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The render helper always uses the fixture's shader, so its steps are repeated here with the
    // game's.
    game.use();
    game.setVP(glm::ortho(-4.0f, 4.0f, -4.0f, 4.0f, -10.0f, 10.0f));
    cube.draw(Frustum(), &game);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint mode = 0;
    glGetUniformiv(game.program, game.modeLoc, &mode);
    // The mode was passed to the constructor above and must arrive in this program's uniform.
    EXPECT_EQ(mode, 1);

    // Without lights only the fill light is left: the red cube shows as a
    // dim red square where it is, and nothing beside it.
    const std::string pixels = target.readPixels();
    // The cube spans -1..1, so these nine points lie just inside its edges and at its centre.
    for (float x : {-0.8f, 0.0f, 0.8f}) {
        for (float y : {-0.8f, 0.0f, 0.8f}) {
            const unsigned char* p = pixelAt(pixels, x, y);
            EXPECT_GT(p[0], 20) << "cube at " << x << ", " << y;
            // Brightness depends on the lighting, so the hue is tested as a ratio: with red at 40,
            // green and blue must stay below 10.
            EXPECT_LT(p[1], p[0] / 4) << "red, not white, at " << x << ", " << y;
            EXPECT_LT(p[2], p[0] / 4) << "red, not white, at " << x << ", " << y;
        }
    }
    for (float x : {-3.8f, -1.5f, 1.5f, 3.8f}) {
        // Left points are sampled at y = -3 and right ones at y = 3, all outside the cube on both
        // axes. The sum is 0 only if every colour channel is still the background.
        const unsigned char* p = pixelAt(pixels, x, x > 0 ? 3.0f : -3.0f);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "beside the cube at " << x;
    }
}

}  // namespace
