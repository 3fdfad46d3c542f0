#version 330 core
// Blinn-Phong over the lights that reach the draw, with shadows, the
// projected image and cel shading; plus the unlit sky, flat debug lines,
// particles and on-screen text. Compiled a second time with DEPTH_ONLY
// defined for the shadow passes, where it writes nothing at all, a third
// time with UNLIT defined for the main pass's unlit draws, and a fourth time
// with POINT_LIGHTS_ONLY defined for lit draws that have no shaped light
// (below) and do not list light 1: late in the climb, most of the level;
// and with UPSCALE for the pass that brings a frame drawn below the
// window's resolution up to it.
//
// The bench prices each part of the lit path by building the program again
// with one of these defined and replaying the same frame: WITHOUT_LIGHT_LOOP,
// WITHOUT_SHADOWS, WITHOUT_SPECULAR, WITHOUT_PROJECTOR, WITHOUT_HAZE,
// WITHOUT_FILL, WITHOUT_FACE_SIDE, WITHOUT_TONE_CURVE, WITHOUT_CEL. The game
// defines none of them.
#ifdef GL_ARB_shading_language_420pack
#extension GL_ARB_shading_language_420pack : enable
#endif

#ifdef UPSCALE

// The frame drawn at a fraction of the window's size, brought up to the
// window: a bilinear fetch, sharpened against the four texels around it by
// how much room the neighbourhood leaves (contrast-adaptive: flat and dim
// areas get the most, strong edges the least, so nothing rings or clips).
// The neighbours are read one texel each (texelFetch): llvmpipe's bilinear
// fetch reads and blends four, and five of those for every window pixel
// cost more than drawing the frame smaller saved.
uniform sampler2D sceneColour;
uniform float sharpness;  // 0 (soft) to 1 (sharpest)

in vec2 sceneUv;
out vec4 fragColour;

void main() {
    ivec2 last = textureSize(sceneColour, 0) - 1;
    ivec2 at = clamp(ivec2(sceneUv * vec2(last + 1)), ivec2(0), last);
    vec3 c = texture(sceneColour, sceneUv).rgb;
    vec3 n = texelFetch(sceneColour, min(at + ivec2(0, 1), last), 0).rgb;
    vec3 s = texelFetch(sceneColour, max(at - ivec2(0, 1), ivec2(0)), 0).rgb;
    vec3 e = texelFetch(sceneColour, min(at + ivec2(1, 0), last), 0).rgb;
    vec3 w = texelFetch(sceneColour, max(at - ivec2(1, 0), ivec2(0)), 0).rgb;
    vec3 low = min(c, min(min(n, s), min(e, w)));
    vec3 high = max(c, max(max(n, s), max(e, w)));
    vec3 room = sqrt(clamp(min(low, 1.0 - high) / max(high, vec3(1.0 / 256.0)), 0.0, 1.0));
    vec3 weight = room * (-1.0 / mix(8.0, 5.0, sharpness));
    fragColour = vec4(clamp((c + (n + s + e + w) * weight) / (1.0 + 4.0 * weight), 0.0, 1.0), 1.0);
}

#elif defined(DEPTH_ONLY)

void main() {}

#elif defined(UNLIT)

// The draws that light nothing (the sky, particles, text and debug lines) in
// a program of their own: the software renderer runs every line of a shader
// under a mask, so in the full program the sky's pixels would pay for the
// whole light loop and the shadow lookups they never use.
layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
} material;

uniform int mode;
uniform vec4 dbg_color;
uniform int texBool;

#ifdef GL_ARB_shading_language_420pack
layout(binding = DIFFUSE_UNIT) uniform sampler2D texUnit;
#else
uniform sampler2D texUnit;
#endif

in vec2 uv;

out vec4 fragColour;

void main() {
    if (mode == LINES_MODE) {
        fragColour = dbg_color;
        return;
    }
    if (mode == PARTICLES_MODE || mode == TEXT_MODE) {
        fragColour = texture(texUnit, uv) * dbg_color;
        return;
    }
    vec4 base = material.diffuse;
    if (texBool == 1) base *= texture(texUnit, uv);
    fragColour = vec4(base.rgb + material.emissive.rgb, 1.0);
}

#else

