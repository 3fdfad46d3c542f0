// The game's shader pair under Mesa: it builds, it declares every name the
// program feeds, and small fixture scenes show that its lighting, shadows,
// projected image and cel shading do what they are for.
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "app/Globals.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"
#include "scene/SceneObject.h"
#include "tests/GlContext.h"
#include "LightValues.h"

namespace {

const std::string vertexPath = std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.vert";
const std::string fragmentPath = std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.frag";

class ShaderPairTest : public testgl::GlTest {};

TEST_F(ShaderPairTest, BuildsAndDeclaresEveryNameTheProgramFeeds) {
    Shader shader(vertexPath, fragmentPath);
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    for (const char* name : {"model",
                             "meshModel",
                             "VP",
                             "makeShadow",
                             "mode",
                             "dbg_color",
                             "texUnit",
                             "texBool",
                             "camPos",
                             "numLights",
                             "shadowMatrix",
                             "shadowMap1",
                             "shadowMap2",
                             "shadowCubeMap",
                             "projectorVP",
                             "projectedTex",
                             "cellShadingAtt",
                             "cellShadingCol",
                             "drawLights",
                             "drawLightCount",
                             "drawShapedLight",
                             "vertexLights",
                             "vertexLightCount"})
        EXPECT_NE(glGetUniformLocation(shader.program, name), -1) << name;
    for (int i = 0; i < shaderif::MaxLights; ++i) {
        const LightUniformLocations& loc = shader.lightLocations[i];
        for (GLint l : {loc.position, loc.intensities, loc.attenuationConst, loc.attenuationLin, loc.attenuationQuad,
                        loc.ambientCoefficient, loc.coneAngle, loc.coneCosOuter, loc.coneCosInner, loc.coneDirection,
                        loc.depthMVP})
            EXPECT_NE(l, -1) << "allLights[" << i << "]";
    }
    EXPECT_EQ(glGetAttribLocation(shader.program, "position"), shaderif::PositionAttribute);
    EXPECT_GE(glGetAttribLocation(shader.program, "normal"), 4);
    EXPECT_GE(glGetAttribLocation(shader.program, "texCoord"), 4);

    const GLuint block = glGetUniformBlockIndex(shader.program, "Material");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(shader.program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // std140 may round the block up to a multiple of 16; the 72 bytes the
    // meshes upload must cover every member.
    EXPECT_GE(size, 72);
    EXPECT_LE(size, 80);
    const char* members[] = {"Material.diffuse",  "Material.ambient",   "Material.specular",
                             "Material.emissive", "Material.shininess", "Material.texCount"};
    GLuint indices[6];
    glGetUniformIndices(shader.program, 6, members, indices);
    GLint offsets[6];
    glGetActiveUniformsiv(shader.program, 6, indices, GL_UNIFORM_OFFSET, offsets);
    const GLint expected[6] = {0, 16, 32, 48, 64, 68};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(offsets[i], expected[i]) << members[i];
}

// The active uniforms of a linked program, by name, with their types.
std::map<std::string, GLenum> activeUniforms(GLuint program) {
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::map<std::string, GLenum> uniforms;
    for (GLint i = 0; i < count; ++i) {
        char name[128];
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        uniforms[name] = type;
    }
    return uniforms;
}

// The shadow passes' program comes from the same pair: it transforms the
// position and nothing else, so it samples no texture (no shadow map can be
// read while it is written) and shades nothing.
TEST_F(ShaderPairTest, DepthOnlyProgramKeepsThePositionTransformAlone) {
    Shader shader(vertexPath, fragmentPath);
    ASSERT_NE(shader.depthProgram, 0u);
    ASSERT_NE(shader.depthProgram, shader.program);
    const std::map<std::string, GLenum> uniforms = activeUniforms(shader.depthProgram);
    std::set<std::string> names;
    for (const auto& [name, type] : uniforms) {
        names.insert(name);
        EXPECT_EQ(type, static_cast<GLenum>(GL_FLOAT_MAT4)) << name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"model", "meshModel", "VP"}));
    GLint outputs = -1;
    glGetProgramInterfaceiv(shader.depthProgram, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(glGetAttribLocation(shader.depthProgram, "position"), shaderif::PositionAttribute);

    // The per-draw setters reach whichever program is current.
    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    shader.useDepth();
    EXPECT_TRUE(shader.depthOnly());
    shader.setModel(model);
    shader.setVP(glm::mat4(2.0f));
    glm::mat4 got(0.0f);
    glGetUniformfv(shader.depthProgram, shader.depthModelLoc, &got[0][0]);
    EXPECT_EQ(got, model);
    glGetUniformfv(shader.depthProgram, shader.depthVpLoc, &got[0][0]);
    EXPECT_EQ(got, glm::mat4(2.0f));
    shader.use();
    EXPECT_FALSE(shader.depthOnly());
    shader.setModel(model);
    glGetUniformfv(shader.program, shader.modelLoc, &got[0][0]);
    EXPECT_EQ(got, model);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ------------------------------------------------------------------ scenes

// A triangle soup with normals and texture coordinates, drawn the way the
// game draws meshes: positions at location 3, the other attributes where
// the program put them, visible sides wound clockwise (every pass culls
// GL_FRONT).
// The main pass's sky and particles draw with a third build of the pair:
// only what an unlit draw reads, so none of the lit path's code runs for
// their pixels, and the per-draw setters reach it while it is current.
TEST_F(ShaderPairTest, UnlitProgramHasNoLightingAndTakesThePerDrawValues) {
    Shader shader(vertexPath, fragmentPath);
    ASSERT_NE(shader.unlitProgram, 0u);
    ASSERT_NE(shader.unlitProgram, shader.program);
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.unlitProgram, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    std::set<std::string> names;
    for (const auto& [name, type] : activeUniforms(shader.unlitProgram)) names.insert(name);
    for (const char* needed : {"model", "meshModel", "VP", "mode", "texBool", "dbg_color", "texUnit"})
        EXPECT_EQ(names.count(needed), 1u) << needed;
    for (const std::string& name : names) {
        EXPECT_EQ(name.find("allLights"), std::string::npos) << name;
        EXPECT_EQ(name.find("shadow"), std::string::npos) << name;
        EXPECT_EQ(name.find("projected"), std::string::npos) << name;
        EXPECT_NE(name, "drawLightCount");
    }
    EXPECT_NE(glGetUniformBlockIndex(shader.unlitProgram, "Material"), GL_INVALID_INDEX);
    EXPECT_EQ(glGetAttribLocation(shader.unlitProgram, "position"), shaderif::PositionAttribute);

    const glm::mat4 model = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    shader.useUnlit();
    EXPECT_TRUE(shader.unlitOnly());
    EXPECT_EQ(shader.currentProgram(), shader.unlitProgram);
    shader.setModel(model);
    shader.setVP(glm::mat4(2.0f));
    shader.setMode(shaderif::SkyMode);
    shader.setDbgColor(glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    shader.selectNoLights();
    glm::mat4 got(0.0f);
    glGetUniformfv(shader.unlitProgram, shader.unlitModelLoc, &got[0][0]);
    EXPECT_EQ(got, model);
    glGetUniformfv(shader.unlitProgram, shader.unlitVpLoc, &got[0][0]);
    EXPECT_EQ(got, glm::mat4(2.0f));
    GLint mode = 0;
    glGetUniformiv(shader.unlitProgram, shader.unlitModeLoc, &mode);
    EXPECT_EQ(mode, shaderif::SkyMode);
    glm::vec4 tint(0.0f);
    glGetUniformfv(shader.unlitProgram, shader.unlitDbgColorLoc, &tint[0]);
    EXPECT_EQ(tint, glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    // The full program kept its own values.
    glGetUniformfv(shader.program, shader.modelLoc, &got[0][0]);
    EXPECT_EQ(got, glm::mat4(0.0f));
    shader.use();
    EXPECT_FALSE(shader.unlitOnly());
    EXPECT_EQ(shader.currentProgram(), shader.program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

struct TestMesh {
    GLuint vao = 0, buffers[3] = {0, 0, 0};
    GLsizei count = 0;
};

struct Soup {
    std::vector<float> p, n, t;
    // Quad a-b-c-d, counter-clockwise from the side that is meant to be
    // seen; stored clockwise like the game's models.
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
        const glm::vec3 normal = glm::normalize(glm::cross(b - a, d - a));
        const glm::vec3 corners[6] = {a, c, b, a, d, c};
        const glm::vec2 uvs[6] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 6; ++i) {
            p.insert(p.end(), {corners[i].x, corners[i].y, corners[i].z});
            n.insert(n.end(), {normal.x, normal.y, normal.z});
            t.insert(t.end(), {uvs[i].x, uvs[i].y});
        }
    }
    void floor(float half, float y) { quad({half, y, -half}, {-half, y, -half}, {-half, y, half}, {half, y, half}); }
    // The same floor in cells x cells quads.
    void floorGrid(float half, float y, int cells) {
        const float step = 2.0f * half / static_cast<float>(cells);
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const float x0 = -half + step * static_cast<float>(i), z0 = -half + step * static_cast<float>(j);
                const float x1 = x0 + step, z1 = z0 + step;
                quad({x1, y, z0}, {x0, y, z0}, {x0, y, z1}, {x1, y, z1});
            }
    }
    void box(glm::vec3 lo, glm::vec3 hi) {
        auto C = [&](int x, int y, int z) { return glm::vec3(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
        quad(C(1, 1, 0), C(0, 1, 0), C(0, 1, 1), C(1, 1, 1));
        quad(C(0, 0, 0), C(1, 0, 0), C(1, 0, 1), C(0, 0, 1));
        quad(C(1, 0, 1), C(1, 0, 0), C(1, 1, 0), C(1, 1, 1));
        quad(C(0, 0, 0), C(0, 0, 1), C(0, 1, 1), C(0, 1, 0));
        quad(C(0, 0, 1), C(1, 0, 1), C(1, 1, 1), C(0, 1, 1));
        quad(C(1, 0, 0), C(0, 0, 0), C(0, 1, 0), C(1, 1, 0));
    }
};

// A material with the defaults these scenes start from; written into the
// block through the game's own layout.
struct Material {
    glm::vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    glm::vec4 ambient{0.001f, 0.001f, 0.001f, 1.0f};
    glm::vec4 specular{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 emissive{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
    int texCount = 0;

    gx::scene::SceneObject::MyMaterial block() const {
        gx::scene::SceneObject::MyMaterial b{};
        for (int i = 0; i < 4; ++i) {
            b.diffuse[i] = diffuse[i];
            b.ambient[i] = ambient[i];
            b.specular[i] = specular[i];
            b.emissive[i] = emissive[i];
        }
        b.shininess = shininess;
        b.texCount = texCount;
        return b;
    }
};
using MaterialBlock = gx::scene::SceneObject::MyMaterial;

using lightvalues::light;

class ShadingTest : public testgl::GlTest {
protected:
    static constexpr int Size = 128;

    void SetUp() override {
        GlTest::SetUp();
        shader = std::make_unique<Shader>(vertexPath, fragmentPath);
        shader->use();
        glGenBuffers(1, &materialBuffer);
        glBindBuffer(GL_UNIFORM_BUFFER, materialBuffer);
        glBufferData(GL_UNIFORM_BUFFER, sizeof(MaterialBlock), nullptr, GL_DYNAMIC_DRAW);
        glUniformBlockBinding(shader->program, glGetUniformBlockIndex(shader->program, "Material"), 7);
        texBoolLoc = glGetUniformLocation(shader->program, "texBool");
        projectorLoc = glGetUniformLocation(shader->program, "projectorVP");
        setMaterial(Material{});
        // The frame's fixed state: depth test, front faces culled.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        shader->setModel(glm::mat4(1.0f));
        shader->setMeshModel(glm::mat4(1.0f));
        shader->setMode(shaderif::LevelMode);
        shader->setMakeShadow(0);
        shader->setBias(biasMatrix);
        shader->setCellShadingAtt(0);
        shader->setCellShadingCol(0);
        glUniform1i(texBoolLoc, 0);
        // A projector pointing straight up from far below paints nothing.
        setProjector(glm::vec3(0.0f, -500.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f));
        // Every light slot exists; unused ones are dark.
        for (int i = 0; i < shaderif::MaxLights; ++i)
            shader->setLight(light(glm::vec4(0, 10, 0, 1), glm::vec3(0.0f)), i);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    void TearDown() override {
        for (TestMesh& m : meshes) {
            glDeleteBuffers(3, m.buffers);
            glDeleteVertexArrays(1, &m.vao);
        }
        glDeleteBuffers(1, &materialBuffer);
        for (GLuint t : textures) glDeleteTextures(1, &t);
        glDeleteFramebuffers(1, &shadowFbo);
        shader.reset();
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        GlTest::TearDown();
    }

    TestMesh upload(const Soup& soup) {
        TestMesh m;
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(3, m.buffers);
        const GLint locations[3] = {shaderif::PositionAttribute, glGetAttribLocation(shader->program, "normal"),
                                    glGetAttribLocation(shader->program, "texCoord")};
        const std::vector<float>* data[3] = {&soup.p, &soup.n, &soup.t};
        for (int i = 0; i < 3; ++i) {
            glBindBuffer(GL_ARRAY_BUFFER, m.buffers[i]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data[i]->size() * sizeof(float)), data[i]->data(),
                         GL_STATIC_DRAW);
            glEnableVertexAttribArray(static_cast<GLuint>(locations[i]));
            glVertexAttribPointer(static_cast<GLuint>(locations[i]), i == 2 ? 2 : 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        glBindVertexArray(0);
        m.count = static_cast<GLsizei>(soup.p.size() / 3);
        meshes.push_back(m);
        return m;
    }

    void setMaterial(const Material& material) {
        glBindBuffer(GL_UNIFORM_BUFFER, materialBuffer);
        const MaterialBlock block = material.block();
        glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, &block);
        glBindBufferRange(GL_UNIFORM_BUFFER, 7, materialBuffer, 0, sizeof block);
    }

    void draw(const TestMesh& m) {
        glBindVertexArray(m.vao);
        glDrawArrays(GL_TRIANGLES, 0, m.count);
        glBindVertexArray(0);
    }

    // Camera looking straight down on the floor from `height`.
    void topCamera(float height = 20.0f) {
        const glm::vec3 eye(0.0f, height, 0.0f);
        const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        shader->setVP(glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) * view);
        shader->setCamPos(eye);
    }

    // Pixel of the world point p under the current top camera. Seen from
    // above with up = +z, world +x appears on the left of the image.
    glm::vec3 pixelAt(const std::string& pixels, glm::vec3 p, float height = 20.0f) {
        const glm::mat4 vp = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) *
                             glm::lookAt(glm::vec3(0.0f, height, 0.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        const glm::vec4 clip = vp * glm::vec4(p, 1.0f);
        const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * Size);
        const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * Size);
        const size_t i = static_cast<size_t>((y * Size + x) * 4);
        return glm::vec3(static_cast<unsigned char>(pixels[i]), static_cast<unsigned char>(pixels[i + 1]),
                         static_cast<unsigned char>(pixels[i + 2]));
    }

    void setProjector(glm::vec3 eye, glm::vec3 direction) {
        const glm::vec3 up = std::fabs(direction.y) > 0.9f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
        const glm::mat4 vp =
            glm::perspective(glm::radians(33.0f), 1.0f, 2.0f, 50.0f) * glm::lookAt(eye, eye + direction, up);
        glUniformMatrix4fv(projectorLoc, 1, GL_FALSE, &vp[0][0]);
    }

    GLuint texture2D(int w, int h, const std::vector<unsigned char>& rgba) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        textures.push_back(t);
        return t;
    }

    // A depth texture with comparison, as the lights make them.
    GLuint depthTexture(GLenum target, int size) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(target, t);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        if (target == GL_TEXTURE_CUBE_MAP) {
            glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
            for (int f = 0; f < 6; ++f)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_DEPTH_COMPONENT16, size, size, 0,
                             GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        }
        textures.push_back(t);
        return t;
    }

    // Depth pass like the lights' own: the depth-only program, front faces
    // culled, polygon offset 2, the light's matrix as "VP".
    void depthPass(const glm::mat4& lightVP, const std::vector<TestMesh>& casters, GLuint texture, GLenum face,
                   int size) {
        if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        if (face == GL_TEXTURE_2D)
            glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture, 0);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, face, texture, 0);
        glDrawBuffer(GL_NONE);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, size, size);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 0.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        shader->useDepth();
        shader->setModel(glm::mat4(1.0f));
        shader->setMeshModel(glm::mat4(1.0f));
        shader->setVP(lightVP);
        for (const TestMesh& m : casters) draw(m);
        shader->use();
        glPolygonOffset(0.0f, 0.0f);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // Every scene here fits in a sphere of radius 100 about the origin: the
    // draws get every light that can reach it.
    // With a longest edge, the far lights may be lit per vertex.
    std::string render(const std::vector<TestMesh>& scene, float lightRadius = 100.0f, float longestEdge = -1.0f,
                       float specularPeak = 1.0f) {
        testgl::OffscreenTarget target(Size, Size);
        EXPECT_TRUE(target.complete());
        shader->selectLights(glm::vec3(0.0f), lightRadius, longestEdge, specularPeak);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const TestMesh& m : scene) draw(m);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return target.readPixels();
    }

    static float brightness(glm::vec3 c) { return c.r + c.g + c.b; }

    static size_t distinctColours(const std::string& pixels) {
        std::set<unsigned> colours;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4)
            colours.insert(static_cast<unsigned char>(pixels[i]) | static_cast<unsigned char>(pixels[i + 1]) << 8 |
                           static_cast<unsigned char>(pixels[i + 2]) << 16);
        return colours.size();
    }

