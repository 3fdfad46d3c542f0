// The lit draws' side of the Shader: which lights each draw lists, per
// pixel, at its vertices or as its shaped light, and whether it draws with
// the full program or the point-light one, with the per-draw values each of
// the two programs holds.
#include "render/Shader.h"

#include <algorithm>
#include <string>

#include "core/PhaseHooks.h"
#include "render/LightData.h"
#include "render/ShaderInterface.h"
#include "render/UniformCopy.h"

namespace {

// The light of the second shadow map, whose lookup the point-light program
// leaves out.
constexpr int SecondShadowLight = 1;

}  // namespace

void Shader::lookUpLitLocations(LitProgram& target) {
    const GLuint id = target.id;
    target.model = glGetUniformLocation(id, "model");
    target.meshModel = glGetUniformLocation(id, "meshModel");
    target.vp = glGetUniformLocation(id, "VP");
    target.mode = glGetUniformLocation(id, "mode");
    target.texBool = glGetUniformLocation(id, "texBool");
    target.texUnit = glGetUniformLocation(id, "texUnit");
    target.dbgColor = glGetUniformLocation(id, "dbg_color");
    target.drawLightCount = glGetUniformLocation(id, "drawLightCount");
    target.vertexLightCount = glGetUniformLocation(id, "vertexLightCount");
    target.drawShapedLight = glGetUniformLocation(id, "drawShapedLight");
    for (int i = 0; i < shaderif::MaxLights; ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        target.drawLights[i] = glGetUniformLocation(id, ("drawLights" + index).c_str());
        target.vertexLights[i] = glGetUniformLocation(id, ("vertexLights" + index).c_str());
    }
}

void Shader::buildPointLightProgram() {
    loadPhase(LoadPhase::ShaderBuild, true);
    loadShader(pointLightSource, GL_FRAGMENT_SHADER, pointLightFragmentShader);
    const GLuint built = linkProgram(vertexShader, pointLightFragmentShader);
    std::string().swap(pointLightSource);

    // Every value of the full program that the point-light one uses, by
    // name. The samplers keep the units they were given at link time.
    pointLightCopies = matchUniforms(program, built, false);
    fullMaterialBlock = glGetUniformBlockIndex(program, "Material");
    pointLightMaterialBlock = glGetUniformBlockIndex(built, "Material");
    pointLightProgram = built;
    litPrograms[1].id = built;
    lookUpLitLocations(litPrograms[1]);
    loadPhase(LoadPhase::ShaderBuild, false);
}

void Shader::allowPointLightProgram(bool allow) {
    if (!allow) {
        if (litIndex != 0) switchLitProgram(0);
        pointLightAllowed = false;
        return;
    }
    if (depthCurrent || unlitCurrent) return;
    pointLightDrawCount = 0;
    if (pointLightProgram == 0 && !pointLightSource.empty() && pointLightPassesSeen++ > 0) buildPointLightProgram();
    pointLightAllowed = pointLightProgram != 0;
}

void Shader::copyToPointLightProgram() {
    // GL 3.3 sets uniforms only on the program in use: the point-light one
    // is made current and reads the full program's values.
    glUseProgram(pointLightProgram);
    copyUniforms(program, pointLightCopies);
    if (fullMaterialBlock != GL_INVALID_INDEX && pointLightMaterialBlock != GL_INVALID_INDEX) {
        GLint binding = 0;
        glGetActiveUniformBlockiv(program, fullMaterialBlock, GL_UNIFORM_BLOCK_BINDING, &binding);
        if (binding != pointLightMaterialBinding) {
            glUniformBlockBinding(pointLightProgram, pointLightMaterialBlock, static_cast<GLuint>(binding));
            pointLightMaterialBinding = binding;
        }
    }
    // It now holds what the full program holds.
    LitProgram& full = litPrograms[0];
    LitProgram& lean = litPrograms[1];
    std::copy(full.listed, full.listed + shaderif::MaxLights, lean.listed);
    lean.listedCount = full.listedCount;
    std::copy(full.vertexListed, full.vertexListed + shaderif::MaxLights, lean.vertexListed);
    lean.vertexListedCount = full.vertexListedCount;
    lean.parked = uploaded;
    pointLightStale = false;
}

