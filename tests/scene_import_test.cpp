// Model import: meshes, buffers, materials, textures and collision shapes
// built from small fixture models.
#include <cmath>
#include <cstring>
#include <sstream>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <glm/gtc/matrix_transform.hpp>

#include <gmock/gmock.h>

#include "GlContext.h"
#include "SceneFixtures.h"
#include "scene/SceneObject.h"

using gx::scene::SceneObject;
using scenetest::writeFile;

namespace {

// Writes small OBJ, MTL and PNG fixtures, builds a SceneObject from them, and checks both its
// fields and what reached GL by reading buffers and textures back. The fixture files must exist
// before load() runs, because the object reads them while it is built. The static helpers bind a
// mesh's vertex array, uniform buffer or texture, read it, and bind 0 again so no binding leaks
// into the next check. Three tests leave the usual path: one calls the constructor directly to
// watch its matrix argument, one feeds a hand-built aiScene to an empty object, and one checks the
// size rule alone.
class SceneImportTest : public scenetest::SceneTest {
protected:
    void SetUp() override { scenetest::SceneTest::SetUp(); }
    void TearDown() override { scenetest::SceneTest::TearDown(); }

    // Builds the object while capturing what it prints.
    std::unique_ptr<SceneObject> load(const std::string& path, std::string* output = nullptr, float scale = 1.0f) {
        // The matrix is a temporary, so a test that has to see the caller's matrix change must
        // call the constructor itself, as the scale test does.
        return build<SceneObject>(path, glm::mat4(1.0f), scale, 1, "static", output);
    }

    // Copies a mesh's material back out of GL, so the checks cover what a shader would read rather
    // than a value kept on the CPU. Despite its name, uniformBlockIndex is used here as a buffer
    // object's name.
    static SceneObject::MyMaterial readMaterial(const SceneObject::MyMesh& mesh) {
        SceneObject::MyMaterial material;
        // A filled pattern keeps a failed or short read from passing as real data: without it, a
        // texCount that was never written could happen to be the expected 0.
        std::memset(&material, 0xAB, sizeof(material));
        glBindBuffer(GL_UNIFORM_BUFFER, mesh.uniformBlockIndex);
        GLint size = 0;
        glGetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &size);
        // Four colours of four floats take 64 bytes, and shininess and texCount add 4 each, giving
        // 72. This is an EXPECT because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(size, 72);
        glGetBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof(material), &material);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
        return material;
    }

    // Size in bytes of the buffer behind an enabled attribute of the mesh's
    // vertex array, or -1 when the attribute is not enabled.
    static GLint attributeBufferSize(const SceneObject::MyMesh& mesh, GLint location) {
        // Enabled flags and attribute buffers are recorded in the vertex array, so it must be
        // bound before either query.
        glBindVertexArray(mesh.vao);
        GLint enabled = 0, buffer = 0, size = -1;
        // If the query fails, as it does for a location of -1 cast to unsigned, enabled keeps its
        // 0 and the result is -1.
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        glBindVertexArray(0);
        if (!enabled) return -1;
        // The size can only be asked of a bound buffer, and the GL_ARRAY_BUFFER binding is not
        // part of the vertex array, so the name found above is bound explicitly.
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return size;
    }

    // Reads the whole element buffer of a mesh as unsigned ints. Binding the vertex array is
    // enough to select it, since the element buffer binding is stored there; a cube's 144 bytes
    // come back as 36 indices.
    static std::vector<unsigned> indices(const SceneObject::MyMesh& mesh) {
        glBindVertexArray(mesh.vao);
        GLint buffer = 0, size = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &buffer);
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        std::vector<unsigned> data(static_cast<size_t>(size) / sizeof(unsigned));
        // A mesh without triangles has nothing to read, and the vector's pointer may then be null.
        if (!data.empty()) glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, size, data.data());
        // Unbinding has to wait until the read is done, because it also takes the element buffer
        // binding away.
        glBindVertexArray(0);
        return data;
    }

    // Returns level 0 as RGBA bytes, whatever format GL stores, beginning with the row GL holds
    // first. A texture without an image reports 0 x 0 and gives an empty vector.
    static std::vector<uint8_t> texturePixels(GLuint texture, int* width = nullptr) {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        // Four bytes per pixel also keep every row a multiple of 4, so GL's default pack alignment
        // adds no padding: a 2 x 2 image is exactly 16 bytes.
        std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 4));
        if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        if (width != nullptr) *width = w;
        return pixels;
    }

    // Compares with a tolerance of a few float steps, since the colours start as decimal text that
    // binary floats cannot always hold exactly.
    static void expectColour(const float actual[4], float r, float g, float b, float a) {
        EXPECT_FLOAT_EQ(actual[0], r);
        EXPECT_FLOAT_EQ(actual[1], g);
        EXPECT_FLOAT_EQ(actual[2], b);
        EXPECT_FLOAT_EQ(actual[3], a);
    }
};

