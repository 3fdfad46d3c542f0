#version 330 core
// Blinn-Phong over all lights with shadows, the projected image and cel
// shading; plus the unlit sky, flat debug lines, particles and depth passes.
#ifdef GL_ARB_shading_language_420pack
#extension GL_ARB_shading_language_420pack : enable
#endif

struct Light {
    vec4 position;        // w = 0: direction towards the light; w = 1: point
    vec4 intensities;
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    float coneAngle;      // half angle in degrees; 360: no cone
    vec4 coneDirection;
    mat4 depthMVP;
};

const int MaxLights = 10;
uniform Light allLights[MaxLights];
uniform int numLights;

layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
} material;

uniform int mode;
uniform int makeShadow;
uniform vec4 dbg_color;
uniform int texBool;
uniform vec3 camPos;
uniform int cellShadingAtt;
uniform int cellShadingCol;

// Fixed units: samplers of different types must never share a unit, also
// before the frame has set them for the first time.
#ifdef GL_ARB_shading_language_420pack
layout(binding = 0) uniform sampler2D texUnit;
layout(binding = 1) uniform sampler2DShadow shadowMap1;
layout(binding = 2) uniform sampler2DShadow shadowMap2;
layout(binding = 3) uniform samplerCubeShadow shadowCubeMap;
layout(binding = 5) uniform sampler2D projectedTex;
#else
uniform sampler2D texUnit;
uniform sampler2DShadow shadowMap1;
uniform sampler2DShadow shadowMap2;
uniform samplerCubeShadow shadowCubeMap;
uniform sampler2D projectedTex;
#endif

in vec3 worldPos;
in vec3 worldNormal;
in vec2 uv;
in vec4 instanceColour;
// Shadow-map coordinates of lights 0 and 1 and the projector's clip
// coordinates: linear in the position, so the vertex stage computes them and
// the interpolation gives every fragment exactly its own.
in vec4 shadowCoord1;
in vec4 shadowCoord2;
in vec4 projectorCoord;

out vec4 fragColour;

// The cube faces are rendered with a 90 degree perspective, near 0.2, far 100.
const float CubeNear = 0.2;
const float CubeFar = 100.0;

// Fill light from the sky above and the haze below; the game's lights have
// almost no ambient share, and without it every face turned away from the
// low evening sun would be black.
const vec3 SkyFill = vec3(0.30, 0.34, 0.42);
const vec3 GroundFill = vec3(0.16, 0.13, 0.11);
const vec3 HazeColour = vec3(0.62, 0.66, 0.74);
const float HazeDensity = 0.0022;

float quantise(float value, int steps) {
    if (steps <= 0) return value;
    return floor(value * float(steps) + 0.5) / float(steps);
}

// A 2D depth map seen through depthMVP. One lookup: with linear filtering
// the comparison already blends the four nearest texels, and every further
// tap costs the software renderer dearly, in every pass.
float shadow2D(sampler2DShadow map, vec4 coord, mat4 depthMVP, float slope) {
    if (coord.w <= 0.0) return 1.0;
    vec3 p = coord.xyz / coord.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // Depth maps hold the faces that look at the light, so a receiver needs
    // a small lift that grows with its slope to the light.
    float ref = p.z - (0.0004 + 0.0012 * slope) * (depthMVP[3][3] == 1.0 ? 0.5 : 1.0);
    return texture(map, vec3(p.xy, ref));
}

// The cube map stores the perspective depth of the face that the direction
// points at; the face's view axis is the largest component of the offset.
float shadowCube(vec3 lightPos) {
    vec3 offset = worldPos - lightPos;
    float axis = max(abs(offset.x), max(abs(offset.y), abs(offset.z)));
    if (axis >= CubeFar) return 1.0;
    // Pull the reference towards the light by a few centimetres plus a
    // fraction of the distance, which outgrows the 16-bit depth steps.
    float biased = max(axis - 0.04 - 0.012 * axis, CubeNear);
    float ndc = (CubeFar + CubeNear) / (CubeFar - CubeNear)
              - 2.0 * CubeFar * CubeNear / ((CubeFar - CubeNear) * biased);
    float ref = ndc * 0.5 + 0.5;
    return texture(shadowCubeMap, vec4(offset, ref));
}

