/*
 * Compiles one pair of GLSL sources into several programs and sends them their uniforms,
 * remembering what was sent so that repeats cost nothing. The constructor builds the programs and
 * finds their locations; use, useDepth or useUnlit then picks one, and the per-draw setters choose
 * the location by that pick. Setters of frame-wide values write to the full program, so they first
 * leave the point-light program and mark its copy stale. Light values are kept here too, because
 * the shadow matrices are derived from them and from the bias. A GL context must be current
 * throughout, and build errors go to fatalError.
 */
#include "render/Shader.h"
#include "render/ShaderInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#include "core/Console.h"
#include "core/FileGate.h"
#include "core/PhaseHooks.h"

namespace {

// Member suffixes of one "allLights[i]" entry and where their locations go.
constexpr int LightMemberCount = 11;
// This table and lightMemberSuffixes run in the same order and are paired by index in the
// constructor. An entry added or moved in one needs the same change in the other, or a value goes
// to the wrong uniform.
GLint LightUniformLocations::*const lightMembers[LightMemberCount] = {
    &LightUniformLocations::position,         &LightUniformLocations::intensities,
    &LightUniformLocations::attenuationConst, &LightUniformLocations::attenuationLin,
    &LightUniformLocations::attenuationQuad,  &LightUniformLocations::ambientCoefficient,
    &LightUniformLocations::coneAngle,        &LightUniformLocations::coneCosOuter,
    &LightUniformLocations::coneCosInner,     &LightUniformLocations::coneDirection,
    &LightUniformLocations::depthMVP,
};
struct SamplerUnit {
    const char* name;
    GLint unit;
};
// These units must agree with the ones bindTexture, setShadowMap and setShadowCubeMap bind to,
// since both sides take them from shaderif.
const SamplerUnit samplerUnits[] = {
    {"texUnit", shaderif::DiffuseUnit},         {"shadowMap1", shaderif::shadowMapUnit(0)},
    {"shadowMap2", shaderif::shadowMapUnit(1)}, {"shadowCubeMap", shaderif::ShadowCubeMapUnit},
    {"projectedTex", shaderif::ProjectorUnit},
};

const char* const lightMemberSuffixes[LightMemberCount] = {
    "].position",        "].intensities",        "].attenuationConst", "].attenuationLin",
    "].attenuationQuad", "].ambientCoefficient", "].coneAngle",        "].coneCosOuter",
    "].coneCosInner",    "].coneDirection",      "].depthMVP",
};

// The soft rim of a cone starts at this share of its angle.
constexpr float ConeRimStart = 0.83f;

// A missing file and one that could not be read get separate messages; only the second has a
// reason to show. Without a zero byte find returns npos, and substr then keeps the whole text.
std::string readSource(const std::string& path) {
    GatedFile file = readGatedFile(path, FileKind::Shader);
    if (file.missing) fatalError("Failed to open shader file: " + shownName(path));
    if (!file.ok) fatalError("Failed to open shader file: " + shownName(path) + ": " + file.reason);
    // GL takes the source up to its first zero byte.
    return file.bytes.substr(0, file.bytes.find('\0'));
}

// Compares every field that setLight uploads or derives a value from. A field added there must be
// added here as well, or a change in it alone would be skipped. The comparison is exact, so the
// smallest movement counts as a change.
bool sameLight(const LightData& a, const LightData& b) {
    return a.position == b.position && a.intensities == b.intensities && a.attenuationConst == b.attenuationConst &&
           a.attenuationLin == b.attenuationLin && a.attenuationQuad == b.attenuationQuad &&
           a.ambientCoefficient == b.ambientCoefficient && a.coneAngle == b.coneAngle &&
           a.coneDirection == b.coneDirection && a.depthMVP == b.depthMVP;
}

}  // namespace

void assignSamplerUnits(GLuint program) {
    // GL 3.3 sets uniforms only on the program in use.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    for (const SamplerUnit& sampler : samplerUnits) {
        const GLint location = glGetUniformLocation(program, sampler.name);
        if (location >= 0) glUniform1i(location, sampler.unit);
    }
    // A program deleted while it was in use lives only until another one is
    // made current: the call above ended it, and it cannot come back.
    const GLuint restore = static_cast<GLuint>(previous);
    glUseProgram(restore != 0 && glIsProgram(restore) ? restore : 0);
}