void Shader::switchLitProgram(int index) {
    const Uploaded left = uploaded;
    lit().parked = uploaded;
    if (index == 1 && pointLightStale) {
        copyToPointLightProgram();
    } else {
        glUseProgram(litPrograms[index].id);
    }
    litIndex = index;
    uploaded = lit().parked;
    // The texture binding is the context's.
    uploaded.texture = left.texture;
    uploaded.textureValue = left.textureValue;
    if (left.model) setModel(left.modelValue);
    if (left.meshModel) setMeshModel(left.meshModelValue);
    if (left.vp) setVP(left.vpValue);
    if (left.mode) setMode(left.modeValue);
    if (left.texBool) setTexBool(left.texBoolValue);
}

bool Shader::lightReaches(int index, const glm::vec3& centre, float radius) const {
    if (index < 0 || index >= lightCount || !lightKnown[index]) return false;
    return ::lightReaches(lightValues[index], centre, radius);
}

void Shader::selectLights(const glm::vec3& centre, float radius, float longestEdge, float specularPeak) {
    candidateCount = 0;
    vertexCandidateCount = 0;
    shapedCandidate = -1;
    const int count = std::min(lightCount, numLightsValue);
    const bool blend = cellShadingAttValue <= 0 && longestEdge >= 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!lightReaches(i, centre, radius)) continue;
        const LightData& light = lightValues[i];
        // The shadowed lights need their shadow lookup per pixel.
        if (blend && i >= shaderif::ShadowedLights &&
            lightSmoothOver(light, centre, radius, longestEdge, specularPeak)) {
            vertexCandidate[vertexCandidateCount++] = i;
        } else if (plainPointLight(light) || (i == 0 && light.position.w == 0.0f)) {
            // A point light, or the sun at the head of the list.
            candidate[candidateCount++] = i;
        } else if (shapedCandidate < 0) {
            shapedCandidate = i;
        } else {
            vertexCandidate[vertexCandidateCount++] = i;
        }
    }
    uploadLightList();
}

void Shader::selectNoLights() {
    candidateCount = 0;
    vertexCandidateCount = 0;
    shapedCandidate = -1;
    uploadLightList();
}

void Shader::uploadLightList() {
    if (depthCurrent || unlitCurrent) return;
    // The point-light program when the draw needs no more.
    if (pointLightAllowed) {
        const bool lean = shapedCandidate < 0 && std::find(candidate, candidate + candidateCount, SecondShadowLight) ==
                                                     candidate + candidateCount;
        if ((lean ? 1 : 0) != litIndex) switchLitProgram(lean ? 1 : 0);
        if (lean) ++pointLightDrawCount;
    }
    LitProgram& current = lit();
    uploadList(current.drawLights, current.drawLightCount, candidate, candidateCount, current.listed,
               current.listedCount);
    uploadList(current.vertexLights, current.vertexLightCount, vertexCandidate, vertexCandidateCount,
               current.vertexListed, current.vertexListedCount);
    // The point-light program has no shaped light.
    if (litIndex == 0 && shapedCandidate != current.shapedListed) {
        glUniform1i(current.drawShapedLight, shapedCandidate);
        current.shapedListed = shapedCandidate;
    }
}

void Shader::uploadList(const GLint* entryLocations, GLint countLocation, const int* wanted, int wantedCount,
                        int* uploadedList, int& uploadedCount) {
    if (wantedCount == uploadedCount && std::equal(wanted, wanted + wantedCount, uploadedList)) return;
    // Only the entries that differ from the list already uploaded.
    for (int k = 0; k < wantedCount; ++k)
        if (k >= uploadedCount || uploadedList[k] != wanted[k]) glUniform1i(entryLocations[k], wanted[k]);
    glUniform1i(countLocation, wantedCount);
    std::copy(wanted, wanted + wantedCount, uploadedList);
    uploadedCount = wantedCount;
}
