// The shader program: fatal messages for missing, broken and unlinkable
// files, the location cache, and what the texture setters leave bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "GlContext.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace {

// Writes small GLSL sources to temporary files, builds Shader objects from them and asks OpenGL
// what the programs and texture units then hold, so the results are judged by the driver's state.
// The sources use POSITION_ATTRIBUTE and MAX_LIGHTS without defining them, so they compile only if
// Shader supplies both. Builds that end the process run in a child process, judged by its exit
// code and standard error. The other tests make a program current before calling its setters,
// because uniforms are written to the current program.
const char* const vertexSource = R"(#version 330 core
layout(location = POSITION_ATTRIBUTE) in vec3 position;
uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;
void main() { gl_Position = VP * model * meshModel * vec4(position, 1.0); }
)";

// Uses every light member so none is optimised away.
const char* const fragmentSource = R"(#version 330 core
struct Light {
    vec4 position; vec4 intensities;
    float attenuationConst; float attenuationLin; float attenuationQuad;
    float ambientCoefficient; float coneAngle; vec4 coneDirection; mat4 depthMVP;
};
uniform Light allLights[MAX_LIGHTS];
uniform int numLights;
uniform int mode;
uniform int cellShadingAtt;
uniform int cellShadingCol;
uniform vec4 dbg_color;
uniform sampler2D texUnit;
uniform sampler2DShadow shadowMap1;
uniform sampler2DShadow shadowMap2;
uniform samplerCubeShadow shadowCubeMap;
out vec4 colour;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < numLights; ++i) {
        Light l = allLights[i];
        sum += l.position + l.intensities + l.coneDirection + l.depthMVP[3]
             + vec4(l.attenuationConst + l.attenuationLin + l.attenuationQuad + l.ambientCoefficient + l.coneAngle);
    }
    sum += texture(texUnit, vec2(0.5)) + vec4(texture(shadowMap1, vec3(0.5)) + texture(shadowMap2, vec3(0.5))
         + texture(shadowCubeMap, vec4(1.0, 0.0, 0.0, 0.5)));
    colour = sum * float(mode + cellShadingAtt + cellShadingCol) + dbg_color;
}
)";

// File names are appended to this path without a separator, so it relies on TempDir() ending in
// one.
std::string dir() { return ::testing::TempDir(); }

// Each test passes its own file names, so tests running at the same time in one temporary
// directory do not overwrite each other's sources.
std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir() + name;
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before a Shader opens it.
    std::ofstream(path) << text;
    return path;
}