// Builds the full, depth-only and unlit programs, then looks up their locations, which exist only
// after linking. It selects none of them: linking puts the previously current program back, so a
// use call has to come before the first setter.
Shader::Shader(const std::string& vertexPath, const std::string& fragmentPath) {
    loadPhase(LoadPhase::ShaderBuild, true);
    program = 0;
    vertexShader = 0;
    fragmentShader = 0;
    depthProgram = 0;
    depthVertexShader = 0;
    depthFragmentShader = 0;
    unlitProgram = 0;
    unlitFragmentShader = 0;

    const std::string vertexSource = readSource(vertexPath);
    const std::string fragmentSource = readSource(fragmentPath);
    loadShader(shaderif::withInterface(vertexSource), GL_VERTEX_SHADER, vertexShader);
    loadShader(shaderif::withInterface(fragmentSource), GL_FRAGMENT_SHADER, fragmentShader);
    program = linkProgram(vertexShader, fragmentShader);

    loadShader(shaderif::withInterface(vertexSource, "DEPTH_ONLY"), GL_VERTEX_SHADER, depthVertexShader);
    loadShader(shaderif::withInterface(fragmentSource, "DEPTH_ONLY"), GL_FRAGMENT_SHADER, depthFragmentShader);
    depthProgram = linkProgram(depthVertexShader, depthFragmentShader);

    // The unlit program shares the full program's vertex stage object.
    loadShader(shaderif::withInterface(fragmentSource, "UNLIT"), GL_FRAGMENT_SHADER, unlitFragmentShader);
    // UNLIT is defined for the fragment stage alone here, so whatever that stage takes in must
    // still be an output of the full vertex stage.
    unlitProgram = linkProgram(vertexShader, unlitFragmentShader);

    // Kept as read, without the interface text, because buildVariant adds that together with its
    // own define.
    vertexText = vertexSource;
    fragmentText = fragmentSource;

    // Built later (see allowPointLightProgram), on the same vertex stage.
    pointLightSource = shaderif::withInterface(fragmentSource, "POINT_LIGHTS_ONLY");

    // The per-draw values: where the draws find them, and the same
    // locations under the names the bench and the tests use.
    litPrograms[0].id = program;
    // The id has to be set before this call, and the copies below are taken only after it has
    // filled in the locations.
    lookUpLitLocations(litPrograms[0]);
    const LitProgram& full = litPrograms[0];
    modeLoc = full.mode;
    modelLoc = full.model;
    vpLoc = full.vp;
    dbgColorLoc = full.dbgColor;
    texUnitLoc = full.texUnit;
    meshModelLoc = full.meshModel;
    texBoolLoc = full.texBool;
    drawLightCountLoc = full.drawLightCount;
    vertexLightCountLoc = full.vertexLightCount;
    drawShapedLightLoc = full.drawShapedLight;
    std::copy(full.drawLights, full.drawLights + shaderif::MaxLights, drawLightsLoc);
    std::copy(full.vertexLights, full.vertexLights + shaderif::MaxLights, vertexLightsLoc);

    // A uniform the program does not use gives location -1, which GL ignores on upload, so none of
    // these lookups is checked.
    cellShadingAttLoc = glGetUniformLocation(program, "cellShadingAtt");
    cellShadingColLoc = glGetUniformLocation(program, "cellShadingCol");
    biasLoc = glGetUniformLocation(program, "bias");
    makeShadowLoc = glGetUniformLocation(program, "makeShadow");
    numLightsLoc = glGetUniformLocation(program, "numLights");
    camPosLoc = glGetUniformLocation(program, "camPos");
    shadowMap1Loc = glGetUniformLocation(program, "shadowMap1");
    shadowMap2Loc = glGetUniformLocation(program, "shadowMap2");
    shadowCubeMapLoc = glGetUniformLocation(program, "shadowCubeMap");
    for (int i = 0; i < shaderif::FlatShadowMaps; ++i)
        shadowMatrixLoc[i] = glGetUniformLocation(program, ("shadowMatrix[" + std::to_string(i) + "]").c_str());

    depthModelLoc = glGetUniformLocation(depthProgram, "model");
    depthMeshModelLoc = glGetUniformLocation(depthProgram, "meshModel");
    depthVpLoc = glGetUniformLocation(depthProgram, "VP");

    unlitModelLoc = glGetUniformLocation(unlitProgram, "model");
    unlitMeshModelLoc = glGetUniformLocation(unlitProgram, "meshModel");
    unlitVpLoc = glGetUniformLocation(unlitProgram, "VP");
    unlitModeLoc = glGetUniformLocation(unlitProgram, "mode");
    unlitTexBoolLoc = glGetUniformLocation(unlitProgram, "texBool");
    unlitDbgColorLoc = glGetUniformLocation(unlitProgram, "dbg_color");
    unlitTexUnitLoc = glGetUniformLocation(unlitProgram, "texUnit");

    // The only place light uniform names are built: per-frame uploads use
    // these locations.
    lightLocations = new LightUniformLocations[shaderif::MaxLights];
    // The prefix stops before the closing bracket, which each suffix supplies: for i = 2,
    // "allLights[2" and "].coneAngle" make "allLights[2].coneAngle".
    for (int i = 0; i < shaderif::MaxLights; ++i) {
        const std::string prefix = "allLights[" + std::to_string(i);
        for (int m = 0; m < LightMemberCount; ++m)
            lightLocations[i].*lightMembers[m] =
                glGetUniformLocation(program, (prefix + lightMemberSuffixes[m]).c_str());
    }
    loadPhase(LoadPhase::ShaderBuild, false);
}

