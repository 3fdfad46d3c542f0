#pragma once
// One light's parameters and the question the per-draw light list asks of
// them, as plain maths: no GL.
#include <glm/glm.hpp>

// Parameter block of one light, uploaded to one entry of "allLights".
struct LightData {
    glm::vec4 position{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 intensities{0.0f, 0.0f, 0.0f, 0.0f};
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    // Half opening angle in degrees; 360 (NoCone) means no cone (a directional shadow).
    float coneAngle = 360.0f;
    glm::vec4 coneDirection{0.0f, 0.0f, 0.0f, 0.0f};
    glm::mat4 depthMVP{1.0f};
    // Used by a point light's face matrices; never uploaded.
    glm::mat4 projection{1.0f};
};

// The cone angle of a light without a cone (`coneAngle` below it: a spot).
inline constexpr float NoCone = 360.0f;

// A point light without a cone: the kind the fragment stage's light loop
// handles (the shader tests the same condition).
inline bool plainPointLight(const LightData& light) { return light.position.w != 0.0f && !(light.coneAngle < NoCone); }

// True when the light's contribution can exceed one step of an 8-bit channel
// somewhere on the sphere and, for a spot light, its cone (or its ambient
// share) can reach it. A dark light reaches nothing, a direction everything.
bool lightReaches(const LightData& light, const glm::vec3& centre, float radius);

// True when the light can be lit at a mesh's vertices and blended across its
// triangles instead of at every pixel, without a pixel moving by more than
// about one step of an 8-bit channel: an unshadowed point light without a
// cone, far from the sphere compared with the mesh's longest triangle edge,
// and faint enough there that the highlight a blend could miss (the material's
// strongest specular colour, `specularPeak`) stays under that step too.
bool lightSmoothOver(const LightData& light, const glm::vec3& centre, float radius, float longestEdge,
                     float specularPeak);
