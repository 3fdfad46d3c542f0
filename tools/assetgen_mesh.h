#pragma once
// Triangle meshes for the generated models and the OBJ/MTL writer.
//
// Builders take faces counter-clockwise seen from the side that is meant to
// be seen. The game draws every pass with GL_FRONT culled (the shadow passes
// set it and the main pass keeps it), so the writer stores each triangle the
// other way round: the visible side then comes out clockwise on screen and
// survives the culling, in the main pass as in the depth passes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace assetgen {

struct Vertex {
    glm::vec3 p;
    glm::vec3 n;
    glm::vec2 t;
};

struct Mesh {
    std::string name;
    std::string material;
    bool textured = true;
    std::vector<Vertex> vertices;
    std::vector<glm::uvec3> triangles;

    unsigned add(const glm::vec3& p, const glm::vec3& n, const glm::vec2& t) {
        vertices.push_back({p, n, t});
        return static_cast<unsigned>(vertices.size() - 1);
    }
    void tri(unsigned a, unsigned b, unsigned c) { triangles.push_back({a, b, c}); }
};

struct UvRect {
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
};

// Planar quad a-b-c-d (counter-clockwise from the visible side), cut into
// nu x nv tiles. Each tile maps the whole rectangle `uv` (u along a->b, v
// along a->d): textures are clamped to the edge by the game, so repetition
// has to come from the geometry.
inline void quad(Mesh& m, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& d,
                 UvRect uv = {}, int nu = 1, int nv = 1) {
    const glm::vec3 n = glm::normalize(glm::cross(b - a, d - a));
    auto point = [&](float s, float t) {
        const glm::vec3 bottom = a + (b - a) * s;
        const glm::vec3 top = d + (c - d) * s;
        return bottom + (top - bottom) * t;
    };
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const float s0 = static_cast<float>(i) / static_cast<float>(nu);
            const float s1 = static_cast<float>(i + 1) / static_cast<float>(nu);
            const float t0 = static_cast<float>(j) / static_cast<float>(nv);
            const float t1 = static_cast<float>(j + 1) / static_cast<float>(nv);
            const unsigned i0 = m.add(point(s0, t0), n, {uv.u0, uv.v0});
            const unsigned i1 = m.add(point(s1, t0), n, {uv.u1, uv.v0});
            const unsigned i2 = m.add(point(s1, t1), n, {uv.u1, uv.v1});
            const unsigned i3 = m.add(point(s0, t1), n, {uv.u0, uv.v1});
            m.tri(i0, i1, i2);
            m.tri(i0, i2, i3);
        }
}

inline int tilesFor(float length, float tile) { return std::max(1, static_cast<int>(std::lround(length / tile))); }

// Hexahedron with planar faces from its corners c[ix + 2*iy + 4*iz]
// (ix: -x/+x, iy: bottom/top, iz: -z/+z): boxes, sloped slabs, tapered
// cabins. Top faces run u across (right to left seen from -z) and v along z.
struct HexUv {
    UvRect top, side, end;
    float topTile = 0.0f;   // length along z of one texture tile on top; 0: one tile
    float sideTile = 0.0f;  // same for the side and bottom faces
};

