#version 330 core
// One vertex stage for every pass: meshes (modes 1-3), debug lines (4),
// instanced particle quads (5) and the depth-only shadow passes.

// Meshes bind their positions to location 3 without asking; the particle
// attributes sit at 0..2 so that both vertex layouts fit one program.
layout(location = 3) in vec3 position;
in vec3 normal;
in vec2 texCoord;
layout(location = 0) in vec3 quadCorner;
layout(location = 1) in vec4 particleCentreSize;
layout(location = 2) in vec4 particleColour;

uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;
uniform int mode;
uniform int makeShadow;
uniform mat4 bias;
uniform mat4 projectorVP;

// The same light array as the fragment stage; only the shadow matrices of
// lights 0 and 1 are read here.
struct Light {
    vec4 position;
    vec4 intensities;
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    float coneAngle;
    vec4 coneDirection;
    mat4 depthMVP;
};
uniform Light allLights[10];

out vec3 worldPos;
out vec3 worldNormal;
out vec2 uv;
out vec4 instanceColour;
// Per-vertex so that no fragment multiplies matrices: see the fragment stage.
out vec4 shadowCoord1;
out vec4 shadowCoord2;
out vec4 projectorCoord;

void lightSpaceCoordinates(vec3 p) {
    vec4 position = vec4(p, 1.0);
    shadowCoord1 = bias * allLights[0].depthMVP * position;
    shadowCoord2 = bias * allLights[1].depthMVP * position;
    projectorCoord = projectorVP * position;
}

void main() {
    mat4 world = model * meshModel;
    instanceColour = vec4(1.0);

    if (mode == 5) {
        // Camera-facing quad: the first two rows of VP are the eye's right
        // and up axes (scaled by the projection), in every pass.
        vec3 right = normalize(vec3(VP[0][0], VP[1][0], VP[2][0]));
        vec3 up = normalize(vec3(VP[0][1], VP[1][1], VP[2][1]));
        vec3 centre = (world * vec4(particleCentreSize.xyz, 1.0)).xyz;
        float size = particleCentreSize.w;
        worldPos = centre + (right * quadCorner.x + up * quadCorner.y) * size;
        worldNormal = normalize(cross(right, up));
        uv = quadCorner.xy + 0.5;
        instanceColour = particleColour;
        gl_Position = VP * vec4(worldPos, 1.0);
        lightSpaceCoordinates(worldPos);
        return;
    }

    // The sky casts no shadow: in the depth passes it is sent outside the
    // clip volume whole, so it costs no fragments there.
    if (mode == 3 && makeShadow == 1) {
        worldPos = vec3(0.0);
        worldNormal = vec3(0.0, 1.0, 0.0);
        uv = vec2(0.0);
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        lightSpaceCoordinates(worldPos);
        return;
    }

    vec4 p = world * vec4(position, 1.0);
    worldPos = p.xyz;
    // Every model matrix of the game is a rotation, translation and uniform
    // scale, so the upper 3x3 keeps normals perpendicular.
    worldNormal = mat3(world) * normal;
    uv = texCoord;
    gl_Position = VP * p;
    lightSpaceCoordinates(worldPos);

    // The sky box is larger than the far plane reaches at its corners: pin
    // it just in front of the far plane so it is never clipped and always
    // stays behind the scene.
    if (mode == 3 && makeShadow == 0) gl_Position.z = gl_Position.w * 0.99999;
}
