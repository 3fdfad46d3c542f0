#pragma once
// Small model, texture and shader fixtures for the scene tests, written into
// a fresh temporary folder that also serves as the working directory (model
// and texture paths are relative to it, as in the game).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GlContext.h"
#include "Picture.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"

namespace scenetest {

inline void makeParent(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    makeParent(path);
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A PNG of RGBA pixels, top row first; fails the test when it cannot be
// written.
inline void writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
    makeParent(path);
    if (!testpic::savePicture(path.string(), width, height, rgba, testpic::Rows::FromTop))
        ADD_FAILURE() << "could not write " << path;
}

// One solid colour.
inline void writeSolidPng(const std::filesystem::path& path, uint8_t r, uint8_t g, uint8_t b) {
    writePng(path, 2, 2, {r, g, b, 255, r, g, b, 255, r, g, b, 255, r, g, b, 255});
}

// A fresh folder, made the working directory while alive.
class TempWorkDir {
public:
    TempWorkDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillmere-scene-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        dir = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    ~TempWorkDir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    const std::filesystem::path& path() const { return dir; }

private:
    std::filesystem::path dir;
    std::filesystem::path previous;
};

// The tests' stand-in for the game's shader pair, built through Shader like
// the game's, so that it takes the same #defines of the interface
// (render/ShaderInterface.h) and writes no number of its own. It has every
// name the scene, light and projector code feed: the meshes' attributes
// (position, "normal", "texCoord"), the particle attributes, the "Material"
// block and the object, particle, shadow and projector uniforms. Lines show
// "dbg_color"; particles texture × "dbg_color" × their colour; every other
// draw its diffuse colour (times the texture when "texBool" is 1).
inline const char* fixtureVertexShader() {
    return R"(#version 330 core
layout(location = POSITION_ATTRIBUTE) in vec3 position;
in vec3 normal;
in vec2 texCoord;
layout(location = QUAD_CORNER_ATTRIBUTE) in vec3 quadCorner;
layout(location = PARTICLE_CENTRE_SIZE_ATTRIBUTE) in vec4 centreSize;
layout(location = PARTICLE_COLOUR_ATTRIBUTE) in vec4 particleColour;
uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;
uniform int mode;
out vec2 uv;
out vec3 n;
out vec4 instanceColour;
void main() {
    if (mode == PARTICLES_MODE) {
        uv = quadCorner.xy + vec2(0.5);
        n = vec3(0.0, 0.0, 1.0);
        instanceColour = particleColour;
        gl_Position = VP * model * meshModel * vec4(centreSize.xyz + quadCorner * centreSize.w, 1.0);
    } else {
        uv = texCoord;
        n = normal;
        instanceColour = vec4(1.0);
        gl_Position = VP * model * meshModel * vec4(position, 1.0);
    }
}
)";
}

inline const char* fixtureFragmentShader() {
    return R"(#version 330 core
layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
};
uniform sampler2D texUnit;
uniform sampler2D projectedTex;
uniform mat4 projectorVP;
uniform int texBool;
uniform int mode;
uniform int makeShadow;
uniform vec4 dbg_color;
in vec2 uv;
in vec3 n;
in vec4 instanceColour;
out vec4 fragColour;
void main() {
    if (mode == LINES_MODE) {
        fragColour = dbg_color;
    } else if (mode == PARTICLES_MODE) {
        fragColour = texture(texUnit, uv) * dbg_color * instanceColour;
    } else {
        vec4 c = diffuse;
        if (texBool == 1) c *= texture(texUnit, uv);
        // Keeps every input, uniform and block member in use; never true
        // for the fixtures.
        if (length(n) > 1000.0 || shininess < -1.0 || texCount > 7 || makeShadow == 12345)
            c = ambient + specular + emissive + texture(projectedTex, uv) + projectorVP[0];
        fragColour = vec4(c.rgb, 1.0);
    }
}
)";
}

inline std::unique_ptr<Shader> makeFixtureShader(const std::filesystem::path& dir) {
    writeFile(dir / "fixture.vert", fixtureVertexShader());
    writeFile(dir / "fixture.frag", fixtureFragmentShader());
    return std::make_unique<Shader>((dir / "fixture.vert").string(), (dir / "fixture.frag").string());
}

// A cube spanning -1..1 with normals and texture coordinates, one material.
inline std::string cubeObj(const std::string& mtlFile, const std::string& material) {
    return "mtllib " + mtlFile + "\n" +
           "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
           "vt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
           "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
           "usemtl " +
           material +
           "\n"
           "f 1/1/1 3/3/1 4/4/1 2/2/1\n"
           "f 5/1/2 6/2/2 8/4/2 7/3/2\n"
           "f 1/1/3 5/2/3 7/4/3 3/3/3\n"
           "f 2/1/4 4/3/4 8/4/4 6/2/4\n"
           "f 1/1/5 2/2/5 6/4/5 5/3/5\n"
           "f 3/1/6 7/3/6 8/4/6 4/2/6\n";
}

// The scene tests' base: a fresh working folder (the models' and textures'
// paths are relative to it) and the fixture shader, both gone before the
// context's checks at the end of the test.
class SceneTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        work = std::make_unique<TempWorkDir>();
        shader = makeFixtureShader(work->path());
    }
    void TearDown() override {
        shader.reset();
        work.reset();
        testgl::GlTest::TearDown();
    }

    // Builds a scene object of type T from `path` while capturing what the
    // import prints (into `output` when given).
    template <class T>
    std::unique_ptr<T> build(const std::string& path, glm::mat4 matrix = glm::mat4(1.0f), float scale = 1.0f,
                             int mode = shaderif::ObjectMode, const std::string& type = "static",
                             std::string* output = nullptr) {
        testing::internal::CaptureStdout();
        auto object = std::make_unique<T>(matrix, shader.get(), scale, path, mode, type);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (output != nullptr) *output = printed;
        return object;
    }

    std::unique_ptr<TempWorkDir> work;
    std::unique_ptr<Shader> shader;
};

}  // namespace scenetest