class ShaderTest : public testgl::GlTest {};
// Derives from the plain test class, so the fixture itself sets up no GL context in the parent.
// GoogleTest also runs suites whose names end in DeathTest before the others.
class ShaderDeathTest : public ::testing::Test {
protected:
    // The child process re-runs the test from the start and makes its own
    // context rather than inheriting a forked one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The pattern is anchored at both ends, so a second message after the vertex one would fail the
// match. The path goes into it unescaped; its dots still match themselves.
TEST_F(ShaderDeathTest, MissingVertexFileEndsBeforeTheFragmentFile) {
    const std::string vert = dir() + "does-not-exist.vert";
    const std::string frag = dir() + "also-missing.frag";
    // Only the vertex path is named: the fragment file is never opened.
    EXPECT_EXIT(
        {
            testgl::context();
            Shader s(vert, frag);
        },
        ::testing::ExitedWithCode(1), "^Failed to open shader file: " + vert + "\n$");
}

// Standard output is redirected inside the death statement, so only the child's stream changes and
// the parent's test report is unaffected. Exit code 3 tells a failed redirect apart from the
// expected 1.
TEST_F(ShaderDeathTest, CompileErrorPrintsTheLogOnStandardErrorOnly) {
    const std::string vert = write("ok.vert", vertexSource);
    const std::string frag = write("broken.frag", "#version 330 core\nvoid main() { this is not glsl; }\n");
    const std::string outFile = dir() + "compile-stdout.txt";
    EXPECT_EXIT(
        {
            testgl::context();
            if (!std::freopen(outFile.c_str(), "w", stdout)) std::exit(3);
            Shader s(vert, frag);
        },
        ::testing::ExitedWithCode(1), "^Failed to compile shader\n.*[Ee]rror.*");
    // EXPECT_EXIT has waited for the child to end, so the file is complete by now. If it is empty,
    // inserting its buffer only sets the fail bit on the string stream and the text stays "".
    std::ifstream out(outFile);
    std::stringstream text;
    text << out.rdbuf();
    EXPECT_EQ(text.str(), "");
}

// The ".+" after the heading needs at least one character of log, so a bare heading does not pass.
TEST_F(ShaderDeathTest, LinkFailureIsFatalWithTheLinkLog) {
    const std::string vert = write("ok2.vert", vertexSource);
    // Compiles alone, but the function it calls is defined nowhere.
    const std::string frag = write("unlinkable.frag",
                                   "#version 330 core\nvec4 missingFunction();\nout vec4 c;\n"
                                   "void main() { c = missingFunction(); }\n");
    EXPECT_EXIT(
        {
            testgl::context();
            Shader s(vert, frag);
        },
        ::testing::ExitedWithCode(1), "^Failed to link shader program\n.+");
}

TEST_F(ShaderTest, CachesLocationsAndToleratesMissingUniforms) {
    const std::string vert = write("full.vert", vertexSource);
    const std::string frag = write("full.frag", fragmentSource);
    Shader shader(vert, frag);
    // Stops here on a failed build, since the location checks below mean nothing without a
    // program.
    ASSERT_NE(shader.program, 0u);
    EXPECT_NE(shader.modeLoc, -1);
    EXPECT_NE(shader.vpLoc, -1);
    EXPECT_NE(shader.cellShadingColLoc, -1);
    EXPECT_EQ(shader.biasLoc, -1);  // not declared in this pair

    // A program without "cellShadingCol" still builds, and setting it is harmless.
    std::string withoutCol = fragmentSource;
    // 27 is the length of "uniform int cellShadingCol;". The constant keeps the name defined for
    // main(), so the source still compiles while the uniform is gone. If the declaration above is
    // reworded, find() returns npos and replace() throws.
    withoutCol.replace(withoutCol.find("uniform int cellShadingCol;"), 27, "const int cellShadingCol = 0;");
    Shader partial(vert, write("partial.frag", withoutCol));
    EXPECT_EQ(partial.cellShadingColLoc, -1);
    partial.use();
    // GL silently ignores a write to location -1. The mode set next is read back to show that the
    // program still takes values afterwards.
    partial.setCellShadingCol(5);
    partial.setMode(shaderif::LevelMode);
    GLint mode = 0;
    glGetUniformiv(partial.program, partial.modeLoc, &mode);
    EXPECT_EQ(mode, shaderif::LevelMode);
}

TEST_F(ShaderTest, SetLightReachesEveryEntryIncludingTheLast) {
    Shader shader(write("l.vert", vertexSource), write("l.frag", fragmentSource));
    shader.use();
    LightData light;
    light.position = glm::vec4(1, 2, 3, 1);
    light.intensities = glm::vec4(4, 5, 6, 7);
    light.attenuationConst = 0.5f;
    light.attenuationLin = 0.25f;
    light.attenuationQuad = 0.125f;
    light.ambientCoefficient = 0.05f;
    light.coneAngle = 360.0f;
    light.coneDirection = glm::vec4(0, -1, 0, 0);
    light.depthMVP = glm::mat4(2.0f);
    // An off-diagonal value makes a transposed upload visible. glm stores columns first, so [3][0]
    // is flat element 3 * 4 + 0 = 12; transposed, the 9 would land in element 3 and element 12
    // would read 0.
    light.depthMVP[3][0] = 9.0f;
    for (int index : {0, 3, 9}) {
        shader.setLight(light, index);
        const std::string prefix = "allLights[" + std::to_string(index) + "].";
        // Asks GL for the location by its full name, such as "allLights[3].position", so the
        // values are read back independently of the locations Shader has cached.
        auto loc = [&](const char* member) { return glGetUniformLocation(shader.program, (prefix + member).c_str()); };
        // Sized for the matrix, the largest member read. A vec4 fills the first four elements and
        // a float only the first, so the rest keep values from earlier reads.
        GLfloat v[16] = {};
        glGetUniformfv(shader.program, loc("position"), v);
        EXPECT_EQ(glm::vec4(v[0], v[1], v[2], v[3]), light.position) << index;
        glGetUniformfv(shader.program, loc("intensities"), v);
        EXPECT_EQ(v[3], 7.0f) << index;
        glGetUniformfv(shader.program, loc("attenuationLin"), v);
        EXPECT_EQ(v[0], 0.25f) << index;
        glGetUniformfv(shader.program, loc("coneAngle"), v);
        EXPECT_EQ(v[0], 360.0f) << index;  // no cone is passed on unchanged
        glGetUniformfv(shader.program, loc("coneDirection"), v);
        EXPECT_EQ(v[1], -1.0f) << index;
        glGetUniformfv(shader.program, loc("depthMVP"), v);
        EXPECT_EQ(v[12], 9.0f) << index;  // not transposed
        EXPECT_EQ(v[0], 2.0f) << index;
        // The ambient coefficient is checked through its cached location alone; its value is not
        // read back.
        EXPECT_EQ(shader.lightLocations[index].ambientCoefficient, loc("ambientCoefficient"));
    }
}

// The pair above declares its samplers without layout(binding), as a GLSL
// 3.30 driver must read them: each sampler starts on unit 0 unless the
// program is told otherwise, and a draw with a 2D, a 2D shadow and a cube
// shadow sampler on one unit fails.
TEST_F(ShaderTest, SamplersHaveTheirUnitsBeforeAnyPassSetsThem) {
    Shader first(write("u0.vert", vertexSource), write("u0.frag", fragmentSource));
    first.use();
    // Built while another program is in use, that one stays in use.
    Shader shader(write("u.vert", vertexSource), write("u.frag", fragmentSource));
    GLint inUse = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
    EXPECT_EQ(static_cast<GLuint>(inUse), first.program);

    const std::pair<GLint, GLint> units[] = {{shader.texUnitLoc, shaderif::DiffuseUnit},
                                             {shader.shadowMap1Loc, shaderif::shadowMapUnit(0)},
                                             {shader.shadowMap2Loc, shaderif::shadowMapUnit(1)},
                                             {shader.shadowCubeMapLoc, shaderif::ShadowCubeMapUnit}};
    for (const auto& [location, unit] : units) {
        ASSERT_NE(location, -1);
        // Starts at -1, which is no texture unit, so a query that writes nothing cannot pass as
        // unit 0.
        GLint value = -1;
        glGetUniformiv(shader.program, location, &value);
        EXPECT_EQ(value, unit) << "location " << location;
    }

    // The first shadow pass draws before the frame has bound anything.
    testgl::OffscreenTarget target(8, 8);
    // Drawing to an incomplete framebuffer raises an error of its own, which would be mistaken for
    // a sampler conflict below.
    ASSERT_TRUE(target.complete());
    GLuint vao = 0, buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    // With identity matrices the corners (-1,-1), (3,-1) and (-1,3) cover the whole clip square,
    // so the fragment stage and its samplers really run.
    const float triangle[] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glVertexAttribPointer(shaderif::PositionAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(shaderif::PositionAttribute);
    shader.use();
    // Matrix uniforms start as all zeros, which would collapse the triangle to a point, so all
    // three are set before the draw.
    shader.setVP(glm::mat4(1.0f));
    shader.setModel(glm::mat4(1.0f));
    shader.setMeshModel(glm::mat4(1.0f));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // GL keeps an error flag until it is read, so this also catches errors raised by the buffer
    // and attribute setup above.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindVertexArray(0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vao);
    glUseProgram(0);
}

TEST_F(ShaderTest, TextureSettersSelectTheirUnits) {
    Shader shader(write("t.vert", vertexSource), write("t.frag", fragmentSource));
    shader.use();
    GLuint textures[3];
    // This only reserves names. The first bind fixes each texture's type, so the first and third
    // serve as 2D textures and the second as a cube map.
    glGenTextures(3, textures);

    // Shadow map index 1 belongs on unit 2, because unit 0 is the diffuse texture's. The binding
    // query below reports the active unit only, so it also depends on the setter leaving that unit
    // active.
    shader.setShadowMap(1, textures[0]);
    GLint active = 0, bound = 0, sampler = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetUniformiv(shader.program, shader.shadowMap2Loc, &sampler);
    EXPECT_EQ(active, GL_TEXTURE2);
    EXPECT_EQ(static_cast<GLuint>(bound), textures[0]);
    EXPECT_EQ(sampler, 2);

    // Going back to index 0 with the same texture shows that the setter moves the active unit from
    // 2 to 1 even though the texture is unchanged.
    shader.setShadowMap(0, textures[0]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetUniformiv(shader.program, shader.shadowMap1Loc, &sampler);
    EXPECT_EQ(active, GL_TEXTURE1);
    EXPECT_EQ(sampler, 1);

    shader.setShadowCubeMap(textures[1]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    glGetUniformiv(shader.program, shader.shadowCubeMapLoc, &sampler);
    EXPECT_EQ(active, GL_TEXTURE3);
    EXPECT_EQ(static_cast<GLuint>(bound), textures[1]);
    EXPECT_EQ(sampler, 3);

    // Unit 3 is still active from the cube map, and bindTexture is given no unit, so unit 0 has to
    // be selected first.
    shader.activateTexture(0);
    shader.bindTexture(textures[2]);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetUniformiv(shader.program, shader.texUnitLoc, &sampler);
    EXPECT_EQ(active, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(bound), textures[2]);
    EXPECT_EQ(sampler, 0);
    glDeleteTextures(3, textures);
}

}  // namespace