TEST_F(SceneImportTest, CubeGetsOneHullItsSphereAndCornersAndPathsWithBackslashesLoad) {
    writeFile("models/cube.obj", scenetest::cubeObj("cube.mtl", "boxy"));
    // Texture paths are relative to the working directory, written the
    // Windows way as in the game's files.
    writeFile("models/cube.mtl", "newmtl boxy\nKd 0.25 0.5 0.75\nNs 12\nmap_Kd tex\\c.png\n");
    // The pixels are listed top row first: (10, 20, 30) and (40, 50, 60) above (70, 80, 90) and
    // (100, 110, 120). All four differ, so a flipped or mirrored load shows up.
    scenetest::writePng("tex/c.png", 2, 2, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255});

    std::string out;
    auto cube = load(".\\models\\cube.obj", &out);
    // The order is part of the check: the texture line comes before the material's name, so
    // textures are handled before meshes. The diffuse colour is printed with dashes between its
    // parts, and "obj init" ends a build.
    EXPECT_EQ(out, "TEX FOUNDtex\\c.png\nMaterial Name:  boxy\n0.25-0.5-0.75\nobj init\n");

    ASSERT_EQ(cube->meshes.size(), 1u);
    const SceneObject::MyMesh& mesh = cube->meshes[0];
    // Six sides of two triangles each.
    EXPECT_EQ(mesh.numFaces, 12);
    EXPECT_EQ(mesh.transform, glm::mat4(1.0f));
    EXPECT_NEAR(glm::length(mesh.center), 0.0f, 1e-6f);
    // The sphere reaches from the centre (0, 0, 0) to a corner such as (1, 1, 1), a distance of
    // the square root of 3.
    EXPECT_NEAR(mesh.radius, std::sqrt(3.0f), 1e-5f);

    // Corner order is x fastest, then y, then z, so the index is x + 2y + 4z with 0 for the low
    // side and 1 for the high one. Corner 5 is high x, low y, high z: (1, -1, 1).
    const glm::vec3 corners[8] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                  {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cube->boundingCorners[i], corners[i]) << "corner " << i;

    ASSERT_NE(cube->collisionShape, nullptr);
    // A single mesh gives a bare hull, not a compound with one child.
    EXPECT_EQ(cube->collisionShape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    EXPECT_FLOAT_EQ(cube->collisionShape->getMargin(), 0.01f);
    // Every vertex of the mesh is a hull point, in model units.
    auto* hull = static_cast<btConvexHullShape*>(cube->collisionShape);
    // Only a lower limit, since a corner can be stored more than once when its sides need
    // different normals or texture coordinates.
    EXPECT_GE(hull->getNumPoints(), 8);
    // Starting both at the origin works because the cube surrounds it; for a shape lying to one
    // side, the origin would wrongly count as a point.
    btVector3 lo(0, 0, 0), hi(0, 0, 0);
    for (int i = 0; i < hull->getNumPoints(); ++i) {
        lo.setMin(hull->getUnscaledPoints()[i]);
        hi.setMax(hull->getUnscaledPoints()[i]);
    }
    EXPECT_EQ(lo, btVector3(-1, -1, -1));
    EXPECT_EQ(hi, btVector3(1, 1, 1));

    // The texture is found through the backslash path and loaded bottom row
    // first: the PNG's lower-left pixel (70, 80, 90) comes first.
    ASSERT_EQ(cube->textureIdMap.size(), 1u);
    EXPECT_EQ(cube->textureIdMap.begin()->first, "tex\\c.png");
    EXPECT_NE(mesh.texIndex, 0u);
    EXPECT_EQ(cube->getTextureId(), mesh.texIndex);
    const std::vector<uint8_t> pixels = texturePixels(mesh.texIndex);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{70, 80, 90, 255}));
    // Bytes 12 to 15 are the last pixel in GL's order, the PNG's upper right one.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.end()), (std::vector<uint8_t>{40, 50, 60, 255}));

    const SceneObject::MyMaterial material = readMaterial(mesh);
    // Kd gives only three numbers; the alpha of 1 is added during import.
    expectColour(material.diffuse, 0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_FLOAT_EQ(material.shininess, 12.0f);
    EXPECT_EQ(material.texCount, 1);

    // Separate tightly packed buffers: 12 bytes per position and normal, 8 per
    // texture coordinate, 12 per face.
    const GLint normalLoc = glGetAttribLocation(shader->program, "normal");
    const GLint texCoordLoc = glGetAttribLocation(shader->program, "texCoord");
    // Positions are at attribute 3, and their buffer gives the vertex count the other two must
    // match. With 24 vertices, for example, positions and normals take 288 bytes each and texture
    // coordinates 192.
    const int vertices = attributeBufferSize(mesh, 3) / 12;
    EXPECT_GE(vertices, 8);
    EXPECT_EQ(attributeBufferSize(mesh, normalLoc), vertices * 12);
    EXPECT_EQ(attributeBufferSize(mesh, texCoordLoc), vertices * 8);
    EXPECT_EQ(indices(mesh).size(), 36u);
}