struct Light {
    vec4 position;        // w = 0: direction towards the light; w = 1: point
    vec4 intensities;
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    float coneAngle;      // half angle in degrees; 360: no cone
    // Cosines of the cone's full angle and of 0.83 of it (the soft rim's
    // inner edge), so that no fragment takes an arc cosine.
    float coneCosOuter;
    float coneCosInner;
    vec4 coneDirection;    // normalised on upload
    mat4 depthMVP;
};

const int MaxLights = MAX_LIGHTS;
uniform Light allLights[MaxLights];
uniform int numLights;
// The lights that can reach the current draw, by index into allLights. The
// software renderer runs both sides of every branch, but it leaves a loop
// once all lanes are done: the lights left out cost nothing. Past the sun
// (slot 0, when it heads the list) the list holds point lights without a
// cone only, so the loop carries no direction or cone code: under the mask
// every turn would run it, and read the light's cone through a per-pixel
// index.
uniform int drawLights[MaxLights];
uniform int drawLightCount;
// The draw's one other light, lit per pixel outside the loop: a spot or a
// direction other than the sun (-1: none). Its index is the same for every
// pixel, so its values are read once, not per pixel.
uniform int drawShapedLight;

layout(std140) uniform Material {
    vec4 diffuse;
    vec4 ambient;
    vec4 specular;
    vec4 emissive;
    float shininess;
    int texCount;
} material;

uniform int mode;
uniform vec4 dbg_color;
uniform int texBool;
uniform vec3 camPos;
uniform int cellShadingAtt;
uniform int cellShadingCol;

// Fixed units: samplers of different types must never share a unit, also
// before the frame has set them for the first time.
#ifdef GL_ARB_shading_language_420pack
layout(binding = DIFFUSE_UNIT) uniform sampler2D texUnit;
layout(binding = SHADOW_MAP1_UNIT) uniform sampler2DShadow shadowMap1;
layout(binding = SHADOW_MAP2_UNIT) uniform sampler2DShadow shadowMap2;
layout(binding = SHADOW_CUBE_MAP_UNIT) uniform samplerCubeShadow shadowCubeMap;
layout(binding = PROJECTOR_UNIT) uniform sampler2D projectedTex;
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
// The far lights, lit per vertex (see the vertex stage).
in vec3 vertexLightFront;
in vec3 vertexLightBack;
in vec3 vertexShineFront;
in vec3 vertexShineBack;
// Shadow-map coordinates of lights 0 and 1 and the projector's clip
// coordinates: linear in the position, so the vertex stage computes them and
// the interpolation gives every fragment exactly its own.
in vec4 shadowCoord1;
in vec4 shadowCoord2;
in vec4 projectorCoord;

out vec4 fragColour;

// The cube faces are rendered with a 90 degree perspective between these
// planes.
const float CubeNear = CUBE_SHADOW_NEAR;
const float CubeFar = CUBE_SHADOW_FAR;

// Fill light from the sky above and the haze below; the game's lights have
// almost no ambient share, and without it every face turned away from the
// low evening sun would be black.
const vec3 SkyFill = vec3(0.30, 0.34, 0.42);
const vec3 GroundFill = vec3(0.16, 0.13, 0.11);
const vec3 HazeColour = vec3(0.62, 0.66, 0.74);
const float HazeDensity = 0.0022;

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

// Diffuse slope of a receiver towards a light, for the depth bias.
float slopeTo(vec3 N, vec3 L) {
    float nDotL = dot(N, L);
    return min(sqrt(max(1.0 - nDotL * nDotL, 0.0)) / max(nDotL, 0.05), 8.0);
}

// The cel steps as floats, set once per fragment: blending the stepped and
// the smooth value costs llvmpipe less than a branch, which it runs on both
// sides anyway. celOn is 0 or 1, so the blend picks one of them exactly.
float celSteps;
float celInverse;
float celOn;

