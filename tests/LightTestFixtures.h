#pragma once
// Fixtures shared by the light, projector and animation tests: a small shader
// pair that colours by "mode" and draws particles at their centres, and OBJ
// models written to a temporary folder.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "render/Shader.h"

namespace lightfix {

inline std::filesystem::path tempDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path d = std::filesystem::temp_directory_path() /
                                  ("quillmere-lights-" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// Every attribute, uniform and the "Material" block stay active: the scene
// import and draw query them and would raise GL errors on missing ones.
// Colour: mode 1 red, mode 2 green, mode 5 (particles) blue.
inline const char* FixtureVert = R"(#version 330 core
layout(location = 0) in vec3 quadVertex;
layout(location = 1) in vec4 centreSize;
layout(location = 2) in vec4 particleColour;
layout(location = 3) in vec3 position;
in vec3 normal;
in vec2 texCoord;
uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;
uniform int mode;
out vec3 vNormal;
out vec2 vTex;
out vec4 vColour;
void main() {
    vNormal = normal;
    vTex = texCoord;
    vColour = particleColour;
    if (mode == 5)
        gl_Position = VP * vec4(centreSize.xyz + quadVertex * centreSize.w, 1.0);
    else
        gl_Position = VP * model * meshModel * vec4(position, 1.0);
}
)";

inline const char* FixtureFrag = R"(#version 330 core
layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
};
uniform int mode;
uniform int makeShadow;
uniform int texBool;
uniform sampler2D texUnit;
uniform sampler2D projectedTex;
uniform mat4 projectorVP;
in vec3 vNormal;
in vec2 vTex;
in vec4 vColour;
out vec4 colour;
void main() {
    if (mode == 1) colour = vec4(1.0, 0.0, 0.0, 1.0);
    else if (mode == 2) colour = vec4(0.0, 1.0, 0.0, 1.0);
    else if (mode == 5) colour = vec4(0.0, 0.0, 1.0, 1.0);
    else if (makeShadow == 7)
        colour = vec4(vNormal, vTex.x) + diffuse + ambient + specular + emissive +
                 vec4(shininess, float(texCount + texBool), 0.0, 0.0) + texture(texUnit, vTex) +
                 texture(projectedTex, vTex) + projectorVP[0] + vColour;
    else colour = vec4(1.0);
}
)";

inline std::unique_ptr<Shader> makeFixtureShader() {
    const std::filesystem::path vert = tempDir() / "fixture.vert";
    const std::filesystem::path frag = tempDir() / "fixture.frag";
    writeFile(vert, FixtureVert);
    writeFile(frag, FixtureFrag);
    return std::make_unique<Shader>(vert.string(), frag.string());
}

// An axis-aligned box with outward, counter-clockwise faces.
inline std::string writeBoxObj(const std::string& name, glm::vec3 lo, glm::vec3 hi) {
    const std::filesystem::path path = tempDir() / (name + ".obj");
    std::ofstream out(path);
    const glm::vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z},
                            {hi.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                            {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    for (const glm::vec3& v : c) out << "v " << v.x << ' ' << v.y << ' ' << v.z << '\n';
    out << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    out << "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    // Quads as (corner indices, normal index), counter-clockwise from outside.
    const int faces[6][5] = {{1, 5, 7, 3, 1}, {2, 4, 8, 6, 2}, {1, 2, 6, 5, 3},
                             {3, 7, 8, 4, 4}, {1, 3, 4, 2, 5}, {5, 6, 8, 7, 6}};
    // Written as triangles so that nothing depends on the importer splitting quads.
    const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& f : faces) {
        for (const auto& t : tri) {
            out << 'f';
            for (int k : t) out << ' ' << f[k] << '/' << (k + 1) << '/' << f[4];
            out << '\n';
        }
    }
    return path.string();
}

// A square in the plane y = 0, half size h, facing +y (counter-clockwise seen
// from above).
inline std::string writeQuadObj(const std::string& name, float h) {
    const std::filesystem::path path = tempDir() / (name + ".obj");
    std::ofstream out(path);
    out << "v " << -h << " 0 " << -h << '\n'
        << "v " << -h << " 0 " << h << '\n'
        << "v " << h << " 0 " << h << '\n'
        << "v " << h << " 0 " << -h << '\n';
    out << "vt 0 0\nvt 0 1\nvt 1 1\nvt 1 0\nvn 0 1 0\n";
    out << "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
    return path.string();
}

// Reference matrices written out from their textbook definitions (OpenGL
// clip depth -1..1, right-handed), so the tests do not just repeat the calls
// under test.
inline glm::mat4 refPerspective(float fovDegrees, float aspect, float nearDist, float farDist) {
    const float f = 1.0f / std::tan(fovDegrees * 3.14159265358979f / 360.0f);
    glm::mat4 m(0.0f);
    m[0][0] = f / aspect;
    m[1][1] = f;
    m[2][2] = (farDist + nearDist) / (nearDist - farDist);
    m[2][3] = -1.0f;
    m[3][2] = 2.0f * farDist * nearDist / (nearDist - farDist);
    return m;
}

inline glm::mat4 refOrtho(float l, float r, float b, float t, float n, float f) {
    glm::mat4 m(1.0f);
    m[0][0] = 2.0f / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[2][2] = -2.0f / (f - n);
    m[3][0] = -(r + l) / (r - l);
    m[3][1] = -(t + b) / (t - b);
    m[3][2] = -(f + n) / (f - n);
    return m;
}

inline glm::mat4 refLookAt(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
    const glm::vec3 f = glm::normalize(target - eye);
    const glm::vec3 s = glm::normalize(glm::cross(f, up));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);
    for (int c = 0; c < 3; ++c) {
        m[c][0] = s[c];
        m[c][1] = u[c];
        m[c][2] = -f[c];
    }
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(u, eye);
    m[3][2] = glm::dot(f, eye);
    return m;
}

inline ::testing::AssertionResult matNear(const glm::mat4& a, const glm::mat4& b, float tol) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > tol)
                return ::testing::AssertionFailure()
                       << "element [" << c << "][" << r << "]: " << a[c][r] << " vs " << b[c][r];
    return ::testing::AssertionSuccess();
}

// Normalised device coordinates of a world point.
inline glm::vec3 ndc(const glm::mat4& vp, glm::vec3 p) {
    const glm::vec4 clip = vp * glm::vec4(p, 1.0f);
    return glm::vec3(clip) / clip.w;
}

}  // namespace lightfix
