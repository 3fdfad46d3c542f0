#pragma once
// The game's textures, painted from noise, stripes and the blocky font.
#include <cmath>
#include <string>

#include "assetgen_image.h"

namespace assetgen {

// Asphalt: u runs across the road (edge lines near 0 and 1, a dashed
// centre line), v along it; one image covers one tile of road.
inline Image trackTexture() {
    Image img(256, 256);
    img.paint([](float u, float v) {
        const float grain = fractal(u, v, 8, 4, 11);
        const float speck = hashUnit(static_cast<int>(u * 256), static_cast<int>(v * 256), 12);
        float g = 0.30f + 0.10f * (grain - 0.5f) + 0.05f * (speck - 0.5f);
        glm::vec4 c = rgb(g, g * 0.98f, g * 1.02f);
        const float edge = std::min(u, 1.0f - u);
        if (edge < 0.025f) {
            // red and white kerb blocks along the very edge
            const bool red = std::fmod(v * 4.0f, 1.0f) < 0.5f;
            c = red ? rgb(0.78f, 0.12f, 0.10f) : rgb(0.92f, 0.92f, 0.90f);
        } else if (edge > 0.04f && edge < 0.055f) {
            c = mixc(c, rgb(0.95f, 0.95f, 0.92f), 0.9f);
        }
        if (std::fabs(u - 0.5f) < 0.012f && v > 0.15f && v < 0.6f) c = mixc(c, rgb(0.95f, 0.78f, 0.15f), 0.9f);
        return c;
    });
    return img;
}

// Light concrete panels with a painted start grid.
inline Image startTexture() {
    Image img(256, 256);
    img.paint([](float u, float v) {
        const float grain = fractal(u, v, 8, 4, 21);
        float g = 0.62f + 0.10f * (grain - 0.5f);
        glm::vec4 c = rgb(g * 1.02f, g, g * 0.95f);
        const float pu = std::fmod(u * 4.0f, 1.0f), pv = std::fmod(v * 4.0f, 1.0f);
        if (pu < 0.025f || pv < 0.025f) c = mixc(c, rgb(0.30f, 0.30f, 0.30f), 0.7f);
        // blue frame near the panel border of the tile
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
        if (edge > 0.035f && edge < 0.06f) c = mixc(c, rgb(0.15f, 0.35f, 0.80f), 0.85f);
        return c;
    });
    return img;
}

// Warning stripes for rails and kerbs.
inline Image railTexture() {
    Image img(128, 64);
    img.paint([](float u, float v) {
        const float s = std::fmod(u * 4.0f + v * 2.0f, 1.0f);
        const float grain = fractal(u, v, 4, 3, 31);
        glm::vec4 c = s < 0.5f ? rgb(0.85f, 0.14f, 0.10f) : rgb(0.93f, 0.93f, 0.90f);
        c = c * (0.9f + 0.2f * grain);
        if (v < 0.06f || v > 0.94f) c = rgb(0.20f, 0.20f, 0.22f);
        c.a = 1.0f;
        return c;
    });
    return img;
}

inline Image concreteTexture() {
    Image img(128, 128);
    img.paint([](float u, float v) {
        const float grain = fractal(u, v, 4, 5, 41);
        const float g = 0.48f + 0.22f * (grain - 0.5f);
        glm::vec4 c = rgb(g, g * 0.98f, g * 0.94f);
        if (std::fmod(v * 2.0f, 1.0f) < 0.03f) c = c * 0.7f;
        c.a = 1.0f;
        return c;
    });
    return img;
}

inline Image islandTexture() {
    Image img(256, 256);
    img.paint([](float u, float v) {
        const float n = fractal(u, v, 6, 5, 51);
        const float m = fractal(u, v, 16, 3, 52);
        glm::vec4 grass = mixc(rgb(0.20f, 0.42f, 0.16f), rgb(0.38f, 0.58f, 0.22f), n);
        glm::vec4 rock = mixc(rgb(0.42f, 0.38f, 0.33f), rgb(0.58f, 0.54f, 0.48f), m);
        return mixc(grass, rock, smooth(0.55f, 0.7f, n * 0.6f + m * 0.5f));
    });
    return img;
}

// The player's crate. It doubles as the projected slide, so it carries a
// bold letter that reads at a glance.
inline Image cubeTexture() {
    Image img(256, 256);
    img.paint([](float u, float v) {
        const float grain = fractal(u, v, 8, 3, 61);
        glm::vec4 c = mixc(rgb(0.05f, 0.55f, 0.62f), rgb(0.10f, 0.70f, 0.75f), grain);
        const float edge = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v));
        if (edge < 0.07f)
            c = rgb(0.98f, 0.72f, 0.10f);
        else if (edge < 0.09f)
            c = rgb(0.08f, 0.08f, 0.10f);
        return c;
    });
    const int scale = 22;
    const int tw = Image::textWidth("Q", scale);
    img.text("Q", (256 - tw) / 2 + 4, (256 - 7 * scale) / 2 + 4, scale, rgb(0.0f, 0.0f, 0.0f, 0.45f));
    img.text("Q", (256 - tw) / 2, (256 - 7 * scale) / 2, scale, rgb(0.98f, 0.97f, 0.92f));
    return img;
}

