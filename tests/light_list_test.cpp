// Which lights a draw's bounding sphere gets, as plain maths over the light's
// parameters: a table of lights and spheres. The shading test shows that a
// light left out this way changes no pixel. Also which of them a blend
// between the vertices may light, and that such a blend stays within two
// steps of a channel of lighting every point.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "render/LightData.h"
#include "LightValues.h"

namespace {

using lightvalues::light;

TEST(LightListTest, KeepsEveryLightThatCanChangeAPixel) {
    LightData spot = light(glm::vec4(0.0f, 20.0f, 0.0f, 1.0f), glm::vec3(8.0f), 1.0f, 0.002f, 0.001f);
    spot.coneAngle = 12.0f;
    spot.coneDirection = glm::vec4(0.0f, -1.0f, 0.0f, 1.0f);
    // Outside its cone a spot still lights by its ambient share.
    LightData ambientSpot = spot;
    ambientSpot.ambientCoefficient = 0.01f;
    LightData noAxis = spot;
    noAxis.coneDirection = glm::vec4(0.0f);
    const struct {
        const char* what;
        LightData light;
        glm::vec3 centre;
        float radius;
        bool reaches;
    } cases[] = {
        {"a direction reaches everything", light(glm::vec4(0, 1, 0, 0), glm::vec3(0.5f)), {900, 0, 0}, 1, true},
        {"a dark light reaches nothing", light(glm::vec4(0, 1, 0, 1), glm::vec3(0.0f)), {0, 0, 0}, 5, false},
        {"a dark direction reaches nothing", light(glm::vec4(0, 1, 0, 0), glm::vec3(0.0f)), {0, 0, 0}, 5, false},
        {"inside the sphere", light(glm::vec4(3, 0, 0, 1), glm::vec3(1.0f), 1, 1, 1), {0, 0, 0}, 5, true},
        // 2 / (1 + 0.1 d + 0.05 d^2) > 1/255 up to d = about 100.
        {"near enough", light(glm::vec4(0, 0, 0, 1), glm::vec3(1.0f), 1, 0.1f, 0.05f), {0, 0, 95}, 1, true},
        {"too far", light(glm::vec4(0, 0, 0, 1), glm::vec3(1.0f), 1, 0.1f, 0.05f), {0, 0, 110}, 1, false},
        {"too far for its centre, not for its edge",
         light(glm::vec4(0, 0, 0, 1), glm::vec3(1.0f), 1, 0.1f, 0.05f),
         {0, 0, 110},
         20,
         true},
        {"the strongest channel counts",
         light(glm::vec4(0, 0, 0, 1), glm::vec3(0.0f, 0.0f, 1.0f), 1, 0.1f, 0.05f),
         {0, 0, 95},
         1,
         true},
        {"in the cone", spot, {0, 0, 2}, 1, true},
        {"beside the cone", spot, {30, 0, 0}, 1, false},
        {"beside the cone but reaching into it", spot, {30, 0, 0}, 28, true},
        {"behind the spot", spot, {0, 60, 0}, 1, false},
        {"beside the cone, lit by its ambient share", ambientSpot, {30, 0, 0}, 1, true},
        {"a cone without an axis lights all round", noAxis, {30, 0, 0}, 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(lightReaches(c.light, c.centre, c.radius), c.reaches) << c.what;
}

// The reach ends where the light's share falls to one step of a channel:
// just inside it counts, just outside it does not.
TEST(LightListTest, TheReachEndsWhereTheShareFallsBelowOneStep) {
    // 0.0001 + 2 / (1 + 0.01 d^2) = 1/255 at d = about 228.5.
    const LightData lamp = light(glm::vec4(0, 0, 0, 1), glm::vec3(1.0f), 1.0f, 0.0f, 0.01f);
    EXPECT_TRUE(lightReaches(lamp, {0, 0, 227.0f}, 0.5f));
    EXPECT_FALSE(lightReaches(lamp, {0, 0, 230.5f}, 0.5f));
    // The same distance to the sphere's edge answers the same.
    EXPECT_TRUE(lightReaches(lamp, {0, 0, 327.0f}, 100.5f));
    EXPECT_FALSE(lightReaches(lamp, {0, 0, 330.5f}, 100.5f));
}

TEST(LightListTest, OnlyFarFaintUnshadowedPointLightsAreBlendedBetweenVertices) {
    // The level's fall-off.
    const LightData lamp = light(glm::vec4(0, 0, 0, 1), glm::vec3(1.0f), 1.0f, 0.002f, 0.001f);
    LightData spot = lamp;
    spot.coneAngle = 40.0f;
    spot.coneDirection = glm::vec4(0, 0, 1, 1);
    const struct {
        const char* what;
        LightData light;
        float distance, radius, edge, specularPeak;
        bool blended;
    } cases[] = {
        {"far, small triangles, matte", lamp, 200, 20, 10, 0.0f, true},
        {"far, small triangles, a dull sheen", lamp, 200, 20, 10, 0.2f, true},
        {"far, but a bright highlight could hide between the corners", lamp, 200, 20, 10, 1.0f, false},
        {"near: the share changes across a triangle", lamp, 40, 20, 10, 0.0f, false},
        {"far, but the triangles are long", lamp, 260, 80, 150, 0.0f, false},
        {"inside the sphere", lamp, 10, 20, 1, 0.0f, false},
        {"nearer than one edge", lamp, 60, 20, 45, 0.0f, false},
        {"a direction", light(glm::vec4(0, 1, 0, 0), glm::vec3(0.1f)), 200, 20, 10, 0.0f, false},
        {"a spot: its rim is sharp", spot, 200, 20, 10, 0.0f, false},
        {"no edge known", lamp, 200, 20, -1, 0.0f, false},
        {"a faint lamp may be nearer", light(glm::vec4(0, 0, 0, 1), glm::vec3(0.05f), 1.0f, 0.002f, 0.001f), 70, 20, 10,
         0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lightSmoothOver(c.light, {0, 0, c.distance}, c.radius, c.edge, c.specularPeak), c.blended) << c.what;
}

// Diffuse share of a point light at `lamp` on a floor point p (normal +y).
float diffuseAt(const LightData& l, glm::vec3 lamp, glm::vec3 p) {
    const glm::vec3 toLight = lamp - p;
    const float d = glm::length(toLight);
    const float attenuation = 1.0f / (l.attenuationConst + l.attenuationLin * d + l.attenuationQuad * d * d);
    return l.intensities.r * attenuation * std::max(toLight.y / d, 0.0f);
}

// Whatever the blend is allowed for, it misses by at most two steps: a square
// floor cell cut into two triangles, under lamps of the level's fall-off at
// many heights, offsets and strengths, lit at the corners and blended
// (barycentric, as the rasteriser does) against lit at every sample point.
TEST(LightListTest, ABlendItAllowsStaysWithinTwoStepsOfLightingEveryPoint) {
    constexpr float Cell = 8.0f;
    const float diagonal = Cell * std::sqrt(2.0f);
    const glm::vec3 centre(Cell / 2, 0, Cell / 2);
    const float radius = diagonal / 2;
    const glm::vec3 corner[4] = {{0, 0, 0}, {Cell, 0, 0}, {Cell, 0, Cell}, {0, 0, Cell}};
    int allowed = 0;
    float worst = 0.0f;
    for (float strength : {0.05f, 0.3f, 1.0f, 8.0f})
        for (float height : {2.0f, 10.0f, 25.0f, 60.0f, 150.0f})
            for (float offset : {0.0f, 4.0f, 20.0f, 80.0f}) {
                const glm::vec3 lamp = centre + glm::vec3(offset, height, offset * 0.5f);
                const LightData l = light(glm::vec4(lamp, 1.0f), glm::vec3(strength), 1.0f, 0.002f, 0.001f);
                if (!lightSmoothOver(l, centre, radius, diagonal, 0.0f)) continue;
                ++allowed;
                float lit[4];
                for (int k = 0; k < 4; ++k) lit[k] = diffuseAt(l, lamp, corner[k]);
                // Triangles 0-1-2 and 0-2-3, sampled on a fine grid.
                for (int i = 0; i <= 32; ++i)
                    for (int j = 0; j <= 32; ++j) {
                        const float u = static_cast<float>(i) / 32, v = static_cast<float>(j) / 32;
                        const glm::vec3 p(u * Cell, 0, v * Cell);
                        const float blended = u >= v ? lit[0] + u * (lit[1] - lit[0]) + v * (lit[2] - lit[1])
                                                     : lit[0] + v * (lit[3] - lit[0]) + u * (lit[2] - lit[3]);
                        worst = std::max(worst, std::abs(blended - diffuseAt(l, lamp, p)));
                    }
            }
    EXPECT_GT(allowed, 10) << "the table should hold lamps that may be blended";
    EXPECT_LE(worst, 2.0f / 255.0f);
}

}  // namespace