// GL ignores the name 0 in these calls, so a point-light program that was never built needs no
// test. Programs handed out by buildVariant are not tracked here and are left to their callers.
Shader::~Shader() {
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteProgram(depthProgram);
    glDeleteShader(depthVertexShader);
    glDeleteShader(depthFragmentShader);
    glDeleteProgram(unlitProgram);
    glDeleteShader(unlitFragmentShader);
    glDeleteProgram(pointLightProgram);
    glDeleteShader(pointLightFragmentShader);
    delete[] lightLocations;
}

// Works from the texts kept by the constructor, so the files are not read again. The define goes
// to both stages, and the caller's current program is restored by the link step.
GLuint Shader::buildVariant(const char* define) {
    GLuint vertex = 0, fragment = 0;
    loadShader(shaderif::withInterface(vertexText, define), GL_VERTEX_SHADER, vertex);
    loadShader(shaderif::withInterface(fragmentText, define), GL_FRAGMENT_SHADER, fragment);
    const GLuint built = linkProgram(vertex, fragment);
    // The program keeps what it was linked from.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return built;
}

// Does not take over the shader objects: the constructor links vertexShader into two programs, so
// deleting them stays with the caller.
GLuint Shader::linkProgram(GLuint vertex, GLuint fragment) {
    const GLuint linkedProgram = glCreateProgram();
    if (linkedProgram == 0) fatalError("ERROR: Failed to create program");
    glAttachShader(linkedProgram, vertex);
    glAttachShader(linkedProgram, fragment);
    glLinkProgram(linkedProgram);

    // A program that does not link draws nothing at all; going on silently
    // would hide the cause, so it is as fatal as a compile error.
    GLint linked = GL_FALSE;
    glGetProgramiv(linkedProgram, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint logLength = 0;
        glGetProgramiv(linkedProgram, GL_INFO_LOG_LENGTH, &logLength);
        // At least one zero byte is allocated, so that log.data() is a valid empty string when the
        // driver reports no log.
        std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
        if (logLength > 0) glGetProgramInfoLog(linkedProgram, logLength, nullptr, log.data());
        fatalError(std::string("Failed to link shader program\n") + log.data());
    }
    // Linking resets uniforms to their defaults, so the units can be set only after it.
    assignSamplerUnits(linkedProgram);
    return linkedProgram;
}

void Shader::loadShader(const std::string& source, GLenum type, GLuint& handle) {
    handle = glCreateShader(type);
    if (handle == 0) fatalError("ERROR: Failed to create shader");

    // A null length array makes GL read up to the terminating zero. It copies the text during the
    // call, so the pointer need not outlive it.
    const char* sourcePtr = source.c_str();
    glShaderSource(handle, 1, &sourcePtr, nullptr);
    glCompileShader(handle);

    GLint compiled = GL_FALSE;
    glGetShaderiv(handle, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE && glIsShader(handle)) return;

    GLint logLength = 0;
    glGetShaderiv(handle, GL_INFO_LOG_LENGTH, &logLength);
    std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
    if (logLength > 0) glGetShaderInfoLog(handle, logLength, nullptr, log.data());
    fatalError(std::string("Failed to compile shader\n") + log.data());
}

// Uniform values belong to their program and survive a switch, but the single record in uploaded
// describes one program at a time. It is dropped here, so the first setter of each value uploads
// again.
void Shader::use() {
    glUseProgram(program);
    depthCurrent = false;
    unlitCurrent = false;
    resetLitState();
}

void Shader::useDepth() {
    glUseProgram(depthProgram);
    depthCurrent = true;
    unlitCurrent = false;
    resetLitState();
}

void Shader::useUnlit() {
    glUseProgram(unlitProgram);
    depthCurrent = false;
    unlitCurrent = true;
    resetLitState();
}