// One light's share, from its direction L (towards the light) and its
// attenuation at this fragment.
vec3 shade(vec3 intensity, float ambientCoefficient, vec3 L, float attenuation, vec3 albedo, vec3 specColour,
           vec3 N, vec3 V, float visible) {
    vec3 ambient = ambientCoefficient * intensity * albedo;

    float diffuseCoef = max(dot(N, L), 0.0);
    float specularCoef = 0.0;
#ifndef WITHOUT_SPECULAR
    if (diffuseCoef > 0.0 && material.shininess > 0.0) {
        vec3 H = normalize(L + V);
        specularCoef = pow(max(dot(N, H), 0.0), material.shininess);
    }
#endif

    float light = diffuseCoef * attenuation * visible;
    float shine = specularCoef * attenuation * visible;
#ifndef WITHOUT_CEL
    light = mix(light, floor(light * celSteps + 0.5) * celInverse, celOn);
    shine = mix(shine, step(0.5, shine) * attenuation, celOn);
#endif
    return ambient + intensity * (albedo * light + specColour * shine);
}

// A point light's direction from this fragment and its fall-off here.
float pointFalloff(int i, out vec3 L) {
    vec3 toLight = allLights[i].position.xyz - worldPos;
    float dist = length(toLight);
    L = toLight / max(dist, 1e-4);
    return 1.0 / (allLights[i].attenuationConst + allLights[i].attenuationLin * dist
                  + allLights[i].attenuationQuad * dist * dist);
}

// Any light: a direction, a point or a spot.
vec3 applyLight(int i, vec3 albedo, vec3 specColour, vec3 N, vec3 V, float visible) {
    vec3 L;
    float attenuation = 1.0;
    if (allLights[i].position.w == 0.0) {
        L = normalize(allLights[i].position.xyz);
    } else {
        attenuation = pointFalloff(i, L);
        if (allLights[i].coneAngle < 360.0) {
            float cosAngle = dot(-L, allLights[i].coneDirection.xyz);
            // A soft rim over the outer sixth of the cone.
            attenuation *= smoothstep(allLights[i].coneCosOuter, allLights[i].coneCosInner, cosAngle);
        }
    }
    return shade(allLights[i].intensities.rgb, allLights[i].ambientCoefficient, L, attenuation, albedo, specColour, N,
                 V, visible);
}

// A point light without a cone: the loop's light.
vec3 applyPointLight(int i, vec3 albedo, vec3 specColour, vec3 N, vec3 V, float visible) {
    vec3 L;
    float attenuation = pointFalloff(i, L);
    return shade(allLights[i].intensities.rgb, allLights[i].ambientCoefficient, L, attenuation, albedo, specColour, N,
                 V, visible);
}

