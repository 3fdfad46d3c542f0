#include "render/Shader.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/Console.h"
#include "app/PhaseHooks.h"

namespace {

// Member suffixes of one "allLights[i]" entry and where their locations go.
GLint LightUniformLocations::* const lightMembers[9] = {
    &LightUniformLocations::position,         &LightUniformLocations::intensities,
    &LightUniformLocations::attenuationConst, &LightUniformLocations::attenuationLin,
    &LightUniformLocations::attenuationQuad,  &LightUniformLocations::ambientCoefficient,
    &LightUniformLocations::coneAngle,        &LightUniformLocations::coneDirection,
    &LightUniformLocations::depthMVP,
};
struct SamplerUnit {
    const char* name;
    GLint unit;
};
const SamplerUnit samplerUnits[] = {
    {"texUnit", 0}, {"shadowMap1", 1}, {"shadowMap2", 2}, {"shadowCubeMap", 3}, {"projectedTex", 5},
};

const char* const lightMemberSuffixes[9] = {
    "].position",         "].intensities",       "].attenuationConst",
    "].attenuationLin",   "].attenuationQuad",   "].ambientCoefficient",
    "].coneAngle",        "].coneDirection",     "].depthMVP",
};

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
    glUseProgram(static_cast<GLuint>(previous));
}

Shader::Shader(const std::string& vertexPath, const std::string& fragmentPath) {
    loadPhase(LoadPhase::ShaderBuild, true);
    program = 0;
    vertexShader = 0;
    fragmentShader = 0;

    program = glCreateProgram();
    if (program == 0) fatalError("ERROR: Failed to create programm");

    loadShader(vertexPath, GL_VERTEX_SHADER, vertexShader);
    loadShader(fragmentPath, GL_FRAGMENT_SHADER, fragmentShader);

    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);

    // A program that does not link draws nothing at all; going on silently
    // would hide the cause, so it is as fatal as a compile error.
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint logLength = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
        std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 1), '\0');
        if (logLength > 0) glGetProgramInfoLog(program, logLength, nullptr, log.data());
        fatalError(std::string("Failed to link shader program\n") + log.data());
    }
    assignSamplerUnits(program);

    cellShadingAttLoc = glGetUniformLocation(program, "cellShadingAtt");
    cellShadingColLoc = glGetUniformLocation(program, "cellShadingCol");
    modeLoc = glGetUniformLocation(program, "mode");
    biasLoc = glGetUniformLocation(program, "bias");
    modelLoc = glGetUniformLocation(program, "model");
    vpLoc = glGetUniformLocation(program, "VP");
    makeShadowLoc = glGetUniformLocation(program, "makeShadow");
    numLightsLoc = glGetUniformLocation(program, "numLights");
    dbgColorLoc = glGetUniformLocation(program, "dbg_color");
    texUnitLoc = glGetUniformLocation(program, "texUnit");
    camPosLoc = glGetUniformLocation(program, "camPos");
    shadowMap1Loc = glGetUniformLocation(program, "shadowMap1");
    shadowMap2Loc = glGetUniformLocation(program, "shadowMap2");
    shadowCubeMapLoc = glGetUniformLocation(program, "shadowCubeMap");
    meshModelLoc = glGetUniformLocation(program, "meshModel");

    // The only place light uniform names are built: per-frame uploads use
    // these locations.
    lightLocations = new LightUniformLocations[MaxLights];
    for (int i = 0; i < MaxLights; ++i) {
        const std::string prefix = "allLights[" + std::to_string(i);
        for (int m = 0; m < 9; ++m)
            lightLocations[i].*lightMembers[m] = glGetUniformLocation(program, (prefix + lightMemberSuffixes[m]).c_str());
    }
    loadPhase(LoadPhase::ShaderBuild, false);
}

Shader::~Shader() {
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    delete[] lightLocations;
}

void Shader::loadShader(const std::string& path, GLenum type, GLuint& handle) {
    std::ifstream file(path);
    if (!file.is_open()) fatalError("Failed to open shader file: " + path);
    std::stringstream text;
    text << file.rdbuf();
    file.close();
    const std::string source = text.str();

    handle = glCreateShader(type);
    if (handle == 0) fatalError("ERROR: Failed to create shader");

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

void Shader::use() { glUseProgram(program); }

void Shader::setMode(int mode) { glUniform1i(modeLoc, mode); }
void Shader::setBias(const glm::mat4& bias) { glUniformMatrix4fv(biasLoc, 1, GL_FALSE, &bias[0][0]); }
void Shader::setModel(const glm::mat4& model) { glUniformMatrix4fv(modelLoc, 1, GL_FALSE, &model[0][0]); }
void Shader::setVP(const glm::mat4& vp) { glUniformMatrix4fv(vpLoc, 1, GL_FALSE, &vp[0][0]); }
void Shader::setMakeShadow(int makeShadow) { glUniform1i(makeShadowLoc, makeShadow); }
void Shader::setNumLights(int numLights) { glUniform1i(numLightsLoc, numLights); }
void Shader::setDbgColor(const glm::vec4& color) { glUniform4fv(dbgColorLoc, 1, &color[0]); }
void Shader::setCamPos(const glm::vec3& camPos) { glUniform3fv(camPosLoc, 1, &camPos[0]); }
void Shader::setMeshModel(const glm::mat4& meshModel) {
    glUniformMatrix4fv(meshModelLoc, 1, GL_FALSE, &meshModel[0][0]);
}
void Shader::setCellShadingAtt(int value) { glUniform1i(cellShadingAttLoc, value); }
void Shader::setCellShadingCol(int value) { glUniform1i(cellShadingColLoc, value); }

void Shader::activateTexture(int unit) { glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)); }

void Shader::bindTexture(GLuint texture) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(texUnitLoc, 0);
}

void Shader::setShadowMap(int which, GLuint texture) {
    activateTexture(1 + which);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(which == 0 ? shadowMap1Loc : shadowMap2Loc, 1 + which);
}

void Shader::setShadowCubeMap(int index, GLuint texture) {
    activateTexture(1 + index);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glUniform1i(shadowCubeMapLoc, 1 + index);
}

void Shader::setLight(const LightData& light, int index) {
    const LightUniformLocations& loc = lightLocations[index];
    glUniform4fv(loc.position, 1, &light.position[0]);
    glUniform4fv(loc.intensities, 1, &light.intensities[0]);
    glUniform1f(loc.attenuationConst, light.attenuationConst);
    glUniform1f(loc.attenuationLin, light.attenuationLin);
    glUniform1f(loc.attenuationQuad, light.attenuationQuad);
    glUniform1f(loc.ambientCoefficient, light.ambientCoefficient);
    glUniform1f(loc.coneAngle, light.coneAngle);
    glUniform4fv(loc.coneDirection, 1, &light.coneDirection[0]);
    glUniformMatrix4fv(loc.depthMVP, 1, GL_FALSE, &light.depthMVP[0][0]);
}
