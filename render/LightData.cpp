#include "render/LightData.h"

#include <algorithm>
#include <cmath>

namespace {

// A light whose share of a pixel stays below one step of an 8-bit channel
// changes nothing on screen.
constexpr float SmallestVisible = 1.0f / 255.0f;
// What a blend between a triangle's corners may miss of a light's share, as a
// factor of (longest edge / distance)^2. The worst case is a light straight
// above the middle of a flat square: the blend misses 0.45 of the share there
// at a ratio of 1, 0.16 at 0.5 and 0.045 at 0.25, all under ratio^2.
constexpr float BlendErrorFactor = 1.0f;
// What the blend may change of a pixel: under the reference picture's
// tolerance of three steps, and invisible on a smooth gradient.
constexpr float BlendTolerance = 2.0f / 255.0f;

float attenuationAt(const LightData& light, float distance) {
    return 1.0f /
           (light.attenuationConst + light.attenuationLin * distance + light.attenuationQuad * distance * distance);
}

}  // namespace

bool lightReaches(const LightData& light, const glm::vec3& centre, float radius) {
    const float strongest = std::max(light.intensities.r, std::max(light.intensities.g, light.intensities.b));
    if (strongest <= 0.0f) return false;
    // A direction reaches everything, unattenuated.
    if (light.position.w == 0.0f) return true;

    const glm::vec3 toCentre = centre - glm::vec3(light.position);
    const float distance = glm::length(toCentre);
    if (distance <= radius) return true;

    // Diffuse and specular each add at most intensity * attenuation; the
    // ambient share is not attenuated.
    const float nearest = distance - radius;
    const float attenuation = attenuationAt(light, nearest);
    if (strongest * (light.ambientCoefficient + 2.0f * attenuation) <= SmallestVisible) return false;

    if (light.coneAngle < NoCone) {
        const glm::vec3 axis(light.coneDirection);
        const float axisLength = glm::length(axis);
        if (axisLength <= 0.0f) return true;
        const float cosCentre = glm::dot(toCentre / distance, axis / axisLength);
        const float centreAngle = std::acos(std::clamp(cosCentre, -1.0f, 1.0f));
        const float sphereAngle = std::asin(std::min(radius / distance, 1.0f));
        // Outside the cone the light is zero, but its ambient share stays.
        if (centreAngle - sphereAngle >= glm::radians(light.coneAngle) &&
            strongest * light.ambientCoefficient <= SmallestVisible)
            return false;
    }
    return true;
}

bool lightSmoothOver(const LightData& light, const glm::vec3& centre, float radius, float longestEdge,
                     float specularPeak) {
    if (!plainPointLight(light)) return false;
    const float nearest = glm::length(centre - glm::vec3(light.position)) - radius;
    if (!(nearest > longestEdge) || !(longestEdge >= 0.0f)) return false;
    const float strongest = std::max(light.intensities.r, std::max(light.intensities.g, light.intensities.b));
    const float share = strongest * attenuationAt(light, nearest);
    const float ratio = longestEdge / nearest;
    // A highlight can sit between the corners, where the blend misses all of
    // it: only a dim one may be blended.
    return share * BlendErrorFactor * ratio * ratio <= BlendTolerance && share * specularPeak <= BlendTolerance;
}