void main() {
    // No discard anywhere in this program: it would cost the software
    // renderer its early depth test.
    if (mode == LINES_MODE) {
        fragColour = dbg_color;
        return;
    }
    // Particles and on-screen text alike: one texture fetch, tinted.
    // One branch for both, so the text adds no work under the mask to the
    // other draws.
    if (mode == PARTICLES_MODE || mode == TEXT_MODE) {
        vec4 puff = texture(texUnit, uv);
        fragColour = puff * dbg_color;
        return;
    }

    vec4 base = material.diffuse;
    if (texBool == 1) base *= texture(texUnit, uv);

    if (mode == SKY_MODE) {
        fragColour = vec4(base.rgb + material.emissive.rgb, 1.0);
        return;
    }

    celSteps = float(max(cellShadingAtt, 0));
    celOn = min(celSteps, 1.0);
    celInverse = 1.0 / max(celSteps, 1.0);

    vec3 N = normalize(worldNormal);
    vec3 V = normalize(camPos - worldPos);
    // Thin pieces are seen from both sides; light the side that faces us.
    // The triangle's own plane tells which side that is: at a smooth
    // silhouette the interpolated normal may already lean away from the eye
    // while the triangle still faces it, and must keep its direction there.
    float backSide = 0.0;
#ifndef WITHOUT_FACE_SIDE
    vec3 face = cross(dFdx(worldPos), dFdy(worldPos));
    if (dot(face, V) < 0.0) face = -face;
    if (dot(N, face) < 0.0) {
        N = -N;
        backSide = 1.0;
    }
#endif
    vec3 albedo = base.rgb;

    // The projected image lands on whatever is inside the projector's
    // frustum, between its near and far planes, and never behind it.
#ifndef WITHOUT_PROJECTOR
    vec4 proj = projectorCoord;
    if (proj.w > 0.0) {
        vec3 ndc = proj.xyz / proj.w;
        if (all(lessThan(abs(ndc), vec3(1.0)))) {
            vec4 slide = texture(projectedTex, ndc.xy * 0.5 + 0.5);
            albedo = mix(albedo, slide.rgb, 0.8 * slide.a);
        }
    }
#endif

    vec3 colour = material.ambient.rgb * albedo;
#ifndef WITHOUT_FILL
    colour += mix(GroundFill, SkyFill, 0.5 + 0.5 * N.y) * albedo;
#endif
    // The three shadow lookups, once per fragment, outside the light loop
    // (inside it every turn would pay for all three under the mask). The
    // shadow lights reach nearly every draw of the level, and a loop of
    // zero or one turn per lookup measured slower than the lookups alone.
    float visible[SHADOWED_LIGHTS];
#ifdef WITHOUT_SHADOWS
    visible[0] = visible[1] = visible[2] = 1.0;
#else
    {
        vec3 L = normalize(allLights[0].position.xyz);
        visible[0] = shadow2D(shadowMap1, shadowCoord1, allLights[0].depthMVP, slopeTo(N, L));
    }
#ifdef POINT_LIGHTS_ONLY
    // Light 1 is not listed, and its lookup would run for every pixel.
    visible[1] = 1.0;
#else
    {
        vec3 L = normalize(allLights[1].position.xyz - worldPos);
        visible[1] = shadow2D(shadowMap2, shadowCoord2, allLights[1].depthMVP, slopeTo(N, L));
    }
#endif
    visible[2] = shadowCube(allLights[2].position.xyz);
#endif

#ifndef WITHOUT_LIGHT_LOOP
    // One copy of the light code in a loop over the draw's own lights.
    int count = min(min(drawLightCount, numLights), MaxLights);
    // The sun, when the list starts with it: a direction that reaches every
    // draw, lit outside the loop with its own short code and constant
    // indices (in the loop it would also run the point lights' code under
    // the mask). Picked, not weighted: an unset slot's direction is no
    // number, and 0 times that is none either.
    int first = count > 0 && drawLights[0] == 0 && allLights[0].position.w == 0.0 ? 1 : 0;
    vec3 sun = shade(allLights[0].intensities.rgb, allLights[0].ambientCoefficient,
                     normalize(allLights[0].position.xyz), 1.0, albedo, material.specular.rgb, N, V, visible[0]);
    colour += first == 1 ? sun : vec3(0.0);
#ifndef POINT_LIGHTS_ONLY
    // Run whether the draw has one or not, and picked like the sun.
    int shaped = clamp(drawShapedLight, 0, MaxLights - 1);
    // Picked by selects: indexing the local array measured 2 to 5 % slower.
    float shapedVisible = shaped == 0 ? visible[0] : shaped == 1 ? visible[1] : shaped == 2 ? visible[2] : 1.0;
    vec3 shapedColour = applyLight(shaped, albedo, material.specular.rgb, N, V, shapedVisible);
    colour += drawShapedLight >= 0 ? shapedColour : vec3(0.0);
#endif
    for (int k = first; k < count; ++k) {
        int i = drawLights[k];
        colour += applyPointLight(i, albedo, material.specular.rgb, N, V, i < SHADOWED_LIGHTS ? visible[i] : 1.0);
    }
#endif
    colour += albedo * mix(vertexLightFront, vertexLightBack, backSide)
            + material.specular.rgb * mix(vertexShineFront, vertexShineBack, backSide);
    colour += material.emissive.rgb;

    // Strong coloured lights (the blue spot over the start runs at eight
    // times full strength) would clip to flat primaries: keep the hue and
    // the texture's contrast, and let the excess bleach towards white.
#ifndef WITHOUT_TONE_CURVE
    float peak = max(colour.r, max(colour.g, colour.b));
    if (peak > 1.0) colour = mix(colour / peak, vec3(1.0), min((peak - 1.0) * 0.2, 0.5));
#endif

#ifndef WITHOUT_HAZE
    float haze = 1.0 - exp(-HazeDensity * length(camPos - worldPos));
    colour = mix(colour, HazeColour, haze * 0.6);
#endif

#ifndef WITHOUT_CEL
    // Poster colours: each channel in cellShadingCol + 1 levels.
    if (cellShadingCol > 0) colour = floor(clamp(colour, 0.0, 1.0) * float(cellShadingCol) + 0.5) / float(cellShadingCol);
#endif

    fragColour = vec4(colour, base.a);
}

#endif
