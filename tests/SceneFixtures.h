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

#include "render/Shader.h"

namespace scenetest {

inline void makeParent(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    makeParent(path);
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Minimal PNG writer (8-bit RGBA, stored deflate blocks), so the fixtures
// exercise the same loader path as the game's PNG textures. Rows are given
// top row first, as a PNG stores them.
inline void writePng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
    auto crc32 = [](const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= data[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc;
    };
    auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
    };
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
        be32(png, static_cast<uint32_t>(body.size()));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        png.insert(png.end(), typed.begin(), typed.end());
        be32(png, crc32(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
    };

    std::vector<uint8_t> ihdr;
    be32(ihdr, static_cast<uint32_t>(width));
    be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);

    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t len = std::min<size_t>(65535, raw.size() - pos);
        const bool last = pos + len >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(len & 0xFF));
        z.push_back(static_cast<uint8_t>(len >> 8));
        z.push_back(static_cast<uint8_t>(~len & 0xFF));
        z.push_back(static_cast<uint8_t>((~len >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + len);
        pos += len;
        if (last) break;
    }
    be32(z, (b << 16) | a);
    chunk("IDAT", z);
    chunk("IEND", {});

    makeParent(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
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

// A program with every name the scene code feeds: the meshes' attributes
// (position at 3, "normal", "texCoord"), the particle attributes (0, 1, 2),
// the "Material" block and the object and particle uniforms. Objects show
// their diffuse colour (times the texture when "texBool" is 1); particles
// show texture × "dbg_color" × their colour.
inline const char* fixtureVertexShader() {
    return R"(#version 330 core
layout(location = 3) in vec3 position;
in vec3 normal;
in vec2 texCoord;
layout(location = 0) in vec3 quadCorner;
layout(location = 1) in vec4 centreSize;
layout(location = 2) in vec4 particleColour;
uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;
uniform int mode;
out vec2 uv;
out vec3 n;
out vec4 instanceColour;
void main() {
    if (mode == 5) {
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
uniform int texBool;
uniform int mode;
uniform vec4 dbg_color;
in vec2 uv;
in vec3 n;
in vec4 instanceColour;
out vec4 fragColour;
void main() {
    if (mode == 4) {
        fragColour = dbg_color;
    } else if (mode == 5) {
        fragColour = texture(texUnit, uv) * dbg_color * instanceColour;
    } else {
        vec4 c = diffuse;
        if (texBool == 1) c *= texture(texUnit, uv);
        // Keeps every input and block member in use; never true for the fixtures.
        if (length(n) > 1000.0 || shininess < -1.0 || texCount > 7)
            c = ambient + specular + emissive;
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

}  // namespace scenetest