// Only the per-draw record is forgotten. The light lists in litPrograms and the values in
// lightValues stay, as they are recorded for a particular program whichever one is current.
void Shader::resetLitState() {
    uploaded = Uploaded();
    litIndex = 0;
    pointLightAllowed = false;
    // Whatever is set from here on reaches the full program only.
    pointLightStale = true;
}

void Shader::setMode(int mode) {
    // The depth-only program has no mode: it draws positions only.
    if (depthCurrent || (uploaded.mode && uploaded.modeValue == mode)) return;
    glUniform1i(unlitCurrent ? unlitModeLoc : lit().mode, mode);
    uploaded.mode = true;
    uploaded.modeValue = mode;
}

// Needs the full program current. The lights' shadow matrices contain the bias, so a changed one
// means sending them again. biasValue must be stored before the loop because uploadShadowMatrix
// reads it. A light not set yet is skipped and gets its matrix from setLight, so bias and lights
// can come in either order.
void Shader::setBias(const glm::mat4& bias) {
    leavePointLightProgram();
    glUniformMatrix4fv(biasLoc, 1, GL_FALSE, &bias[0][0]);
    if (bias == biasValue) return;
    biasValue = bias;
    for (int i = 0; i < shaderif::FlatShadowMaps; ++i)
        if (lightKnown[i]) uploadShadowMatrix(i);
}

void Shader::setModel(const glm::mat4& model) {
    if (uploaded.model && uploaded.modelValue == model) return;
    glUniformMatrix4fv(depthCurrent   ? depthModelLoc
                       : unlitCurrent ? unlitModelLoc
                                      : lit().model,
                       1, GL_FALSE, &model[0][0]);
    uploaded.model = true;
    uploaded.modelValue = model;
}

void Shader::setVP(const glm::mat4& vp) {
    // Recorded for the lit programs only, so that a shadow or unlit pass does not replace the
    // camera kept for litViewProjection.
    if (!depthCurrent && !unlitCurrent) litVpValue = vp;
    if (uploaded.vp && uploaded.vpValue == vp) return;
    glUniformMatrix4fv(depthCurrent ? depthVpLoc : unlitCurrent ? unlitVpLoc : lit().vp, 1, GL_FALSE, &vp[0][0]);
    uploaded.vp = true;
    uploaded.vpValue = vp;
}

void Shader::setMakeShadow(int makeShadow) {
    // The location belongs to the full program; in another one the same number could name a
    // different uniform or none.
    if (depthCurrent || unlitCurrent) return;
    leavePointLightProgram();
    glUniform1i(makeShadowLoc, makeShadow);
}
// Needs the full program current, and unlike setModel it uploads even an unchanged number.
void Shader::setNumLights(int numLights) {
    leavePointLightProgram();
    glUniform1i(numLightsLoc, numLights);
    numLightsValue = numLights;
}
// The unlit program has its own copy of this colour, so writing there leaves the full program's
// value, and the point-light copy of it, untouched.
void Shader::setDbgColor(const glm::vec4& color) {
    if (!unlitCurrent) leavePointLightProgram();
    glUniform4fv(unlitCurrent ? unlitDbgColorLoc : dbgColorLoc, 1, &color[0]);
}
void Shader::setCamPos(const glm::vec3& camPos) {
    leavePointLightProgram();
    glUniform3fv(camPosLoc, 1, &camPos[0]);
}
void Shader::setMeshModel(const glm::mat4& meshModel) {
    if (uploaded.meshModel && uploaded.meshModelValue == meshModel) return;
    glUniformMatrix4fv(depthCurrent   ? depthMeshModelLoc
                       : unlitCurrent ? unlitMeshModelLoc
                                      : lit().meshModel,
                       1, GL_FALSE, &meshModel[0][0]);
    uploaded.meshModel = true;
    uploaded.meshModelValue = meshModel;
}
void Shader::setCellShadingAtt(int value) {
    leavePointLightProgram();
    glUniform1i(cellShadingAttLoc, value);
    // Remembered on this side as well, which the colour setting below is not.
    cellShadingAttValue = value;
}
void Shader::setCellShadingCol(int value) {
    leavePointLightProgram();
    glUniform1i(cellShadingColLoc, value);
}

void Shader::setTexBool(int value) {
    if (depthCurrent || (uploaded.texBool && uploaded.texBoolValue == value)) return;
    glUniform1i(unlitCurrent ? unlitTexBoolLoc : lit().texBool, value);
    uploaded.texBool = true;
    uploaded.texBoolValue = value;
}