// Horizon all round: sky gradient with clouds above, hazy land below. The
// left and right edges match, so four copies run round the box.
inline Image skyTexture(bool withSun) {
    Image img(1024, 512);
    img.paint([withSun](float u, float v) {
        const float h = 1.0f - v;  // 0 at the bottom, 1 at the top; horizon at 0.5
        const glm::vec4 zenith = rgb(0.16f, 0.34f, 0.72f);
        const glm::vec4 horizon = rgb(0.78f, 0.82f, 0.90f);
        const glm::vec4 ground = rgb(0.20f, 0.24f, 0.22f);
        glm::vec4 c;
        if (h >= 0.5f) {
            const float t = (h - 0.5f) * 2.0f;
            c = mixc(horizon, zenith, std::pow(t, 0.55f));
            // sun glow towards the evening light
            const float du = std::fabs(u - 0.5f), dh = h - 0.56f;
            const float glow = std::exp(-(du * du * 40.0f + dh * dh * 120.0f));
            if (withSun) c = mixc(c, rgb(1.0f, 0.86f, 0.6f), glow * 0.6f);
            // clouds thin out towards the zenith and the horizon
            // Flat, wide clouds: the noise is stretched along the horizon
            // and squeezed towards it, as clouds seen far away are.
            const float lift = (h - 0.5f) * 2.0f;
            const float n = fractal(u, 0.1f + lift * (0.4f + lift), 8, 5, 71);
            const float band = smooth(0.51f, 0.57f, h) * (1.0f - smooth(0.7f, 0.9f, h));
            const float cloud = smooth(0.5f, 0.68f, n) * band;
            c = mixc(c, rgb(0.97f, 0.96f, 0.95f), cloud * 0.9f);
        } else {
            const float t = (0.5f - h) * 2.0f;
            const float n = fractal(u, v, 8, 5, 72);
            glm::vec4 land = mixc(rgb(0.30f, 0.38f, 0.30f), rgb(0.22f, 0.30f, 0.36f), n);
            c = mixc(mixc(horizon, land, smooth(0.0f, 0.12f, t)), ground, smooth(0.2f, 1.0f, t));
        }
        c.a = 1.0f;
        return c;
    });
    return img;
}

// Particle sprite: a soft round puff.
inline Image cloudTexture() {
    Image img(64, 64);
    img.paint([](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
        const float n = fractal(u, v, 4, 3, 81);
        const float a = (1.0f - smooth(0.35f, 1.0f, r + (n - 0.5f) * 0.35f));
        const float shade = 0.85f + 0.15f * (1.0f - r);
        return rgb(shade, shade, shade, a);
    });
    return img;
}

// Beach ball: six coloured gores, white caps.
inline Image ballTexture() {
    Image img(256, 128);
    img.paint([](float u, float v) {
        const glm::vec4 colours[6] = {rgb(0.90f, 0.15f, 0.12f), rgb(0.98f, 0.95f, 0.90f), rgb(0.15f, 0.40f, 0.90f),
                                      rgb(0.98f, 0.80f, 0.10f), rgb(0.98f, 0.95f, 0.90f), rgb(0.15f, 0.70f, 0.30f)};
        glm::vec4 c = colours[std::min(5, static_cast<int>(u * 6.0f))];
        if (v < 0.1f || v > 0.9f) c = rgb(0.98f, 0.97f, 0.95f);
        return c;
    });
    return img;
}

// Ring bands: u runs round the ring, so alternating segments make the
// turning visible.
inline Image ringTexture(const glm::vec4& a, const glm::vec4& b, int segments, int seed) {
    Image img(256, 64);
    img.paint([&](float u, float v) {
        const float s = std::fmod(u * static_cast<float>(segments), 1.0f);
        glm::vec4 c = s < 0.5f ? a : b;
        const float brushed = fractal(u * 4.0f - std::floor(u * 4.0f), v, 16, 2, seed);
        c = c * (0.85f + 0.3f * brushed);
        if (s < 0.04f || (s > 0.5f && s < 0.54f)) c = c * 0.4f;  // seams
        c.a = 1.0f;
        return c;
    });
    return img;
}

