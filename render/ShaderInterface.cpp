/*
 * Turns the constants shared with the GLSL into #define lines and splices them into a shader's
 * source. withInterface calls glslDefines, which appends one line per constant through addInt or
 * addFloat, both ending in addDefine. The text is built in local strings, so no state is kept
 * between calls.
 */
#include "render/ShaderInterface.h"

#include <cstdio>

namespace shaderif {

namespace {

void addDefine(std::string& out, const char* name, const std::string& value) {
    out += "#define ";
    out += name;
    out += ' ';
    out += value;
    out += '\n';
}

void addInt(std::string& out, const char* name, int value) { addDefine(out, name, std::to_string(value)); }

void addFloat(std::string& out, const char* name, float value) {
    // Enough digits to give back the same float, and always a float literal
    // in GLSL (a point or an exponent).
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string literal = text;
    // 100.0f prints as "100", which GLSL would read as an int, so it becomes "100.0"; 0.2f prints
    // as "0.200000003" and stays as it is.
    if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
    addDefine(out, name, literal);
}

}  // namespace

std::string glslDefines() {
    std::string out;
    addInt(out, "OBJECT_MODE", ObjectMode);
    addInt(out, "LEVEL_MODE", LevelMode);
    addInt(out, "SKY_MODE", SkyMode);
    addInt(out, "LINES_MODE", LinesMode);
    addInt(out, "PARTICLES_MODE", ParticlesMode);
    addInt(out, "TEXT_MODE", TextMode);
    addInt(out, "MAX_LIGHTS", MaxLights);
    addInt(out, "SHADOWED_LIGHTS", ShadowedLights);
    addInt(out, "FLAT_SHADOW_MAPS", FlatShadowMaps);
    addInt(out, "DIFFUSE_UNIT", DiffuseUnit);
    addInt(out, "SHADOW_MAP1_UNIT", shadowMapUnit(0));
    addInt(out, "SHADOW_MAP2_UNIT", shadowMapUnit(1));
    addInt(out, "SHADOW_CUBE_MAP_UNIT", ShadowCubeMapUnit);
    addInt(out, "PROJECTOR_UNIT", ProjectorUnit);
    addInt(out, "POSITION_ATTRIBUTE", PositionAttribute);
    addInt(out, "QUAD_CORNER_ATTRIBUTE", QuadCornerAttribute);
    addInt(out, "PARTICLE_CENTRE_SIZE_ATTRIBUTE", ParticleCentreSizeAttribute);
    addInt(out, "PARTICLE_COLOUR_ATTRIBUTE", ParticleColourAttribute);
    addFloat(out, "CUBE_SHADOW_NEAR", CubeShadowNear);
    addFloat(out, "CUBE_SHADOW_FAR", CubeShadowFar);
    return out;
}

std::string withInterface(const std::string& source, const char* define) {
    std::string block;
    if (define != nullptr) block = std::string("#define ") + define + "\n";
    block += glslDefines();
    const std::size_t versionEnd = source.find('\n');
    // Only comments and white space may precede #version, so the block goes after that line and
    // the rest is numbered from 2. A source that doesn't start with #version, or has no newline,
    // gets the block in front and is numbered from 1.
    if (source.compare(0, 8, "#version") != 0 || versionEnd == std::string::npos) return block + "#line 1\n" + source;
    return source.substr(0, versionEnd + 1) + block + "#line 2\n" + source.substr(versionEnd + 1);
}

}  // namespace shaderif