inline void hexahedron(Mesh& m, const glm::vec3 c[8], const HexUv& uv = {}) {
    auto C = [&](int ix, int iy, int iz) { return c[ix + 2 * iy + 4 * iz]; };
    const float length = glm::length(C(0, 1, 1) - C(0, 1, 0));
    const int nTop = uv.topTile > 0.0f ? tilesFor(length, uv.topTile) : 1;
    const int nSide = uv.sideTile > 0.0f ? tilesFor(length, uv.sideTile) : 1;
    // top (u along -x, v along +z)
    quad(m, C(1, 1, 0), C(0, 1, 0), C(0, 1, 1), C(1, 1, 1), uv.top, 1, nTop);
    // bottom
    quad(m, C(0, 0, 0), C(1, 0, 0), C(1, 0, 1), C(0, 0, 1), uv.side, 1, nSide);
    // +x side (u along -z, v up): tiles along u
    quad(m, C(1, 0, 1), C(1, 0, 0), C(1, 1, 0), C(1, 1, 1), uv.side, nSide, 1);
    // -x side (u along +z, v up)
    quad(m, C(0, 0, 0), C(0, 0, 1), C(0, 1, 1), C(0, 1, 0), uv.side, nSide, 1);
    // +z end
    quad(m, C(0, 0, 1), C(1, 0, 1), C(1, 1, 1), C(0, 1, 1), uv.end);
    // -z end
    quad(m, C(1, 0, 0), C(0, 0, 0), C(0, 1, 0), C(1, 1, 0), uv.end);
}

inline void box(Mesh& m, const glm::vec3& lo, const glm::vec3& hi, const HexUv& uv = {}) {
    glm::vec3 c[8];
    for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    hexahedron(m, c, uv);
}

// Track slab from z0 to z1 whose top runs straight from height top0 to
// top1, `thickness` deep; a sheared box, so still convex.
inline void slab(Mesh& m, float x0, float x1, float z0, float z1, float top0, float top1, float thickness,
                 const HexUv& uv = {}) {
    glm::vec3 c[8];
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? x1 : x0;
        const float z = (i & 4) ? z1 : z0;
        const float top = (i & 4) ? top1 : top0;
        c[i] = {x, (i & 2) ? top : top - thickness, z};
    }
    hexahedron(m, c, uv);
}

// Straight prism: the convex polygon `outline` (counter-clockwise about
// `axis`) in the plane spanned by e1, e2 through `origin`, extruded by
// `length` along axis = cross(e1, e2). Smooth sides for round outlines.
inline void prism(Mesh& m, const std::vector<glm::vec2>& outline, const glm::vec3& origin, const glm::vec3& e1,
                  const glm::vec3& e2, float length, bool smoothSides, UvRect capUv = {}, UvRect sideUv = {}) {
    const glm::vec3 axis = glm::normalize(glm::cross(e1, e2));
    const size_t n = outline.size();
    auto at = [&](size_t i, float h) { return origin + e1 * outline[i].x + e2 * outline[i].y + axis * h; };
    glm::vec2 lo = outline[0], hi = outline[0];
    for (const glm::vec2& p : outline) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    auto capT = [&](size_t i) {
        const glm::vec2 f = (outline[i] - lo) / (hi - lo);
        return glm::vec2(capUv.u0 + (capUv.u1 - capUv.u0) * f.x, capUv.v0 + (capUv.v1 - capUv.v0) * f.y);
    };
    // caps
    const unsigned topStart = static_cast<unsigned>(m.vertices.size());
    for (size_t i = 0; i < n; ++i) m.add(at(i, length), axis, capT(i));
    for (size_t i = 1; i + 1 < n; ++i)
        m.tri(topStart, topStart + static_cast<unsigned>(i), topStart + static_cast<unsigned>(i + 1));
    const unsigned bottomStart = static_cast<unsigned>(m.vertices.size());
    for (size_t i = 0; i < n; ++i) m.add(at(i, 0.0f), -axis, capT(i));
    for (size_t i = 1; i + 1 < n; ++i)
        m.tri(bottomStart, bottomStart + static_cast<unsigned>(i + 1), bottomStart + static_cast<unsigned>(i));
    // sides
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const float s0 = sideUv.u0 + (sideUv.u1 - sideUv.u0) * static_cast<float>(i) / static_cast<float>(n);
        const float s1 = sideUv.u0 + (sideUv.u1 - sideUv.u0) * static_cast<float>(i + 1) / static_cast<float>(n);
        glm::vec3 ni, nj;
        if (smoothSides) {
            ni = glm::normalize(e1 * outline[i].x + e2 * outline[i].y);
            nj = glm::normalize(e1 * outline[j].x + e2 * outline[j].y);
        } else {
            const glm::vec3 edge = at(j, 0.0f) - at(i, 0.0f);
            ni = nj = glm::normalize(glm::cross(edge, axis));
        }
        const unsigned a = m.add(at(i, 0.0f), ni, {s0, sideUv.v0});
        const unsigned b = m.add(at(j, 0.0f), nj, {s1, sideUv.v0});
        const unsigned c = m.add(at(j, length), nj, {s1, sideUv.v1});
        const unsigned d = m.add(at(i, length), ni, {s0, sideUv.v1});
        m.tri(a, b, c);
        m.tri(a, c, d);
    }
}