    std::unique_ptr<Shader> shader;
    GLuint materialBuffer = 0, shadowFbo = 0;
    GLint texBoolLoc = -1, projectorLoc = -1;
    std::vector<TestMesh> meshes;
    std::vector<GLuint> textures;
};

TEST_F(ShadingTest, PointLightIsBrighterNearItAndLightsOnlyTheSideFacingIt) {
    Soup floorSoup;
    floorSoup.floor(10.0f, 0.0f);
    const TestMesh floor = upload(floorSoup);
    // Light 3: no shadow map of its own, like the level's lamps.
    shader->setNumLights(4);
    shader->setLight(light(glm::vec4(-6.0f, 1.5f, 0.0f, 1.0f), glm::vec3(1.0f), 1.0f, 0.1f, 0.05f), 3);
    topCamera();
    const std::string lit = render({floor});
    const float near = brightness(pixelAt(lit, {-6.0f, 0.0f, 0.0f}));
    const float middle = brightness(pixelAt(lit, {0.0f, 0.0f, 0.0f}));
    const float far = brightness(pixelAt(lit, {6.0f, 0.0f, 0.0f}));
    EXPECT_GT(near, middle + 60.0f);
    EXPECT_GT(middle, far);

    // The same light under the floor lights nothing on its upper side.
    shader->setLight(light(glm::vec4(-6.0f, -1.5f, 0.0f, 1.0f), glm::vec3(1.0f), 1.0f, 0.1f, 0.05f), 3);
    const std::string below = render({floor});
    EXPECT_LT(brightness(pixelAt(below, {-6.0f, 0.0f, 0.0f})), near * 0.5f);
}

