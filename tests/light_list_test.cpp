// Which lights a draw's bounding sphere gets, as plain maths over the light's
// parameters: a table of lights and spheres. The shading test shows that a
// light left out this way changes no pixel.
#include <gtest/gtest.h>

#include "render/LightData.h"

namespace {

LightData light(glm::vec4 position, glm::vec3 colour, float constant = 1.0f, float linear = 0.0f,
                float quadratic = 0.0f) {
    LightData l;
    l.position = position;
    l.intensities = glm::vec4(colour, 1.0f);
    l.attenuationConst = constant;
    l.attenuationLin = linear;
    l.attenuationQuad = quadratic;
    l.ambientCoefficient = 0.0001f;
    return l;
}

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

}  // namespace
