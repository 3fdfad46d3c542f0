#include "render/LightData.h"

#include <algorithm>
#include <cmath>

namespace {

// A cone of this many degrees or more is no cone.
constexpr float NoCone = 360.0f;
// A light whose share of a pixel stays below one step of an 8-bit channel
// changes nothing on screen.
constexpr float SmallestVisible = 1.0f / 255.0f;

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
    const float attenuation =
        1.0f / (light.attenuationConst + light.attenuationLin * nearest + light.attenuationQuad * nearest * nearest);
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
