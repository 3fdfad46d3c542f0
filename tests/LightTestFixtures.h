#pragma once
// Fixtures shared by the light, projector and animation tests: the GL tests'
// fixture shader pair, and OBJ models written to a temporary folder.
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include "SceneFixtures.h"
#include "render/Shader.h"

namespace lightfix {

// One folder per test process, removed when the process ends.
inline std::filesystem::path tempDir() {
    struct Folder {
        std::filesystem::path path;
        Folder() : path(std::filesystem::temp_directory_path() / ("quillmere-lights-" + std::to_string(getpid()))) {
            std::filesystem::create_directories(path);
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

using scenetest::writeFile;

// The one fixture shader pair of the GL tests (SceneFixtures.h), in this
// process's folder.
inline std::unique_ptr<Shader> makeFixtureShader() { return scenetest::makeFixtureShader(tempDir()); }

// An axis-aligned box with outward, counter-clockwise faces, of one diffuse
// colour (the fixture shader shows it).
inline std::string writeBoxObj(const std::string& name, glm::vec3 lo, glm::vec3 hi,
                               glm::vec3 colour = glm::vec3(1.0f)) {
    writeFile(tempDir() / (name + ".mtl"), "newmtl paint\nKd " + std::to_string(colour.r) + ' ' +
                                               std::to_string(colour.g) + ' ' + std::to_string(colour.b) + '\n');
    const std::filesystem::path path = tempDir() / (name + ".obj");
    std::ofstream out(path);
    out << "mtllib " << name << ".mtl\nusemtl paint\n";
    const glm::vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                            {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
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

// A square like writeQuadObj with a 2 x 2 texture (a binary PPM) as its
// diffuse map. The MTL names the image by its absolute path, since texture
// paths are used as written.
inline std::string writeTexturedQuadObj(const std::string& name) {
    const std::filesystem::path image = tempDir() / (name + ".ppm");
    {
        std::ofstream out(image, std::ios::binary);
        out << "P6\n2 2\n255\n";
        const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
        out.write(reinterpret_cast<const char*>(texels), sizeof texels);
    }
    writeFile(tempDir() / (name + ".mtl"), "newmtl picture\nKd 1 1 1\nmap_Kd " + image.string() + "\n");
    const std::filesystem::path path = tempDir() / (name + ".obj");
    writeFile(path, "mtllib " + name +
                        ".mtl\n"
                        "v -1 0 -1\nv -1 0 1\nv 1 0 1\nv 1 0 -1\n"
                        "vt 0 0\nvt 0 1\nvt 1 1\nvt 1 0\nvn 0 1 0\n"
                        "usemtl picture\n"
                        "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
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

// Reads level 0 of a depth texture (or one cube face) as floats in 0..1,
// bottom row first.
inline std::vector<float> readDepth(GLenum bindTarget, GLuint texture, GLenum faceTarget, int size) {
    std::vector<float> depth(static_cast<size_t>(size) * size, -1.0f);
    glBindTexture(bindTarget, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(faceTarget, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(bindTarget, 0);
    return depth;
}

// Texel of a depth map under a world point and the depth the point has there.
struct MapHit {
    int x, y;
    float depth;
};
inline MapHit mapHit(const glm::mat4& vp, glm::vec3 p, int size) {
    const glm::vec3 d = ndc(vp, p);
    return {static_cast<int>((d.x + 1.0f) * 0.5f * size), static_cast<int>((d.y + 1.0f) * 0.5f * size),
            (d.z + 1.0f) * 0.5f};
}

}  // namespace lightfix