// The constructor takes the matrix by reference and scales it in place, so the caller sees the
// change. The collision shape must stay in model units.
TEST_F(SceneImportTest, ScaleChangesTheCallersMatrixButNotTheShape) {
    writeFile("cube.obj", scenetest::cubeObj("none.mtl", "x"));
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    // glm::scale multiplies on the right, so the translation stays (1, 2, 3) and only the axes
    // double.
    const glm::mat4 expected = glm::scale(matrix, glm::vec3(2.0f));
    // The constructor is called directly here, so its output is captured by hand and dropped. A
    // capture must be ended before another can begin.
    testing::internal::CaptureStdout();
    SceneObject object(matrix, shader.get(), 2.0f, "cube.obj", 3, "dynamic");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(matrix, expected);
    EXPECT_EQ(object.modelMatrix, expected);
    EXPECT_EQ(object.mode, 3);
    EXPECT_EQ(object.type, "dynamic");
    auto* hull = static_cast<btConvexHullShape*>(object.collisionShape);
    // Taking absolute values turns each of the cube's corners into (1, 1, 1), so one comparison
    // covers them all; a baked-in scale would give (2, 2, 2).
    for (int i = 0; i < hull->getNumPoints(); ++i)
        EXPECT_EQ(hull->getUnscaledPoints()[i].absolute(), btVector3(1, 1, 1));
    // Unscaled points would not reveal a scale set on the shape itself, so that is checked
    // separately.
    EXPECT_EQ(hull->getLocalScaling(), btVector3(1, 1, 1));
}