// A light left out of a draw's list changes none of its pixels: the same
// floor with a faint far light in the list and left out of it.
TEST_F(ShadingTest, LightLeftOutOfTheListChangesNoPixel) {
    Soup floorSoup;
    floorSoup.floor(10.0f, 0.0f);
    const TestMesh floor = upload(floorSoup);
    Material shiny;
    shiny.diffuse = glm::vec4(1.0f);
    shiny.specular = glm::vec4(1.0f);
    shiny.shininess = 4.0f;
    setMaterial(shiny);
    topCamera();
    shader->setNumLights(5);
    shader->setLight(light(glm::vec4(0.0f, 1.0f, 0.2f, 0.0f), glm::vec3(0.4f)), 3);
    // Just beyond its reach of the floor (radius about 14.2 about the origin).
    const glm::vec3 lamp(0.0f, 40.0f, 0.0f);
    LightData far = light(glm::vec4(lamp, 1.0f), glm::vec3(1.0f), 1.0f, 0.0f, 0.0f);
    float quadratic = 0.001f;
    far.attenuationQuad = quadratic;
    shader->setLight(far, 4);
    while (shader->lightReaches(4, glm::vec3(0.0f), 14.2f)) {
        quadratic *= 1.05f;
        far.attenuationQuad = quadratic;
        shader->setLight(far, 4);
    }
    ASSERT_TRUE(shader->lightReaches(4, glm::vec3(0.0f), 40.0f));
    const std::string without = render({floor}, 14.2f);
    const std::string with = render({floor}, 40.0f);
    int largest = 0;
    for (size_t i = 0; i < with.size(); ++i)
        largest =
            std::max(largest, std::abs(static_cast<unsigned char>(with[i]) - static_cast<unsigned char>(without[i])));
    EXPECT_LE(largest, 1);
    // And a light well within reach does change them.
    far.attenuationQuad = 0.0005f;
    shader->setLight(far, 4);
    const std::string brighter = render({floor}, 14.2f);
    EXPECT_GT(brightness(pixelAt(brighter, {0.0f, 0.0f, 0.0f})),
              brightness(pixelAt(without, {0.0f, 0.0f, 0.0f})) + 10.0f);
}