// Car paint with a racing stripe down the middle of u.
inline Image carTexture() {
    Image img(128, 128);
    img.paint([](float u, float v) {
        glm::vec4 c = rgb(0.80f, 0.10f, 0.12f) * (0.9f + 0.2f * fractal(u, v, 4, 2, 91));
        if (std::fabs(u - 0.5f) < 0.12f && std::fabs(u - 0.5f) > 0.03f) c = rgb(0.96f, 0.96f, 0.94f);
        c.a = 1.0f;
        return c;
    });
    return img;
}

// Wheel: silver hub and dark tyre on the caps; the corner region is plain
// rubber for the tread.
inline Image tyreTexture() {
    Image img(128, 128);
    img.paint([](float u, float v) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
        glm::vec4 c = rgb(0.09f, 0.09f, 0.10f);
        if (r < 0.55f) c = rgb(0.75f, 0.76f, 0.80f);
        if (r < 0.18f) c = rgb(0.35f, 0.36f, 0.40f);
        if (r > 0.55f && r < 0.6f) c = rgb(0.25f, 0.25f, 0.28f);
        return c;
    });
    return img;
}

// The goal banner: "GOAL" between chequered ends.
inline Image gateTexture() {
    Image img(512, 128);
    img.paint([](float u, float v) {
        const int cu = static_cast<int>(u * 32.0f), cv = static_cast<int>(v * 8.0f);
        const bool chequer = ((cu + cv) & 1) != 0;
        if (u < 0.12f || u > 0.88f) return chequer ? rgb(0.05f, 0.05f, 0.05f) : rgb(0.96f, 0.96f, 0.96f);
        return rgb(0.10f, 0.18f, 0.55f);
    });
    const int scale = 12;
    const int tw = Image::textWidth("GOAL", scale);
    img.text("GOAL", (512 - tw) / 2, (128 - 7 * scale) / 2, scale, rgb(1.0f, 0.85f, 0.15f));
    return img;
}

inline Image checkerTexture() {
    Image img(128, 16);
    img.paint([](float u, float v) {
        const bool on = ((static_cast<int>(u * 16.0f) + static_cast<int>(v * 2.0f)) & 1) != 0;
        return on ? rgb(0.05f, 0.05f, 0.05f) : rgb(0.97f, 0.97f, 0.97f);
    });
    return img;
}

// The application icon, painted at each size rather than scaled: the
// player's crate with its letter on a transparent ground, corners rounded.
inline Image iconImage(int size) {
    Image img(size, size);
    const float n = static_cast<float>(size);
    img.paint([n](float u, float v) {
        // Distance outside a rounded square, in pixels (negative inside).
        const float half = 0.5f - 1.0f / 16.0f, radius = 0.2f;
        const float dx = std::max(std::fabs(u - 0.5f) - (half - radius), 0.0f);
        const float dy = std::max(std::fabs(v - 0.5f) - (half - radius), 0.0f);
        const float outside = (std::sqrt(dx * dx + dy * dy) - radius) * n;
        if (outside > 0.5f) return rgb(0.0f, 0.0f, 0.0f, 0.0f);
        const float depth = -outside / n;  // 0 at the edge, inwards in units of the icon
        glm::vec4 c = mixc(rgb(0.10f, 0.70f, 0.75f), rgb(0.04f, 0.45f, 0.55f), v);
        if (depth < 0.08f)
            c = rgb(0.98f, 0.72f, 0.10f);
        else if (depth < 0.08f + std::max(1.0f / n, 0.02f))
            c = rgb(0.08f, 0.08f, 0.10f);
        c.a = std::clamp(0.5f - outside, 0.0f, 1.0f);  // a soft rim of one pixel
        return c;
    });
    const int scale = std::max(1, static_cast<int>(std::lround(n * 0.5f / 7.0f)));
    const int tw = Image::textWidth("Q", scale);
    const int x = (size - tw) / 2, y = (size - 7 * scale) / 2;
    if (size >= 48) img.text("Q", x + scale / 4 + 1, y + scale / 4 + 1, scale, rgb(0.0f, 0.0f, 0.0f, 0.45f));
    img.text("Q", x, y, scale, rgb(0.98f, 0.97f, 0.92f));
    return img;
}

}  // namespace assetgen