TEST_F(SceneImportTest, ThreeMeshesGiveACompoundOfThreeHulls) {
    // Each face has its own material, which makes the importer produce three meshes. They lie
    // apart and differ in size, so mixed-up points or bounds are noticed.
    writeFile("three.obj",
              "mtllib three.mtl\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "v 10 0 0\nv 11 0 0\nv 10 1 0\n"
              "v 0 0 5\nv 2 0 5\nv 0 4 6\n"
              "usemtl a\nf 1 2 3\nusemtl b\nf 4 5 6\nusemtl c\nf 7 8 9\n");
    writeFile("three.mtl", "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 1 0\nnewmtl c\nKd 0 0 1\n");
    auto object = load("three.obj");

    ASSERT_EQ(object->meshes.size(), 3u);
    ASSERT_NE(object->collisionShape, nullptr);
    ASSERT_TRUE(object->collisionShape->isCompound());
    auto* compound = static_cast<btCompoundShape*>(object->collisionShape);
    ASSERT_EQ(compound->getNumChildShapes(), 3);
    EXPECT_FLOAT_EQ(compound->getMargin(), 0.01f);
    for (int i = 0; i < 3; ++i) {
        const btTransform& t = compound->getChildTransform(i);
        // The hull points are already in the model's coordinates, so an offset or turn in a
        // child's transform would move them twice.
        EXPECT_EQ(t.getOrigin(), btVector3(0, 0, 0));
        EXPECT_EQ(t.getRotation(), btQuaternion(0, 0, 0, 1));
        ASSERT_EQ(compound->getChildShape(i)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        // A lone triangle is flat but still becomes a hull of its three points.
        EXPECT_EQ(static_cast<btConvexHullShape*>(compound->getChildShape(i))->getNumPoints(), 3);
    }
    // Each hull holds its own mesh's points, in model units.
    const btVector3* second = static_cast<btConvexHullShape*>(compound->getChildShape(1))->getUnscaledPoints();
    // The second mesh starts at x = 10, which neither of the others reaches.
    EXPECT_EQ(second[0].x(), 10.0f);

    // The corners are those of the last mesh; every mesh has its own sphere.
    EXPECT_EQ(object->boundingCorners[0], glm::vec3(0, 0, 5));
    // The highest x, y and z of the third mesh are taken separately: 2, 4 and 6 come from two
    // different vertices.
    EXPECT_EQ(object->boundingCorners[7], glm::vec3(2, 4, 6));
    EXPECT_EQ(object->meshes[1].center, glm::vec3(10.5f, 0.5f, 0.0f));
    // The centre is the middle of the bounding box, not the mean of the vertices: z runs from 5 to
    // 6 and gives 5.5, where the mean would be about 5.33.
    EXPECT_EQ(object->meshes[2].center, glm::vec3(1.0f, 2.0f, 5.5f));
    // The distance from that centre to the vertex (0, 0, 5), with differences of 1, 2 and 0.5.
    EXPECT_FLOAT_EQ(object->meshes[2].radius, std::sqrt(1.0f + 4.0f + 0.25f));
}

TEST_F(SceneImportTest, MaterialsTexturesAndTheirMessages) {
    // One face per material gives five meshes in the order first, second, third, broken, plain,
    // which the indices below rely on.
    writeFile("mats.obj",
              "mtllib mats.mtl\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
              "usemtl first\nf 1/1 2/2 3/3\n"
              "usemtl second\nf 1/1 3/3 2/2\n"
              "usemtl third\nf 2/2 1/1 3/3\n"
              "usemtl broken\nf 2/2 3/3 1/1\n"
              "usemtl plain\nf 3/3 1/1 2/2\n");
    // b.png is named twice and before a.png, so both the sharing of a texture and the order in
    // which names are handed out can be seen.
    writeFile("mats.mtl",
              "newmtl first\nKd 1 0 0\nmap_Kd tex/b.png\n"
              "newmtl second\nKd 0 1 0\nmap_Kd tex/b.png\n"
              "newmtl third\nKd 0 0 1\nmap_Kd tex/a.png\n"
              "newmtl broken\nKd 1 1 0\nmap_Kd tex/missing.png\n"
              "newmtl plain\nKa 1 0 0\nKd 0.2 0.4 0.6\nKs 0.5 0.5 0.5\nKe 0.1 0.2 0.3\nNs 7\n");
    scenetest::writeSolidPng("tex/a.png", 255, 0, 0);
    scenetest::writeSolidPng("tex/b.png", 0, 0, 255);

    std::string out;
    auto object = load("mats.obj", &out);
    ASSERT_EQ(object->meshes.size(), 5u);

    // One "TEX FOUND" per material naming a texture; one failure line for the
    // image that is not there; a name and diffuse line per mesh.
    std::istringstream lines(out);
    std::vector<std::string> texFound, names, diffuse, failures;
    for (std::string line; std::getline(lines, line);) {
        // Calling rfind with position 0 tests for a prefix only. Whatever matches no prefix and is
        // not "obj init" lands in diffuse, so an unexpected line makes that comparison fail
        // instead of being lost.
        if (line.rfind("TEX FOUND", 0) == 0)
            texFound.push_back(line);
        else if (line.rfind("Material Name:  ", 0) == 0)
            names.push_back(line.substr(16));
        else if (line.rfind("Couldn't load Image: ", 0) == 0)
            failures.push_back(line);
        else if (line != "obj init")
            diffuse.push_back(line);
    }
    EXPECT_EQ(std::count(texFound.begin(), texFound.end(), "TEX FOUNDtex/b.png"), 2);
    EXPECT_EQ(std::count(texFound.begin(), texFound.end(), "TEX FOUNDtex/a.png"), 1);
    // Two for b.png, one for a.png and one for missing.png, which is announced before its load
    // fails.
    EXPECT_EQ(texFound.size(), 4u);
    EXPECT_EQ(failures, std::vector<std::string>{"Couldn't load Image: tex/missing.png"});
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "third", "broken", "plain"}));
    EXPECT_EQ(diffuse, (std::vector<std::string>{"1-0-0", "0-1-0", "0-0-1", "1-1-0", "0.2-0.4-0.6"}));

    // Shared paths share one entry and one GL texture; names are handed out
    // in path order, not in the order the materials mention them.
    ASSERT_EQ(object->textureIdMap.size(), 3u);
    const GLuint a = object->textureIdMap.at("tex/a.png");
    const GLuint b = object->textureIdMap.at("tex/b.png");
    // The map sorts its keys, so a.png gets its GL name first although b.png is mentioned first.
    EXPECT_LT(a, b);
    EXPECT_EQ(object->meshes[0].texIndex, b);
    EXPECT_EQ(object->meshes[1].texIndex, b);
    EXPECT_EQ(object->meshes[2].texIndex, a);
    EXPECT_EQ(texturePixels(a)[0], 255);  // a.png is red
    EXPECT_EQ(texturePixels(b)[2], 255);  // b.png is blue

    // A missing image leaves its mesh untextured: the material colour shows,
    // not an empty (black) texture.
    EXPECT_EQ(object->textureIdMap.at("tex/missing.png"), 0u);
    EXPECT_EQ(object->meshes[3].texIndex, 0u);
    EXPECT_EQ(readMaterial(object->meshes[3]).texCount, 0);

    // The file's ambient colour is replaced; other colours come through.
    EXPECT_EQ(object->meshes[4].texIndex, 0u);
    const SceneObject::MyMaterial plain = readMaterial(object->meshes[4]);
    expectColour(plain.diffuse, 0.2f, 0.4f, 0.6f, 1.0f);
    // Ka asks for pure red here, so reading back 0.001 shows that the file's value was not used.
    expectColour(plain.ambient, 0.001f, 0.001f, 0.001f, 1.0f);
    expectColour(plain.specular, 0.5f, 0.5f, 0.5f, 1.0f);
    expectColour(plain.emissive, 0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ(plain.shininess, 7.0f);
    EXPECT_EQ(plain.texCount, 0);
}