// A far, faint lamp that the draw's list hands to the vertex stage lights
// the floor as lighting every pixel does, within two steps of a channel;
// a near one, a shiny floor or cel shading keep it in the per-pixel loop.
TEST_F(ShadingTest, FarLampsLitPerVertexMatchLightingEveryPixel) {
    constexpr float Half = 10.0f;
    constexpr int Cells = 8;
    Soup floorSoup;
    floorSoup.floorGrid(Half, 0.0f, Cells);
    const TestMesh floor = upload(floorSoup);
    const float edge = 2.0f * Half / Cells * std::sqrt(2.0f);
    const float radius = Half * std::sqrt(2.0f);
    Material matte;
    matte.diffuse = glm::vec4(0.8f, 0.8f, 0.8f, 1.0f);
    Material sheen = matte;
    sheen.specular = glm::vec4(0.9f, 0.9f, 0.9f, 1.0f);
    sheen.shininess = 8.0f;
    topCamera();
    shader->setNumLights(4);
    const GLint vertexCountLoc = glGetUniformLocation(shader->program, "vertexLightCount");
    ASSERT_NE(vertexCountLoc, -1);
    const struct {
        const char* what;
        glm::vec3 lamp;
        float strength;
        const Material& material;
        int cel;
        bool perVertex;
    } cases[] = {
        {"far and faint, matte", {6.0f, 40.0f, -3.0f}, 0.4f, matte, 0, true},
        {"far and faint, shiny", {6.0f, 40.0f, -3.0f}, 0.4f, sheen, 0, false},
        {"near", {2.0f, 4.0f, 1.0f}, 0.4f, matte, 0, false},
        {"far and faint, cel shading on", {6.0f, 40.0f, -3.0f}, 0.4f, matte, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setMaterial(c.material);
        shader->setCellShadingAtt(c.cel);
        const float specularPeak = gx::scene::SceneObject::specularPeak(c.material.block());
        shader->setLight(light(glm::vec4(c.lamp, 1.0f), glm::vec3(c.strength), 1.0f, 0.002f, 0.001f), 3);
        const std::string perPixel = render({floor}, radius);
        const std::string split = render({floor}, radius, edge, specularPeak);
        GLint vertexLights = -1;
        glGetUniformiv(shader->program, vertexCountLoc, &vertexLights);
        EXPECT_EQ(vertexLights, c.perVertex ? 1 : 0);
        int largest = 0;
        for (size_t i = 0; i < split.size(); ++i)
            largest = std::max(
                largest, std::abs(static_cast<unsigned char>(split[i]) - static_cast<unsigned char>(perPixel[i])));
        EXPECT_LE(largest, 2);
        // The lamp itself shows: it is lit, not left out.
        shader->setLight(light(glm::vec4(c.lamp, 1.0f), glm::vec3(0.0f), 1.0f, 0.002f, 0.001f), 3);
        const std::string dark = render({floor}, radius);
        EXPECT_GT(brightness(pixelAt(split, {0.0f, 0.0f, 0.0f})),
                  brightness(pixelAt(dark, {0.0f, 0.0f, 0.0f})) + 30.0f);
    }
    shader->setCellShadingAtt(0);
}

// Each kind of light lights its own shape wherever it sits: the fragment
// stage's loop takes point lights only, so a spot or a direction in an
// unshadowed slot is lit beside the loop, and a second one in the same draw
// at the vertices. A spot that reached the loop would light the whole floor,
// a direction there would light it as a lamp near the floor, and a light
// that fell between the paths would leave its pool dark.
TEST_F(ShadingTest, SpotsAndDirectionsLightTheirOwnShapeInAnySlot) {
    Soup floorSoup;
    floorSoup.floorGrid(10.0f, 0.0f, 16);
    const TestMesh floor = upload(floorSoup);
    topCamera();
    shader->setNumLights(7);
    const auto spotOver = [](glm::vec3 ground) {
        LightData l =
            light(glm::vec4(ground + glm::vec3(0.0f, 8.0f, 0.0f), 1.0f), glm::vec3(1.0f), 1.0f, 0.002f, 0.001f);
        l.coneAngle = 15.0f;
        l.coneDirection = glm::vec4(0.0f, -1.0f, 0.0f, 1.0f);
        return l;
    };
    const glm::vec3 poolA(-5.0f, 0.0f, -5.0f), poolB(5.0f, 0.0f, 5.0f), aside(5.0f, 0.0f, -5.0f);
    const LightData sideways = light(glm::vec4(0.3f, 1.0f, 0.2f, 0.0f), glm::vec3(0.5f));
    const LightData dark = light(glm::vec4(0, 10, 0, 1), glm::vec3(0.0f));
    struct Slot {
        int index;
        LightData data;
    };
    const struct {
        const char* what;
        std::vector<Slot> slots;
        std::vector<glm::vec3> pools;  // lit by a spot of the case
        bool direction;                // the floor is lit evenly as well
    } cases[] = {
        {"a spot in an unshadowed slot", {{4, spotOver(poolA)}}, {poolA}, false},
        {"a direction in an unshadowed slot", {{3, sideways}}, {}, true},
        {"a direction and a spot", {{3, sideways}, {5, spotOver(poolA)}}, {poolA}, true},
        {"two spots", {{4, spotOver(poolA)}, {6, spotOver(poolB)}}, {poolA, poolB}, false},
    };
    for (int i = 3; i < 7; ++i) shader->setLight(dark, i);
    const std::string unlit = render({floor});
    const float base = brightness(pixelAt(unlit, aside));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Slot& slot : c.slots) shader->setLight(slot.data, slot.index);
        const std::string lit = render({floor});
        // Outside every pool: dark, or lit by the direction alone and as much
        // at the far corners of the floor as beside the pools.
        if (c.direction)
            EXPECT_GT(brightness(pixelAt(lit, aside)), base + 150.0f);
        else
            EXPECT_NEAR(brightness(pixelAt(lit, aside)), base, 12.0f);
        EXPECT_NEAR(brightness(pixelAt(lit, {-5.0f, 0.0f, 5.0f})), brightness(pixelAt(lit, aside)), 3.0f);
        for (const glm::vec3& pool : c.pools)
            EXPECT_GT(brightness(pixelAt(lit, pool)), brightness(pixelAt(lit, aside)) + 150.0f) << pool.x;
        for (const Slot& slot : c.slots) shader->setLight(dark, slot.index);
    }
}

