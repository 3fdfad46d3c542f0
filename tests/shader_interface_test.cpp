// The game's shader pair against the names the C++ side uses for it
// (render/ShaderInterface.h): attribute locations and sampler units read
// back from the linked programs, and the draw modes the GLSL tells apart.
#include <cctype>
#include <fstream>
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

// The source with its spacing made canonical: runs of white
// space become one space, and none is left next to punctuation, so
// "layout (location = 3) in" reads "layout(location=3)in".
bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string squeezed(const std::string& source) {
    std::string out;
    bool space = false;
    for (char c : source) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = true;
            continue;
        }
        if (space && !out.empty() && isWordChar(out.back()) && isWordChar(c)) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// The number right after `at` in `text`, or -1 when there is none.
int numberAt(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end == at ? -1 : std::stoi(text.substr(at, end - at));
}

// The location a vertex input is declared at ("layout(location=N) in T name;"),
// or -1 when it has no fixed location.
int declaredLocation(const std::string& source, const std::string& name) {
    const std::string text = squeezed(source);
    const std::string head = "layout(location=";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t number = at + head.size();
        const int location = numberAt(text, number);
        if (location < 0) continue;
        size_t rest = text.find(')', number);
        if (rest == std::string::npos || text.compare(rest, 4, ")in ") != 0) continue;
        rest += 4;
        const size_t typeEnd = text.find(' ', rest);  // the type, then the name
        if (typeEnd == std::string::npos) continue;
        const std::string declared = text.substr(typeEnd + 1, name.size() + 1);
        if (declared == name + ";") return location;
    }
    return -1;
}

// Every N of a `mode == N` in the source.
std::set<int> modeComparisons(const std::string& source) {
    const std::string text = squeezed(source);
    std::set<int> found;
    const std::string head = "mode==";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        if (at > 0 && isWordChar(text[at - 1])) continue;  // someOtherMode == N
        const int mode = numberAt(text, at + head.size());
        if (mode >= 0) found.insert(mode);
    }
    return found;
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
        const int declared = declaredLocation(source, c.name);
        ASSERT_NE(declared, -1) << c.name << " has no fixed location";
        EXPECT_EQ(declared, c.location) << c.name << " as declared";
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
    for (const std::string& path : {vertexFile, fragmentFile}) {
        const std::string source = readFile(path);
        ASSERT_FALSE(source.empty()) << path;
        for (int mode : modeComparisons(source)) tested.insert(mode);
    }
    const std::set<int> special{shaderif::SkyMode, shaderif::LinesMode, shaderif::ParticlesMode, shaderif::TextMode};
    EXPECT_EQ(tested, special);
    EXPECT_EQ(tested.count(shaderif::ObjectMode), 0u);
    EXPECT_EQ(tested.count(shaderif::LevelMode), 0u);
}

}  // namespace