inline std::vector<glm::vec2> circle(float radius, int segments) {
    std::vector<glm::vec2> pts;
    for (int i = 0; i < segments; ++i) {
        const float a = 2.0f * static_cast<float>(M_PI) * static_cast<float>(i) / static_cast<float>(segments);
        pts.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return pts;
}

// UV sphere: u runs once round the equator, v from the south to the north pole.
inline void uvSphere(Mesh& m, float radius, int slices, int stacks) {
    const unsigned start = static_cast<unsigned>(m.vertices.size());
    for (int j = 0; j <= stacks; ++j) {
        const float v = static_cast<float>(j) / static_cast<float>(stacks);
        const float lat = static_cast<float>(M_PI) * (v - 0.5f);
        for (int i = 0; i <= slices; ++i) {
            const float u = static_cast<float>(i) / static_cast<float>(slices);
            const float lon = 2.0f * static_cast<float>(M_PI) * u;
            const glm::vec3 n(std::cos(lat) * std::cos(lon), std::sin(lat), -std::cos(lat) * std::sin(lon));
            m.add(n * radius, n, {u, v});
        }
    }
    const unsigned row = static_cast<unsigned>(slices + 1);
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const unsigned a = start + static_cast<unsigned>(j) * row + static_cast<unsigned>(i);
            const unsigned b = a + 1, c = a + row + 1, d = a + row;
            if (j != 0) m.tri(a, b, c);
            if (j != stacks - 1) m.tri(a, c, d);
        }
}

// Ring about the z axis: a torus of major radius R and tube radius r,
// u once round the ring, v once round the tube.
inline void torus(Mesh& m, float R, float r, int major, int minor) {
    const unsigned start = static_cast<unsigned>(m.vertices.size());
    for (int i = 0; i <= major; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(major);
        const float a = 2.0f * static_cast<float>(M_PI) * u;
        const glm::vec3 radial(std::cos(a), std::sin(a), 0.0f);
        for (int j = 0; j <= minor; ++j) {
            const float v = static_cast<float>(j) / static_cast<float>(minor);
            const float b = 2.0f * static_cast<float>(M_PI) * v;
            const glm::vec3 n = radial * std::cos(b) + glm::vec3(0.0f, 0.0f, std::sin(b));
            m.add(radial * R + n * r, n, {u, v});
        }
    }
    const unsigned row = static_cast<unsigned>(minor + 1);
    for (int i = 0; i < major; ++i)
        for (int j = 0; j < minor; ++j) {
            const unsigned a = start + static_cast<unsigned>(i) * row + static_cast<unsigned>(j);
            const unsigned b = a + row, c = a + row + 1, d = a + 1;
            m.tri(a, b, c);
            m.tri(a, c, d);
        }
}

struct Material {
    std::string name;
    glm::vec3 diffuse{1.0f};
    glm::vec3 specular{0.0f};
    float shininess = 0.0f;
    glm::vec3 emissive{0.0f};
    float opacity = 1.0f;
    std::string texture;  // path from the game's working directory, or empty
};

inline std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.5f", static_cast<double>(v));
    std::string s = buf;
    if (s == "-0.00000") s = "0.00000";
    return s;
}