// The light's view of the scene goes into a depth map; a floor point behind
// the box (seen from the light) is darker than one in the open, and it is
// the box's depth that darkens it.
struct ShadowCase {
    const char* name;
    int index;  // which light slot: 0, 1 (2D maps) or 2 (cube map)
};

void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class ShadowTest : public ShadingTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(ShadowTest, BoxShadowFallsOnTheFloor) {
    const int index = GetParam().index;
    Soup floorSoup, boxSoup;
    floorSoup.floor(10.0f, 0.0f);
    boxSoup.box({-1.0f, 0.0f, -1.0f}, {1.0f, 2.0f, 1.0f});
    const TestMesh floor = upload(floorSoup), box = upload(boxSoup);

    // Light above and to the +x side: the shadow falls towards -x.
    const glm::vec3 lightPos(6.0f, 6.0f, 0.0f);
    LightData l = light(glm::vec4(lightPos, index == 0 ? 0.0f : 1.0f), glm::vec3(1.0f), 1.0f, 0.0f, 0.002f);
    GLuint map = 0;
    auto fill = [&](const std::vector<TestMesh>& casters) {
        if (index == 2) {
            map = depthTexture(GL_TEXTURE_CUBE_MAP, 256);
            const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
            const glm::vec3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
            const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.2f, 100.0f);
            for (int f = 0; f < 6; ++f)
                depthPass(projection * glm::lookAt(lightPos, lightPos + dirs[f], ups[f]), casters, map,
                          GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f), 256);
        } else {
            map = depthTexture(GL_TEXTURE_2D, 512);
            const glm::vec3 target(0.0f);
            glm::mat4 projection;
            if (index == 0) {
                projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 1000.0f);
            } else {
                l.coneAngle = 40.0f;
                l.coneDirection = glm::vec4(target - lightPos, 1.0f);
                projection = glm::perspective(glm::radians(80.0f), 1.0f, 2.0f, 250.0f);
            }
            l.depthMVP = projection * glm::lookAt(lightPos, target, glm::vec3(0.0f, 1.0f, 0.0f));
            depthPass(l.depthMVP, casters, map, GL_TEXTURE_2D, 512);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        shader->setLight(l, index);
        if (index == 2)
            shader->setShadowCubeMap(map);
        else
            shader->setShadowMap(index, map);
        shader->setNumLights(index + 1);
        topCamera();
    };

    fill({floor, box});
    const std::string shadowed = render({floor, box});
    // The point on the floor behind the box, seen from the light.
    const glm::vec3 behind(-2.5f, 0.0f, 0.0f);
    const glm::vec3 open(-2.5f, 0.0f, 5.0f);
    const float inShadow = brightness(pixelAt(shadowed, behind));
    const float inLight = brightness(pixelAt(shadowed, open));
    EXPECT_LT(inShadow, inLight * 0.75f) << "shadow " << inShadow << ", light " << inLight;
    // No acne: the open floor is lit evenly.
    EXPECT_NEAR(brightness(pixelAt(shadowed, {-2.5f, 0.0f, 6.0f})), inLight, 30.0f);

    // Without the box in the depth map, the same point is lit.
    fill({floor});
    const std::string unshadowed = render({floor, box});
    EXPECT_GT(brightness(pixelAt(unshadowed, behind)), inShadow + 40.0f);
}

