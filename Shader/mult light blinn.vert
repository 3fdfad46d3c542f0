#version 330 core
// One vertex stage for every pass: meshes (objects, level, sky), debug
// lines, instanced particle quads and screen-space text. Compiled a second
// time with DEPTH_ONLY defined for the shadow passes, where only the
// position is needed, and with UPSCALE for the pass that brings a frame
// drawn below the window's resolution up to it. The upper-case names are the game's numbers, defined
// in front of this file by the shader build.

// Meshes bind their positions to a fixed location without asking; the
// particle attributes sit below it so that both vertex layouts fit one
// program.
layout(location = POSITION_ATTRIBUTE) in vec3 position;

uniform mat4 model;
uniform mat4 meshModel;
uniform mat4 VP;

// The main pass draws each surface twice, depth first with the DEPTH_ONLY
// build, then lit with depth test equal: both builds must agree on every bit
// of the position.
invariant gl_Position;

#ifdef UPSCALE

// The frame drawn at a fraction of the window's size, brought up to the
// window: one triangle over the whole of it, from the vertex index alone.
out vec2 sceneUv;

void main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    sceneUv = corner * 0.5 + 0.5;
    gl_Position = vec4(corner, 0.0, 1.0);
}

#elif defined(DEPTH_ONLY)

// Objects and the animation only: the sky and the particles are left out
// at the draw.
void main() {
    gl_Position = VP * (model * (meshModel * vec4(position, 1.0)));
}

#else

in vec3 normal;
in vec2 texCoord;
layout(location = QUAD_CORNER_ATTRIBUTE) in vec3 quadCorner;
layout(location = PARTICLE_CENTRE_SIZE_ATTRIBUTE) in vec4 particleCentreSize;
layout(location = PARTICLE_COLOUR_ATTRIBUTE) in vec4 particleColour;

uniform int mode;
uniform int makeShadow;
// bias * depthMVP of lights 0 and 1, multiplied once per frame on the CPU.
uniform mat4 shadowMatrix[FLAT_SHADOW_MAPS];
uniform mat4 projectorVP;

// The lights that a blend between the vertices lights as well as every
// pixel would (far, unshadowed, without a cone: the CPU picks them per draw),
// summed here once per vertex instead of in every fragment's light loop.
// Both sides of the surface, since the fragment stage may turn the normal.
// A draw reached by more than one spot or extra direction gets the further
// ones here too (the fragment stage lights one of them), so any kind of
// light is handled.
struct Light {
    vec4 position;
    vec4 intensities;
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    float coneAngle;
    float coneCosOuter;
    float coneCosInner;
    vec4 coneDirection;
    mat4 depthMVP;
};
const int MaxLights = MAX_LIGHTS;
uniform Light allLights[MaxLights];
uniform int vertexLights[MaxLights];
uniform int vertexLightCount;
uniform vec3 camPos;

layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
} material;

// Times the albedo (ambient and diffuse) and times the specular colour, for
// the side the normal points to and for the other one.
out vec3 vertexLightFront;
out vec3 vertexLightBack;
out vec3 vertexShineFront;
out vec3 vertexShineBack;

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
    shadowCoord1 = shadowMatrix[0] * position;
    shadowCoord2 = shadowMatrix[1] * position;
    projectorCoord = projectorVP * position;
}

// Adds to the four sums, which main() starts at zero for every vertex.
void vertexLighting(vec3 p, vec3 n) {
    vec3 N = normalize(n);
    vec3 V = normalize(camPos - p);
    int count = min(vertexLightCount, MaxLights);
    for (int k = 0; k < count; ++k) {
        int i = vertexLights[k];
        vec4 lightPos = allLights[i].position;
        vec3 L;
        float attenuation = 1.0;
        if (lightPos.w == 0.0) {
            L = normalize(lightPos.xyz);
        } else {
            vec3 toLight = lightPos.xyz - p;
            float dist = length(toLight);
            L = toLight / max(dist, 1e-4);
            attenuation = 1.0 / (allLights[i].attenuationConst + allLights[i].attenuationLin * dist
                                 + allLights[i].attenuationQuad * dist * dist);
            if (allLights[i].coneAngle < 360.0)
                attenuation *= smoothstep(allLights[i].coneCosOuter, allLights[i].coneCosInner,
                                          dot(-L, allLights[i].coneDirection.xyz));
        }
        vec3 intensity = allLights[i].intensities.rgb;
        vec3 ambient = allLights[i].ambientCoefficient * intensity;
        float nDotL = dot(N, L);
        float nDotH = dot(N, normalize(L + V));
        float shineFront = 0.0;
        float shineBack = 0.0;
        if (material.shininess > 0.0) {
            if (nDotL > 0.0) shineFront = pow(max(nDotH, 0.0), material.shininess);
            if (nDotL < 0.0) shineBack = pow(max(-nDotH, 0.0), material.shininess);
        }
        vertexLightFront += ambient + intensity * (max(nDotL, 0.0) * attenuation);
        vertexLightBack += ambient + intensity * (max(-nDotL, 0.0) * attenuation);
        vertexShineFront += intensity * (shineFront * attenuation);
        vertexShineBack += intensity * (shineBack * attenuation);
    }
}

void main() {
    instanceColour = vec4(1.0);
    vertexLightFront = vec3(0.0);
    vertexLightBack = vec3(0.0);
    vertexShineFront = vec3(0.0);
    vertexShineBack = vec3(0.0);

    if (mode == TEXT_MODE) {
        // On-screen text: the pixel position rides in the particle corner,
        // the atlas coordinates in the particle centre; the colour is the
        // draw's tint. VP maps window pixels to clip space.
        uv = particleCentreSize.xy;
        worldPos = vec3(0.0);
        worldNormal = vec3(0.0, 0.0, 1.0);
        gl_Position = VP * vec4(quadCorner.xy, 0.0, 1.0);
        lightSpaceCoordinates(worldPos);
        return;
    }

    if (mode == PARTICLES_MODE) {
        // Camera-facing quad: the first two rows of VP are the eye's right
        // and up axes (scaled by the projection).
        vec3 right = normalize(vec3(VP[0][0], VP[1][0], VP[2][0]));
        vec3 up = normalize(vec3(VP[0][1], VP[1][1], VP[2][1]));
        vec3 centre = (model * (meshModel * vec4(particleCentreSize.xyz, 1.0))).xyz;
        float size = particleCentreSize.w;
        worldPos = centre + (right * quadCorner.x + up * quadCorner.y) * size;
        worldNormal = normalize(cross(right, up));
        uv = quadCorner.xy + 0.5;
        instanceColour = particleColour;
        gl_Position = VP * vec4(worldPos, 1.0);
        lightSpaceCoordinates(worldPos);
        return;
    }

    // Two matrix-vector products instead of a matrix product per vertex.
    vec4 p = model * (meshModel * vec4(position, 1.0));
    worldPos = p.xyz;
    // Every model matrix of the game is a rotation, translation and uniform
    // scale, so the upper 3x3 keeps normals perpendicular.
    worldNormal = mat3(model) * (mat3(meshModel) * normal);
    uv = texCoord;
    gl_Position = VP * p;
    lightSpaceCoordinates(worldPos);
    vertexLighting(worldPos, worldNormal);

    // The sky box is larger than the far plane reaches at its corners: pin
    // it just in front of the far plane so it is never clipped and always
    // stays behind the scene.
    if (mode == SKY_MODE && makeShadow == 0) gl_Position.z = gl_Position.w * 0.99999;
}

#endif
