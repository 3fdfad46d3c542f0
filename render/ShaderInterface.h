#pragma once
// What the C++ side and the shader pair ("mult light blinn.vert/.frag")
// agree on: the values of the "mode" uniform, the number of lights and of
// shadowed ones, the texture unit of each sampler, the fixed attribute
// locations and the cube shadow map's depth range. The numbers are written
// only here: the shader build puts them in front of both stages as #defines
// (withInterface), and the GLSL uses the names (`mode == LINES_MODE`, `layout(location = POSITION_ATTRIBUTE)`).
// tests/shader_interface_test checks the linked program against this
// header.
#include <string>

namespace shaderif {

// The "mode" uniform: what kind of draw the program is doing.
enum DrawMode : int {
    ObjectMode = 1,     // a lit, textured object (player, cube, ball, animation, win text)
    LevelMode = 2,      // the level's meshes, lit like objects
    SkyMode = 3,        // the sky: unlit, at the far plane, never culled, no shadow
    LinesMode = 4,      // the debug drawer's flat-coloured lines
    ParticlesMode = 5,  // the instanced particle quads
    TextMode = 6,       // on-screen text: window pixels in the quad corner, atlas coordinates in the centre
};

// The length of "allLights" and of the per-draw lists ("drawLights",
// "vertexLights"): the level's light table holds at most this many.
inline constexpr int MaxLights = 10;
// Lights 0 to ShadowedLights - 1 own the shadow maps; their lookups are per
// pixel, so a draw never lights them at its vertices.
inline constexpr int ShadowedLights = 3;
// Of those, the first ones cast into 2D maps ("shadowMatrix", one per map);
// the last one into the cube map.
inline constexpr int FlatShadowMaps = 2;

// Texture units of the samplers (a sampler's unit is set once at link).
inline constexpr int DiffuseUnit = 0;         // "texUnit"
inline constexpr int FirstShadowMapUnit = 1;  // "shadowMap1", then "shadowMap2" on the next unit
inline constexpr int ShadowCubeMapUnit = 3;   // "shadowCubeMap": the point light's, light 2
inline constexpr int ProjectorUnit = 5;       // "projectedTex"

// The unit of the 2D shadow map of light `which` (0 or 1).
constexpr int shadowMapUnit(int which) { return FirstShadowMapUnit + which; }

// Attribute locations fixed in the vertex stage. Meshes and the debug lines
// feed "position" at 3; the particle quads use 0..2, so that both vertex
// layouts fit one program. "normal" and "texCoord" are looked up.
inline constexpr int PositionAttribute = 3;
inline constexpr int QuadCornerAttribute = 0;
inline constexpr int ParticleCentreSizeAttribute = 1;
inline constexpr int ParticleColourAttribute = 2;

// The depth range of the point light's cube shadow map: its faces are drawn
// with these planes, and the lookup turns a distance back into their depth.
inline constexpr float CubeShadowNear = 0.2f;
inline constexpr float CubeShadowFar = 100.0f;

// The #define lines of every number above, as the GLSL names them.
std::string glslDefines();

// `source` with the interface's #defines (and `define`, when given, before
// them) right after its #version line, then a #line so that the compiler's
// messages name the lines of the file itself.
std::string withInterface(const std::string& source, const char* define = nullptr);

}  // namespace shaderif