TEST_F(SceneImportTest, AnImageBeyondTheGlLimitIsRefusedAndItsMeshKeepsItsColour) {
    GLint maxSide = 0;
    // The limit depends on the driver, so the fixture is sized from it to be one pixel too wide on
    // any machine.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ASSERT_GT(maxSide, 0);
    writeFile("wide.obj", scenetest::cubeObj("wide.mtl", "wide"));
    writeFile("wide.mtl", "newmtl wide\nKd 0.5 0.25 1\nmap_Kd tex/wide.png\n");
    // A single row keeps the file small: with a limit of 16384 it is 16385 pixels, or 65540 bytes
    // before compression.
    scenetest::writePng("tex/wide.png", maxSide + 1, 1,
                        std::vector<uint8_t>(static_cast<size_t>(maxSide + 1) * 4, 200));

    std::string out;
    auto object = load("wide.obj", &out);
    EXPECT_THAT(out,
                ::testing::HasSubstr("Image too large: tex/wide.png is " + std::to_string(maxSide + 1) +
                                     " x 1 pixels, over the GL limit of " + std::to_string(maxSide) + " per side\n"));
    ASSERT_EQ(object->meshes.size(), 1u);
    EXPECT_EQ(object->meshes[0].texIndex, 0u);
    const SceneObject::MyMaterial material = readMaterial(object->meshes[0]);
    EXPECT_EQ(material.texCount, 0);
    expectColour(material.diffuse, 0.5f, 0.25f, 1.0f, 1.0f);
}

