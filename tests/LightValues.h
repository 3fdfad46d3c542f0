#pragma once
// A light as the game's level set-up writes it, for the tests that reason
// about lights with and without GL (no GL here: a unit test may include it).
#include <glm/glm.hpp>

#include "render/LightData.h"

namespace lightvalues {

inline LightData light(glm::vec4 position, glm::vec3 colour, float constant = 1.0f, float linear = 0.0f,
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

}  // namespace lightvalues