void Shader::activateTexture(int unit) { glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)); }

// When the texture is already recorded as bound, this returns without touching the active unit.
// The record is blind to binds made by other GL code until the next use, useDepth or useUnlit
// clears it.
void Shader::bindTexture(GLuint texture) {
    if (uploaded.texture && uploaded.textureValue == texture) return;
    activateTexture(shaderif::DiffuseUnit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(unlitCurrent ? unlitTexUnitLoc : lit().texUnit, shaderif::DiffuseUnit);
    uploaded.texture = true;
    uploaded.textureValue = texture;
}

// For which, 0 selects shadowMap1 and any other value the sampler of shadowMap2, while the unit is
// computed from the number itself; pass only 0 or 1.
void Shader::setShadowMap(int which, GLuint texture) {
    leavePointLightProgram();
    activateTexture(shaderif::shadowMapUnit(which));
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(which == 0 ? shadowMap1Loc : shadowMap2Loc, shaderif::shadowMapUnit(which));
    // The active unit is now a shadow map's. Forgetting the diffuse texture makes the next
    // bindTexture activate its own unit again, even for the same texture.
    uploaded.texture = false;
}

void Shader::setShadowCubeMap(GLuint texture) {
    leavePointLightProgram();
    activateTexture(shaderif::ShadowCubeMapUnit);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glUniform1i(shadowCubeMapLoc, shaderif::ShadowCubeMapUnit);
    // Forgotten for the same reason as in setShadowMap: another unit has become active.
    uploaded.texture = false;
}

// The product applies depthMVP to a position first and the bias second. The index must be below
// FlatShadowMaps, the light's values already stored and the full program current.
void Shader::uploadShadowMatrix(int index) {
    const glm::mat4 matrix = biasValue * lightValues[index].depthMVP;
    glUniformMatrix4fv(shadowMatrixLoc[index], 1, GL_FALSE, &matrix[0][0]);
}

// An index out of range is ignored. An unchanged light returns before leavePointLightProgram, so
// setting the same lights again causes neither a program switch nor a new copy of the values.
void Shader::setLight(const LightData& light, int index) {
    if (index < 0 || index >= shaderif::MaxLights) return;
    // One past the highest index set so far, and it does not shrink. Setting light 3 first gives 4
    // with lights 0 to 2 still unset, which is why lightKnown is kept for each light.
    lightCount = std::max(lightCount, index + 1);
    if (lightKnown[index] && sameLight(lightValues[index], light)) return;
    leavePointLightProgram();
    // Stored as given, before the cone is converted, so that sameLight compares input with input;
    // uploadShadowMatrix below reads this copy too.
    lightValues[index] = light;
    lightKnown[index] = true;

    const LightUniformLocations& loc = lightLocations[index];
    glUniform4fv(loc.position, 1, &light.position[0]);
    glUniform4fv(loc.intensities, 1, &light.intensities[0]);
    glUniform1f(loc.attenuationConst, light.attenuationConst);
    glUniform1f(loc.attenuationLin, light.attenuationLin);
    glUniform1f(loc.attenuationQuad, light.attenuationQuad);
    glUniform1f(loc.ambientCoefficient, light.ambientCoefficient);
    glUniform1f(loc.coneAngle, light.coneAngle);
    // Past 180 degrees the cosine rises again, so a wider cone would act as a narrower one. An
    // angle of 360 is cut to 180 and gives an outer cosine of -1; the inner one, at 149.4 degrees,
    // is about -0.86. For 40 degrees they are about 0.77 and 0.84.
    const float cone = glm::radians(std::min(light.coneAngle, 180.0f));
    glUniform1f(loc.coneCosOuter, std::cos(cone));
    glUniform1f(loc.coneCosInner, std::cos(cone * ConeRimStart));
    const glm::vec3 axis(light.coneDirection);
    const float axisLength = glm::length(axis);
    // A zero axis is passed on unchanged, since dividing by its length would give NaN. Otherwise
    // only the direction is scaled: (0, -2, 0) becomes (0, -1, 0), and w is kept.
    const glm::vec4 direction(axisLength > 0.0f ? axis / axisLength : axis, light.coneDirection.w);
    glUniform4fv(loc.coneDirection, 1, &direction[0]);
    glUniformMatrix4fv(loc.depthMVP, 1, GL_FALSE, &light.depthMVP[0][0]);
    // Lights from FlatShadowMaps on have no entry in shadowMatrixLoc, so calling this for them
    // would read past its end.
    if (index < shaderif::FlatShadowMaps) uploadShadowMatrix(index);
}