// Needs no GL context, since the limit is passed in as a plain number.
TEST(TextureSizeRefusal, SidesAboveTheLimitOrPixelsOverTheBudgetAreRefused) {
    struct Case {
        long long width, height, maxSide;
        const char* refusal;  // empty: accepted
    };
    // At 4 bytes per pixel, 4096 x 4096 is exactly 64 MiB and accepted, while one more row is
    // refused. The side limit is reported first when both are broken, as in the last case, whose
    // byte count of 1.6e19 would not even fit in a long long.
    const Case cases[] = {
        {1, 1, 16384, ""},
        {16384, 1024, 16384, ""},
        {4096, 4096, 16384, ""},  // exactly the budget
        {16385, 1, 16384, "over the GL limit of 16384 per side"},
        {1, 4097, 4096, "over the GL limit of 4096 per side"},
        {4096, 4097, 16384, "over the budget of 64 MiB per texture"},
        {16384, 16384, 16384, "over the budget of 64 MiB per texture"},
        {2000000000, 2000000000, 16384, "over the GL limit of 16384 per side"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gx::scene::textureSizeRefusal(c.width, c.height, c.maxSide), c.refusal)
            << c.width << " x " << c.height;
}

// The OBJ reader fills in every colour, so the defaults are checked on a
// scene built in memory.
TEST_F(SceneImportTest, MaterialWithoutColoursTakesTheDefaults) {
    // A missing model leaves an empty but usable object, on which the two import steps can be run
    // by hand.
    auto object = load("nothing-here.obj");

    // The scene's destructor deletes its meshes, materials and arrays, so everything hung on it
    // must come from new, and each count must match its array.
    aiScene scene;
    scene.mNumMeshes = 1;
    scene.mMeshes = new aiMesh*[1];
    aiMesh* mesh = new aiMesh();
    scene.mMeshes[0] = mesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    scene.mNumMaterials = 1;
    scene.mMaterials = new aiMaterial*[1];
    scene.mMaterials[0] = new aiMaterial();
    aiString name("bare");
    // Only the name is set, so every colour and the shininess has to come from the defaults.
    scene.mMaterials[0]->AddProperty(&name, AI_MATKEY_NAME);

    testing::internal::CaptureStdout();
    // The same order as in a real load, textures before meshes. No "obj init" is expected, because
    // the constructor finished before the capture began.
    object->loadTextures(&scene);
    object->buildMeshes(&scene);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Material Name:  bare\n0.8-0.8-0.8\n");

    ASSERT_EQ(object->meshes.size(), 1u);
    const SceneObject::MyMaterial material = readMaterial(object->meshes[0]);
    expectColour(material.diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    expectColour(material.ambient, 0.001f, 0.001f, 0.001f, 1.0f);
    expectColour(material.specular, 0.0f, 0.0f, 0.0f, 1.0f);
    expectColour(material.emissive, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(material.shininess, 0.0f);
    EXPECT_EQ(material.texCount, 0);
    // No normals or texture coordinates: only the position buffer exists.
    EXPECT_EQ(attributeBufferSize(object->meshes[0], 3), 36);
    EXPECT_EQ(attributeBufferSize(object->meshes[0], glGetAttribLocation(shader->program, "normal")), -1);
    EXPECT_EQ(object->meshes[0].center, glm::vec3(1, 1, 0));
}

TEST_F(SceneImportTest, MissingModelPrintsBothLinesAndYieldsAnEmptyObject) {
    std::string out;
    auto object = load(".\\resources\\nowhere.obj", &out);
    // The path is printed as it was given, backslashes included, and a blank line follows it.
    EXPECT_EQ(out, "Couldn't open file: .\\resources\\nowhere.obj\n\nobj init\n");
    EXPECT_TRUE(object->meshes.empty());
    EXPECT_TRUE(object->textureIdMap.empty());
    EXPECT_EQ(object->collisionShape, nullptr);
    EXPECT_EQ(object->getTextureId(), 0u);
    // Without a mesh to measure, the corners are all zero rather than left unset.
    for (const glm::vec3& corner : object->boundingCorners) EXPECT_EQ(corner, glm::vec3(0.0f));
}

// The file opens but holds no geometry, so unlike a missing file it prints no error line; only the
// empty fields tell that nothing was loaded.
TEST_F(SceneImportTest, UnreadableModelIsEmptyWithoutAMessage) {
    writeFile("garbage.obj", "this is not a model\n");
    std::string out;
    auto object = load("garbage.obj", &out);
    EXPECT_EQ(out, "obj init\n");
    EXPECT_TRUE(object->meshes.empty());
    EXPECT_EQ(object->collisionShape, nullptr);
}

TEST_F(SceneImportTest, MeshWithoutTextureCoordinatesHasNoSuchBuffer) {
    // The form 1//1 names a position and a normal and leaves the texture coordinate out.
    writeFile("flat.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n");
    auto object = load("flat.obj");
    ASSERT_EQ(object->meshes.size(), 1u);
    const GLint texCoordLoc = glGetAttribLocation(shader->program, "texCoord");
    const GLint normalLoc = glGetAttribLocation(shader->program, "normal");
    EXPECT_EQ(attributeBufferSize(object->meshes[0], texCoordLoc), -1);
    EXPECT_EQ(attributeBufferSize(object->meshes[0], normalLoc), 36);
    EXPECT_EQ(object->meshes[0].texIndex, 0u);
    EXPECT_EQ(readMaterial(object->meshes[0]).texCount, 0);
}

TEST_F(SceneImportTest, LinePrimitivesAreLeftOutOfTheIndexBuffer) {
    // The line uses vertices of its own, so the triangle's indices stay 0, 1, 2.
    writeFile("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 5 5 5\nv 6 5 5\nf 1 2 3\nl 4 5\n");
    auto object = load("lines.obj");
    ASSERT_EQ(object->meshes.size(), 2u);  // sorting by primitive type splits them
    int triangles = 0, empty = 0;
    // The meshes are told apart by their face count, so the test does not depend on which one the
    // importer puts first.
    for (const SceneObject::MyMesh& mesh : object->meshes) {
        const std::vector<unsigned> data = indices(mesh);
        // numFaces counts triangles only: the line mesh reports 0 and its index buffer must be
        // empty.
        EXPECT_EQ(data.size(), static_cast<size_t>(3 * mesh.numFaces));
        if (mesh.numFaces == 1) {
            ++triangles;
            EXPECT_EQ(data, (std::vector<unsigned>{0, 1, 2}));
        } else if (mesh.numFaces == 0) {
            ++empty;
        }
    }
    EXPECT_EQ(triangles, 1);
    EXPECT_EQ(empty, 1);
    // The shape follows the number of meshes, so it is a compound even though one of the two has
    // no triangles.
    EXPECT_TRUE(object->collisionShape->isCompound());
}

TEST_F(SceneImportTest, TextureStaysValidAfterItsObjectIsGone) {
    writeFile("cube.obj", scenetest::cubeObj("cube.mtl", "t"));
    writeFile("cube.mtl", "newmtl t\nmap_Kd img.png\n");
    scenetest::writeSolidPng("img.png", 12, 34, 56);
    GLuint texture = 0;
    {
        // The object is destroyed at the end of this block; only the texture's name is carried out
        // of it.
        auto object = load("cube.obj");
        texture = object->getTextureId();
    }
    ASSERT_NE(texture, 0u);
    // Destroying the object must not delete the texture: both its name and its pixels are still
    // there.
    EXPECT_EQ(glIsTexture(texture), GL_TRUE);
    const std::vector<uint8_t> pixels = texturePixels(texture);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], 12);
    EXPECT_EQ(pixels[1], 34);
    EXPECT_EQ(pixels[2], 56);
}

}  // namespace
