#pragma once
// Pixel canvas for the generated textures: deterministic noise, simple
// shapes and a blocky font, saved as PNG through DevIL.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <IL/il.h>
#include <glm/glm.hpp>

namespace assetgen {

// Integer hash: the same input gives the same bits on every build.
inline uint32_t hash3(int x, int y, int seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 static_cast<uint32_t>(seed) * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

inline float hashUnit(int x, int y, int seed) {
    return static_cast<float>(hash3(x, y, seed) & 0xffffffu) / 16777215.0f;
}

// Value noise on a lattice of `period` cells that wraps in x and y, so a
// texture made from it tiles without a seam.
inline float tiledNoise(float x, float y, int period, int seed) {
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    auto at = [&](int ix, int iy) { return hashUnit(wrap(ix), wrap(iy), seed); };
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Sum of octaves over [0,1) x [0,1); tiles in both directions.
inline float fractal(float u, float v, int basePeriod, int octaves, int seed) {
    float sum = 0.0f, amplitude = 0.5f, norm = 0.0f;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * tiledNoise(u * static_cast<float>(period), v * static_cast<float>(period), period, seed + o);
        norm += amplitude;
        amplitude *= 0.5f;
        period *= 2;
    }
    return sum / norm;
}

// 5x7 glyphs, one string per row, '#' set.
struct Glyph {
    char c;
    const char* rows[7];
};

inline const Glyph* findGlyph(char c) {
    static const Glyph glyphs[] = {
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "## ##", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'!', {"  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "     ", "  #  "}},
        {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    };
    for (const Glyph& g : glyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// RGBA canvas, row 0 at the top as in the PNG file.
class Image {
public:
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width * height), glm::vec4(0.0f)) {}

    int width() const { return w; }
    int height() const { return h; }
    glm::vec4& at(int x, int y) { return px[static_cast<size_t>(y * w + x)]; }
    const glm::vec4& at(int x, int y) const { return px[static_cast<size_t>(y * w + x)]; }

    // Calls f(u, v) for every pixel centre (u right, v down, both in [0,1))
    // and stores its colour.
    template <typename F>
    void paint(F f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                at(x, y) = f((static_cast<float>(x) + 0.5f) / static_cast<float>(w),
                             (static_cast<float>(y) + 0.5f) / static_cast<float>(h));
    }

    void blend(int x, int y, const glm::vec4& colour) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        glm::vec4& d = at(x, y);
        const float a = colour.a;
        d = glm::vec4(glm::vec3(d) * (1.0f - a) + glm::vec3(colour) * a, std::max(d.a, a));
    }

    void fillRect(int x0, int y0, int x1, int y1, const glm::vec4& colour) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) blend(x, y, colour);
    }

    // Text in the blocky font, `scale` pixels per font cell, top-left at (x, y).
    void text(const std::string& s, int x, int y, int scale, const glm::vec4& colour) {
        for (char c : s) {
            const Glyph* g = findGlyph(c);
            if (g)
                for (int r = 0; r < 7; ++r)
                    for (int k = 0; k < 5; ++k)
                        if (g->rows[r][k] == '#')
                            fillRect(x + k * scale, y + r * scale, x + (k + 1) * scale, y + (r + 1) * scale, colour);
            x += 6 * scale;
        }
    }

    static int textWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale - scale; }

    bool save(const std::string& path) const {
        // DevIL takes the pixels bottom row first and turns them over when it
        // writes the PNG, whatever origin is set.
        std::vector<uint8_t> bytes(static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    bytes[static_cast<size_t>(((h - 1 - y) * w + x) * 4 + c)] =
                        static_cast<uint8_t>(std::lround(std::clamp(at(x, y)[c], 0.0f, 1.0f) * 255.0f));
        ILuint id = 0;
        ilGenImages(1, &id);
        ilBindImage(id);
        ilEnable(IL_FILE_OVERWRITE);
        bool ok = ilTexImage(static_cast<ILuint>(w), static_cast<ILuint>(h), 1, 4, IL_RGBA, IL_UNSIGNED_BYTE,
                             bytes.data()) == IL_TRUE;
        ok = ok && ilSaveImage(path.c_str()) == IL_TRUE;
        ilDeleteImages(1, &id);
        return ok;
    }

private:
    int w, h;
    std::vector<glm::vec4> px;
};

inline glm::vec4 rgb(float r, float g, float b, float a = 1.0f) { return {r, g, b, a}; }
inline glm::vec4 mixc(const glm::vec4& a, const glm::vec4& b, float t) {
    return a + (b - a) * std::clamp(t, 0.0f, 1.0f);
}
inline float smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace assetgen
