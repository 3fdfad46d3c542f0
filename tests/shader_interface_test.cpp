// The game's shader pair against the names the C++ side uses for it
// (render/ShaderInterface.h): attribute locations and sampler units read
// back from the linked programs, the draw modes told apart by drawing with
// each, and the #defines the shader build puts in front of the GLSL.
#include <array>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "GlContext.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace {

const std::string shaderFolder = QUILLMERE_SOURCE_DIR "/Shader/";
const std::string vertexFile = shaderFolder + "mult light blinn.vert";
const std::string fragmentFile = shaderFolder + "mult light blinn.frag";

class ShaderInterfaceTest : public testgl::GlTest {};

TEST_F(ShaderInterfaceTest, AttributeLocationsOfBothProgramsAreTheNamedOnes) {
    Shader shader(vertexFile, fragmentFile);
    struct Case {
        const char* name;
        int location;
    };
    const Case cases[] = {
        {"position", shaderif::PositionAttribute},
        {"quadCorner", shaderif::QuadCornerAttribute},
        {"particleCentreSize", shaderif::ParticleCentreSizeAttribute},
        {"particleColour", shaderif::ParticleColourAttribute},
    };
    // The linker drops an attribute that no stage reads (-1: the particles'
    // colour, which the fragment stage leaves for the draw's tint) and
    // places every other one where the GLSL declared it.
    for (const Case& c : cases) {
        const GLint location = glGetAttribLocation(shader.program, c.name);
        if (location != -1 || c.location == shaderif::PositionAttribute ||
            c.location == shaderif::QuadCornerAttribute) {
            EXPECT_EQ(location, c.location) << c.name;
        }
    }
    // The shadow passes feed the meshes' position buffers to the depth-only
    // program through the same vertex arrays.
    EXPECT_EQ(glGetAttribLocation(shader.depthProgram, "position"), shaderif::PositionAttribute);
    // Looked up, never fixed: they must not land on a fixed location.
    for (const char* looked : {"normal", "texCoord"}) {
        const GLint location = glGetAttribLocation(shader.program, looked);
        EXPECT_GE(location, 0) << looked;
        for (const Case& c : cases) EXPECT_NE(location, c.location) << looked << " shares " << c.name << "'s";
    }
}