// Writes `name`.obj and `name`.mtl into `dir`. No "Tr" line: the importer
// reads it as 1 - d and would turn opaque materials invisible.
inline bool writeObj(const std::string& dir, const std::string& name, const std::vector<Mesh>& meshes,
                     const std::vector<Material>& materials) {
    const std::string mtlPath = dir + "/" + name + ".mtl";
    FILE* mtl = std::fopen(mtlPath.c_str(), "w");
    if (!mtl) return false;
    std::fprintf(mtl, "# Generated by quillmere-assetgen\n");
    for (const Material& mat : materials) {
        std::fprintf(mtl, "\nnewmtl %s\n", mat.name.c_str());
        std::fprintf(mtl, "Ka 0 0 0\n");
        std::fprintf(mtl, "Kd %s %s %s\n", fmt(mat.diffuse.r).c_str(), fmt(mat.diffuse.g).c_str(),
                     fmt(mat.diffuse.b).c_str());
        std::fprintf(mtl, "Ks %s %s %s\n", fmt(mat.specular.r).c_str(), fmt(mat.specular.g).c_str(),
                     fmt(mat.specular.b).c_str());
        std::fprintf(mtl, "Ke %s %s %s\n", fmt(mat.emissive.r).c_str(), fmt(mat.emissive.g).c_str(),
                     fmt(mat.emissive.b).c_str());
        std::fprintf(mtl, "Ns %s\n", fmt(mat.shininess).c_str());
        std::fprintf(mtl, "d %s\n", fmt(mat.opacity).c_str());
        std::fprintf(mtl, "illum 2\n");
        if (!mat.texture.empty()) std::fprintf(mtl, "map_Kd %s\n", mat.texture.c_str());
    }
    std::fclose(mtl);

    const std::string objPath = dir + "/" + name + ".obj";
    FILE* obj = std::fopen(objPath.c_str(), "w");
    if (!obj) return false;
    std::fprintf(obj, "# Generated by quillmere-assetgen\nmtllib %s.mtl\n", name.c_str());
    size_t base = 1, uvBase = 1;
    for (const Mesh& mesh : meshes) {
        std::fprintf(obj, "\no %s\n", mesh.name.c_str());
        for (const Vertex& v : mesh.vertices)
            std::fprintf(obj, "v %s %s %s\n", fmt(v.p.x).c_str(), fmt(v.p.y).c_str(), fmt(v.p.z).c_str());
        if (mesh.textured)
            for (const Vertex& v : mesh.vertices)
                std::fprintf(obj, "vt %s %s\n", fmt(v.t.x).c_str(), fmt(v.t.y).c_str());
        for (const Vertex& v : mesh.vertices)
            std::fprintf(obj, "vn %s %s %s\n", fmt(v.n.x).c_str(), fmt(v.n.y).c_str(), fmt(v.n.z).c_str());
        std::fprintf(obj, "usemtl %s\ns off\n", mesh.material.c_str());
        for (const glm::uvec3& t : mesh.triangles) {
            // Stored clockwise, see the top of this file.
            const size_t idx[3] = {t.x + base, t.z + base, t.y + base};
            const size_t uvi[3] = {t.x + uvBase, t.z + uvBase, t.y + uvBase};
            if (mesh.textured)
                std::fprintf(obj, "f %zu/%zu/%zu %zu/%zu/%zu %zu/%zu/%zu\n", idx[0], uvi[0], idx[0], idx[1], uvi[1],
                             idx[1], idx[2], uvi[2], idx[2]);
            else
                std::fprintf(obj, "f %zu//%zu %zu//%zu %zu//%zu\n", idx[0], idx[0], idx[1], idx[1], idx[2], idx[2]);
        }
        base += mesh.vertices.size();
        if (mesh.textured) uvBase += mesh.vertices.size();
    }
    std::fclose(obj);
    return true;
}

}  // namespace assetgen