INSTANTIATE_TEST_SUITE_P(Lights, ShadowTest,
                         ::testing::Values(ShadowCase{"Directional", 0}, ShadowCase{"Spot", 1}, ShadowCase{"Point", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShadingTest, ProjectedImageFallsInsideTheConeAndNotOutsideOrBehind) {
    Soup floorSoup;
    floorSoup.floor(10.0f, 0.0f);
    const TestMesh floor = upload(floorSoup);
    shader->setNumLights(4);
    shader->setLight(light(glm::vec4(0.0f, 1.0f, 0.0f, 0.0f), glm::vec3(0.9f)), 3);
    // Pure red slide on unit 5.
    const GLuint slide = texture2D(2, 2, std::vector<unsigned char>(16, 0));
    glBindTexture(GL_TEXTURE_2D, slide);
    const unsigned char red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, red);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, slide);
    glUniform1i(glGetUniformLocation(shader->program, "projectedTex"), 5);
    glActiveTexture(GL_TEXTURE0);
    topCamera();

    auto reddish = [](glm::vec3 c) { return c.r > c.g + 60.0f && c.r > c.b + 60.0f; };
    // Projector 10 above (-4, 0, 0), looking down: its 33 degree cone
    // covers a disc of radius about 3 there.
    setProjector({-4.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    const std::string down = render({floor});
    EXPECT_TRUE(reddish(pixelAt(down, {-4.0f, 0.0f, 0.0f})));
    EXPECT_FALSE(reddish(pixelAt(down, {4.0f, 0.0f, 0.0f})));
    EXPECT_FALSE(reddish(pixelAt(down, {-4.0f, 0.0f, 5.0f})));

    // Turned away from the floor, the mirrored cone behind it paints nothing.
    setProjector({-4.0f, -10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    const std::string away = render({floor});
    EXPECT_FALSE(reddish(pixelAt(away, {-4.0f, 0.0f, 0.0f})));
    // Beyond the far plane (50) neither.
    setProjector({-4.0f, 60.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    EXPECT_FALSE(reddish(pixelAt(render({floor}), {-4.0f, 0.0f, 0.0f})));
}

// A smooth fall-off under one point light, rendered with and without the
// cel-shading parameters: each parameter cuts the number of colours.
TEST_F(ShadingTest, CelShadingReducesTheColoursOfTheSameView) {
    Soup floorSoup;
    floorSoup.floor(10.0f, 0.0f);
    const TestMesh floor = upload(floorSoup);
    Material m;
    m.diffuse = glm::vec4(0.9f, 0.6f, 0.3f, 1.0f);
    setMaterial(m);
    shader->setNumLights(4);
    shader->setLight(light(glm::vec4(-3.0f, 2.0f, 1.0f, 1.0f), glm::vec3(1.0f), 1.0f, 0.05f, 0.02f), 3);
    topCamera();
    const size_t plain = distinctColours(render({floor}));
    shader->setCellShadingCol(3);
    const size_t colourBands = distinctColours(render({floor}));
    shader->setCellShadingCol(0);
    shader->setCellShadingAtt(3);
    const size_t lightBands = distinctColours(render({floor}));
    EXPECT_GT(plain, 40u);
    EXPECT_LT(colourBands * 4, plain) << colourBands << " vs " << plain;
    EXPECT_LT(lightBands * 2, plain) << lightBands << " vs " << plain;
    // More bands, more colours: each step is visible.
    shader->setCellShadingAtt(0);
    shader->setCellShadingCol(1);
    const size_t oneBand = distinctColours(render({floor}));
    EXPECT_LT(oneBand, colourBands);
}

TEST_F(ShadingTest, SkyIsUnlitAndDebugLinesAreFlat) {
    Soup floorSoup;
    floorSoup.floor(10.0f, 0.0f);
    const TestMesh floor = upload(floorSoup);
    Material m;
    m.diffuse = glm::vec4(0.2f, 0.4f, 0.8f, 1.0f);
    setMaterial(m);
    shader->setNumLights(0);
    topCamera();
    shader->setMode(shaderif::SkyMode);
    const glm::vec3 sky = pixelAt(render({floor}), {3.0f, 0.0f, 3.0f});
    EXPECT_NEAR(sky.r, 0.2f * 255.0f, 2.0f);
    EXPECT_NEAR(sky.g, 0.4f * 255.0f, 2.0f);
    EXPECT_NEAR(sky.b, 0.8f * 255.0f, 2.0f);
    shader->setMode(shaderif::LinesMode);
    shader->setDbgColor(glm::vec4(1.0f, 0.5f, 0.0f, 1.0f));
    const glm::vec3 line = pixelAt(render({floor}), {3.0f, 0.0f, 3.0f});
    EXPECT_NEAR(line.r, 255.0f, 1.0f);
    EXPECT_NEAR(line.g, 128.0f, 1.0f);
    EXPECT_NEAR(line.b, 0.0f, 1.0f);
}

// Particles: one instanced quad per particle, turned to face whatever
// camera draws it, textured and tinted by "dbg_color".
TEST_F(ShadingTest, ParticleQuadsFaceTheCameraAndTakeTheTint) {
    GLuint vao = 0, buffers[3] = {0, 0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(3, buffers);
    const float quad[12] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, -0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 0.0f};
    const float centreSize[4] = {0.0f, 0.0f, 0.0f, 4.0f};
    const unsigned char colour[4] = {255, 255, 255, 255};
    const void* data[3] = {quad, centreSize, colour};
    const GLsizeiptr sizes[3] = {sizeof quad, sizeof centreSize, sizeof colour};
    const GLuint locations[3] = {shaderif::QuadCornerAttribute, shaderif::ParticleCentreSizeAttribute,
                                 shaderif::ParticleColourAttribute};
    for (int i = 0; i < 3; ++i) {
        glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
        glBufferData(GL_ARRAY_BUFFER, sizes[i], data[i], GL_STATIC_DRAW);
        glEnableVertexAttribArray(locations[i]);
        if (i == 2)
            glVertexAttribPointer(locations[i], 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, nullptr);
        else
            glVertexAttribPointer(locations[i], i == 0 ? 3 : 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        glVertexAttribDivisor(locations[i], i == 0 ? 0 : 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture2D(1, 1, {255, 255, 255, 255}));
    shader->setMode(shaderif::ParticlesMode);
    shader->setDbgColor(glm::vec4(1.0f, 0.5f, 0.0f, 1.0f));
    glDisable(GL_CULL_FACE);

    // Seen from the side (along -x) and from above: a quad that kept its
    // own plane would be edge-on in the first view.
    const glm::vec3 eyes[2] = {{20.0f, 0.0f, 0.0f}, {0.0f, 20.0f, 0.0f}};
    const glm::vec3 ups[2] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int v = 0; v < 2; ++v) {
        shader->setVP(glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 1000.0f) *
                      glm::lookAt(eyes[v], glm::vec3(0.0f), ups[v]));
        testgl::OffscreenTarget target(Size, Size);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindVertexArray(vao);
        glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, 1);
        glBindVertexArray(0);
        const std::string pixels = target.readPixels();
        // 4 units wide at 20 away under a 60 degree lens: about 22 pixels.
        int covered = 0;
        for (int x = 0; x < Size; ++x) {
            const size_t i = static_cast<size_t>(((Size / 2) * Size + x) * 4);
            if (static_cast<unsigned char>(pixels[i]) > 200) ++covered;
        }
        EXPECT_NEAR(covered, 22, 3) << "view " << v;
        const size_t centre = static_cast<size_t>(((Size / 2) * Size + Size / 2) * 4);
        EXPECT_NEAR(static_cast<unsigned char>(pixels[centre + 1]), 128, 2);
        EXPECT_EQ(static_cast<unsigned char>(pixels[centre + 2]), 0);
    }
    glEnable(GL_CULL_FACE);
    glDeleteBuffers(3, buffers);
    glDeleteVertexArrays(1, &vao);
}

}  // namespace