// The units the GLSL binds its samplers to on its own (GLSL 4.20's
// layout(binding)), read from a program linked from the game's compiled
// stages without the C++ side's assignment, and the units after the game
// built its program.
TEST_F(ShaderInterfaceTest, SamplerUnitsAreTheNamedOnes) {
    Shader shader(vertexFile, fragmentFile);
    struct Case {
        const char* name;
        int unit;
    };
    const Case cases[] = {
        {"texUnit", shaderif::DiffuseUnit},         {"shadowMap1", shaderif::shadowMapUnit(0)},
        {"shadowMap2", shaderif::shadowMapUnit(1)}, {"shadowCubeMap", shaderif::ShadowCubeMapUnit},
        {"projectedTex", shaderif::ProjectorUnit},
    };
    auto unitOf = [](GLuint program, const char* name) {
        GLint unit = -1;
        const GLint location = glGetUniformLocation(program, name);
        if (location >= 0) glGetUniformiv(program, location, &unit);
        return unit;
    };
    for (const Case& c : cases) EXPECT_EQ(unitOf(shader.program, c.name), c.unit) << c.name << " in the game";

    if (!GLEW_ARB_shading_language_420pack) {
        GTEST_SKIP() << "this driver ignores layout(binding): only the units the game assigns are checked";
    }
    const GLuint bare = glCreateProgram();
    glAttachShader(bare, shader.vertexShader);
    glAttachShader(bare, shader.fragmentShader);
    glLinkProgram(bare);
    GLint linked = GL_FALSE;
    glGetProgramiv(bare, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    for (const Case& c : cases) EXPECT_EQ(unitOf(bare, c.name), c.unit) << c.name << " as the GLSL binds it";
    glDeleteProgram(bare);
}

// A full-window quad drawn with the game's program in each mode into a
// small target: the GLSL must take the path the C++ side means by the
// number it sends. Lines draw their flat colour; particles and text a white
// texel times theirs; the sky is pinned behind everything and loses to a
// depth nearer than the far plane; objects and the level are lit.
TEST_F(ShaderInterfaceTest, EachDrawModeTakesItsOwnPath) {
    Shader shader(vertexFile, fragmentFile);
    constexpr int Size = 8;
    const testgl::OffscreenTarget target(Size, Size);
    ASSERT_TRUE(target.complete());
    GLuint white = 0, vao = 0, corners = 0;

    const unsigned char texel[4] = {255, 255, 255, 255};
    glActiveTexture(GL_TEXTURE0 + shaderif::DiffuseUnit);
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // One strip in clip space, fed to the meshes' position and the quads'
    // corner alike; the other attributes keep their constant values.
    const float quad[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, -1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &corners);
    glBindBuffer(GL_ARRAY_BUFFER, corners);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    for (const int location : {shaderif::PositionAttribute, shaderif::QuadCornerAttribute}) {
        glEnableVertexAttribArray(static_cast<GLuint>(location));
        glVertexAttribPointer(static_cast<GLuint>(location), 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    glVertexAttrib4f(static_cast<GLuint>(shaderif::ParticleCentreSizeAttribute), 0.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(static_cast<GLuint>(shaderif::ParticleColourAttribute), 1.0f, 1.0f, 1.0f, 1.0f);
    const GLint normal = glGetAttribLocation(shader.program, "normal");
    ASSERT_GE(normal, 0);
    glVertexAttrib3f(static_cast<GLuint>(normal), 0.0f, 0.0f, 1.0f);

    shader.use();
    const glm::mat4 identity(1.0f);
    const GLuint program = shader.program;
    glUniformMatrix4fv(glGetUniformLocation(program, "VP"), 1, GL_FALSE, &identity[0][0]);
    glUniformMatrix4fv(glGetUniformLocation(program, "model"), 1, GL_FALSE, &identity[0][0]);
    glUniformMatrix4fv(glGetUniformLocation(program, "meshModel"), 1, GL_FALSE, &identity[0][0]);
    glUniform1i(glGetUniformLocation(program, "makeShadow"), 0);
    glUniform4f(glGetUniformLocation(program, "dbg_color"), 1.0f, 0.0f, 1.0f, 1.0f);

    // What the centre pixel holds after one draw in `mode` over a cleared
    // target whose depth lies halfway.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    const auto drawIn = [&](int mode) {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClearDepth(0.75);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUniform1i(glGetUniformLocation(program, "mode"), mode);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::array<unsigned char, 4> pixel{};
        glReadPixels(Size / 2, Size / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
        return pixel;
    };
    const std::array<unsigned char, 4> magenta{255, 0, 255, 255}, cleared{0, 255, 0, 255};
    EXPECT_EQ(drawIn(shaderif::LinesMode), magenta) << "the lines' flat colour";
    EXPECT_EQ(drawIn(shaderif::ParticlesMode), magenta) << "a particle: the texel times its tint";
    EXPECT_EQ(drawIn(shaderif::TextMode), magenta) << "text: the texel times its tint";
    EXPECT_EQ(drawIn(shaderif::SkyMode), cleared) << "the sky, pinned to the far plane, behind a nearer depth";
    for (const int lit : {shaderif::ObjectMode, shaderif::LevelMode}) {
        const std::array<unsigned char, 4> pixel = drawIn(lit);
        EXPECT_NE(pixel, magenta) << "mode " << lit << " is lit, not flat";
        EXPECT_NE(pixel, cleared) << "mode " << lit << " is drawn where its depth wins";
    }

    glBindVertexArray(0);
    glDeleteBuffers(1, &corners);
    glDeleteVertexArrays(1, &vao);
    glDeleteTextures(1, &white);
    glDisable(GL_DEPTH_TEST);
}

// The arrays of the lights are as long as the header says, in both stages
// and in every program the pair builds for lit draws: a light past the end
// would have no location and be dropped without an error.
TEST_F(ShaderInterfaceTest, TheLightArraysAreAsLongAsTheHeaderSays) {
    Shader shader(vertexFile, fragmentFile);
    // The point-light program is built at the second pass that allows it.
    shader.use();
    shader.allowPointLightProgram(true);
    shader.allowPointLightProgram(true);
    ASSERT_NE(shader.pointLightProgram, 0u);
    const auto has = [](GLuint program, const std::string& name) {
        return glGetUniformLocation(program, name.c_str()) >= 0;
    };
    const auto at = [](const char* array, int index, const char* member = "") {
        return std::string(array) + "[" + std::to_string(index) + "]" + member;
    };
    for (const GLuint program : {shader.program, shader.pointLightProgram}) {
        SCOPED_TRACE(program == shader.program ? "full program" : "point-light program");
        const int last = shaderif::MaxLights - 1;
        EXPECT_TRUE(has(program, at("allLights", last, ".position")));
        EXPECT_FALSE(has(program, at("allLights", last + 1, ".position")));
        EXPECT_TRUE(has(program, at("drawLights", last)));
        EXPECT_FALSE(has(program, at("drawLights", last + 1)));
        EXPECT_TRUE(has(program, at("vertexLights", last)));
        EXPECT_FALSE(has(program, at("vertexLights", last + 1)));
    }
    // The point-light program leaves the second map's lookup out, and with it
    // that map's matrix.
    EXPECT_TRUE(has(shader.program, at("shadowMatrix", shaderif::FlatShadowMaps - 1)));
    EXPECT_FALSE(has(shader.program, at("shadowMatrix", shaderif::FlatShadowMaps)));
    shader.allowPointLightProgram(false);
}

// The block the shader build puts in front of both stages: every number
// under its GLSL name, the source's own lines numbered as in the file.
TEST(ShaderInterface, TheDefinesCarryEveryNumberAndKeepTheLineNumbers) {
    const std::string defines = shaderif::glslDefines();
    const std::pair<const char*, std::string> expected[] = {
        {"LINES_MODE", std::to_string(shaderif::LinesMode)},
        {"SKY_MODE", std::to_string(shaderif::SkyMode)},
        {"TEXT_MODE", std::to_string(shaderif::TextMode)},
        {"SHADOW_CUBE_MAP_UNIT", std::to_string(shaderif::ShadowCubeMapUnit)},
        {"SHADOW_MAP2_UNIT", std::to_string(shaderif::shadowMapUnit(1))},
        {"POSITION_ATTRIBUTE", std::to_string(shaderif::PositionAttribute)},
        {"CUBE_SHADOW_NEAR", "0.200000003"},
        {"CUBE_SHADOW_FAR", "100.0"},
        {"MAX_LIGHTS", std::to_string(shaderif::MaxLights)},
        {"SHADOWED_LIGHTS", std::to_string(shaderif::ShadowedLights)},
        {"FLAT_SHADOW_MAPS", std::to_string(shaderif::FlatShadowMaps)},
    };
    for (const auto& [name, value] : expected)
        EXPECT_NE(defines.find(std::string("#define ") + name + " " + value + "\n"), std::string::npos)
            << name << " in\n"
            << defines;

    const std::string source = "#version 330 core\nvoid main() {}\n";
    const std::string built = shaderif::withInterface(source, "DEPTH_ONLY");
    EXPECT_EQ(built.rfind("#version 330 core\n#define DEPTH_ONLY\n", 0), 0u) << built;
    EXPECT_NE(built.find(defines + "#line 2\nvoid main() {}\n"), std::string::npos) << built;
}

}  // namespace
