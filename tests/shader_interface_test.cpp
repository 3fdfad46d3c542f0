// The game's shader pair against the names the C++ side uses for it
// (render/ShaderInterface.h): attribute locations and sampler units read
// back from the linked programs, and the draw modes the GLSL tells apart.
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace {

const std::string shaderFolder = QUILLMERE_SOURCE_DIR "/Shader/";
const std::string vertexFile = shaderFolder + "mult light blinn.vert";
const std::string fragmentFile = shaderFolder + "mult light blinn.frag";

std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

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
    // As declared: every fixed attribute, used or not.
    const std::string source = readFile(vertexFile);
    for (const Case& c : cases) {
        const std::regex declared("layout\\s*\\(\\s*location\\s*=\\s*(\\d+)\\s*\\)\\s*in\\s+\\w+\\s+" +
                                  std::string(c.name) + "\\s*;");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(source, match, declared)) << c.name << " has no fixed location";
        EXPECT_EQ(std::stoi(match[1].str()), c.location) << c.name << " as declared";
    }
    // As linked: the linker drops an attribute that no stage reads (-1),
    // and places every other one where it was declared.
    for (const Case& c : cases) {
        const GLint location = glGetAttribLocation(shader.program, c.name);
        if (location != -1) {
            EXPECT_EQ(location, c.location) << c.name << " as linked";
        }
    }
    EXPECT_EQ(glGetAttribLocation(shader.program, "position"), shaderif::PositionAttribute);
    EXPECT_EQ(glGetAttribLocation(shader.program, "quadCorner"), shaderif::QuadCornerAttribute);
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

// The GLSL tells the special draws apart by `mode == N`; every N it tests
// is a named mode, and each special mode is tested somewhere. Objects and
// the level take the default, lit path.
TEST(ShaderInterface, TheShaderTestsExactlyTheNamedSpecialModes) {
    std::set<int> tested;
    const std::regex comparison(R"(\bmode\s*==\s*(\d+))");
    for (const std::string& path : {vertexFile, fragmentFile}) {
        const std::string source = readFile(path);
        ASSERT_FALSE(source.empty()) << path;
        for (auto it = std::sregex_iterator(source.begin(), source.end(), comparison); it != std::sregex_iterator();
             ++it)
            tested.insert(std::stoi((*it)[1].str()));
    }
    const std::set<int> special{shaderif::SkyMode, shaderif::LinesMode, shaderif::ParticlesMode, shaderif::TextMode};
    EXPECT_EQ(tested, special);
    EXPECT_EQ(tested.count(shaderif::ObjectMode), 0u);
    EXPECT_EQ(tested.count(shaderif::LevelMode), 0u);
}

}  // namespace