vec3 applyLight(int i, vec3 albedo, vec3 specColour, vec3 N, vec3 V) {
    vec4 lightPos = allLights[i].position;
    vec3 L;
    float attenuation = 1.0;
    if (lightPos.w == 0.0) {
        L = normalize(lightPos.xyz);
    } else {
        vec3 toLight = lightPos.xyz - worldPos;
        float dist = length(toLight);
        L = toLight / max(dist, 1e-4);
        attenuation = 1.0 / (allLights[i].attenuationConst + allLights[i].attenuationLin * dist
                             + allLights[i].attenuationQuad * dist * dist);
        float cone = allLights[i].coneAngle;
        if (cone < 360.0) {
            float angle = degrees(acos(clamp(dot(-L, normalize(allLights[i].coneDirection.xyz)), -1.0, 1.0)));
            // A soft rim over the outer sixth of the cone.
            attenuation *= 1.0 - smoothstep(cone * 0.83, cone, angle);
        }
    }

    vec3 intensity = allLights[i].intensities.rgb;
    vec3 ambient = allLights[i].ambientCoefficient * intensity * albedo;

    float nDotL = dot(N, L);
    float diffuseCoef = max(nDotL, 0.0);
    float specularCoef = 0.0;
    if (diffuseCoef > 0.0 && material.shininess > 0.0) {
        vec3 H = normalize(L + V);
        specularCoef = pow(max(dot(N, H), 0.0), material.shininess);
    }

    float visible = 1.0;
    if (diffuseCoef > 0.0) {
        float slope = sqrt(max(1.0 - nDotL * nDotL, 0.0)) / max(nDotL, 0.05);
        slope = min(slope, 8.0);
        if (i == 0) visible = shadow2D(shadowMap1, shadowCoord1, allLights[0].depthMVP, slope);
        else if (i == 1) visible = shadow2D(shadowMap2, shadowCoord2, allLights[1].depthMVP, slope);
        else if (i == 2) visible = shadowCube(lightPos.xyz);
    }

    float light = diffuseCoef * attenuation * visible;
    float shine = specularCoef * attenuation * visible;
    if (cellShadingAtt > 0) {
        light = quantise(light, cellShadingAtt);
        shine = step(0.5, shine) * attenuation;
    }
    return ambient + intensity * (albedo * light + specColour * shine);
}

void main() {
    // Depth only (the sky never gets here, the vertex stage drops it). No
    // discard anywhere in this program: it would cost the software
    // renderer its early depth test in every pass.
    if (makeShadow == 1) {
        fragColour = vec4(0.0);
        return;
    }

    if (mode == 4) {
        fragColour = dbg_color;
        return;
    }
    if (mode == 5) {
        vec4 puff = texture(texUnit, uv);
        fragColour = puff * dbg_color;
        return;
    }

    vec4 base = material.diffuse;
    if (texBool == 1) base *= texture(texUnit, uv);

    if (mode == 3) {
        fragColour = vec4(base.rgb + material.emissive.rgb, 1.0);
        return;
    }

    vec3 N = normalize(worldNormal);
    // Thin pieces are seen from both sides; light the side that faces us.
    if (!gl_FrontFacing && dot(N, camPos - worldPos) < 0.0) N = -N;
    vec3 V = normalize(camPos - worldPos);
    vec3 albedo = base.rgb;

    // The projected image lands on whatever is inside the projector's
    // frustum, between its near and far planes, and never behind it.
    vec4 proj = projectorCoord;
    if (proj.w > 0.0) {
        vec3 ndc = proj.xyz / proj.w;
        if (all(lessThan(abs(ndc), vec3(1.0)))) {
            vec4 slide = texture(projectedTex, ndc.xy * 0.5 + 0.5);
            albedo = mix(albedo, slide.rgb, 0.8 * slide.a);
        }
    }

    vec3 colour = material.ambient.rgb * albedo
                + mix(GroundFill, SkyFill, 0.5 + 0.5 * N.y) * albedo;
    // One copy of the light code in a loop. The software renderer runs a
    // fragment shader's branches under a mask instead of jumping, so the
    // depth passes, which leave at the top, still pay for every line below
    // once; unrolled copies of the shadowed lights would cost them more than
    // they save here.
    int count = min(numLights, MaxLights);
    for (int i = 0; i < count; ++i)
        colour += applyLight(i, albedo, material.specular.rgb, N, V);
    colour += material.emissive.rgb;

    // Strong coloured lights (the blue spot over the start runs at eight
    // times full strength) would clip to flat primaries: keep the hue and
    // the texture's contrast, and let the excess bleach towards white.
    float peak = max(colour.r, max(colour.g, colour.b));
    if (peak > 1.0) colour = mix(colour / peak, vec3(1.0), min((peak - 1.0) * 0.2, 0.5));

    float haze = 1.0 - exp(-HazeDensity * length(camPos - worldPos));
    colour = mix(colour, HazeColour, haze * 0.6);

    // Poster colours: each channel in cellShadingCol + 1 levels.
    if (cellShadingCol > 0) colour = floor(clamp(colour, 0.0, 1.0) * float(cellShadingCol) + 0.5) / float(cellShadingCol);

    fragColour = vec4(colour, base.a);
}
