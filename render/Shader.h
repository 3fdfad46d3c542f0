#pragma once
// The GLSL programs built from the one shader pair: the full program of the
// main pass, a depth-only one for the shadow passes (the same files compiled
// with DEPTH_ONLY defined), an unlit one for the main pass's sky and
// particles (UNLIT defined) and, once the main pass has drawn a frame, a
// point-light one for its lit draws that need no more (POINT_LIGHTS_ONLY).
// Construction compiles, links and looks up every location once. The
// setters of per-draw values reach whichever program is current and skip
// an upload that would change nothing.
#include <string>
#include <vector>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include "render/LightData.h"
#include "render/ShaderInterface.h"
#include "render/UniformCopy.h"

struct LightUniformLocations {
    GLint position;
    GLint intensities;
    GLint attenuationConst;
    GLint attenuationLin;
    GLint attenuationQuad;
    GLint ambientCoefficient;
    GLint coneAngle;
    GLint coneCosOuter;
    GLint coneCosInner;
    GLint coneDirection;
    GLint depthMVP;
};

// Gives each sampler of a linked program its fixed texture unit (diffuse 0,
// shadow maps 1 and 2, the cube shadow map 3, the projected image 5); names
// the program lacks are skipped. Drivers without GLSL 4.20's layout(binding)
// leave every sampler on unit 0 until told otherwise, and a draw with samplers
// of different types on one unit fails, so every program is given its units
// right after it links, before any pass can draw with it.
void assignSamplerUnits(GLuint program);

class Shader {
public:
    Shader(const std::string& vertexPath, const std::string& fragmentPath);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    // Makes the full program current (main pass).
    void use();
    // Makes the depth-only program current (shadow passes): it has model,
    // meshModel and VP, and samples nothing.
    void useDepth();
    bool depthOnly() const { return depthCurrent; }
    // Makes the unlit program current: the sky, the particles, text and
    // lines without the lit path's code (llvmpipe would run all of it under
    // the mask). It has model, meshModel, VP, mode, texBool, dbg_color and
    // the Material block; VP must be set again after the switch.
    void useUnlit();
    bool unlitOnly() const { return unlitCurrent; }
    // Between allowPointLightProgram(true) and (false), a lit draw that has
    // no shaped light and does not list light 1 per pixel (see
    // selectLights) draws with the point-light program: the full program
    // without the shaped light's code and light 1's shadow lookup, which
    // llvmpipe would run under the mask for every pixel. It receives every
    // value of the full program when the pass first switches to it, so the
    // values must be set on the full program before the draws; a setter of
    // the full program's values switches back to it. The first pass that
    // allows it draws without it, and the program is built at the second,
    // so the first frame comes no later than without it. The shading
    // tests, which write into `program` directly, never allow it.
    void allowPointLightProgram(bool allow);
    // Lit draws that selectLights sent to the point-light program in the
    // last pass that allowed it.
    int pointLightProgramDraws() const { return pointLightDrawCount; }
    // The program chosen by the last use() / useDepth() / useUnlit(), or by
    // selectLights between the full and the point-light program.
    GLuint currentProgram() const {
        return depthCurrent ? depthProgram : unlitCurrent ? unlitProgram : litPrograms[litIndex].id;
    }
    // The program whose Material block binding a draw sets: the point-light
    // program takes the full program's with its other values.
    GLuint materialProgram() const { return depthCurrent ? depthProgram : unlitCurrent ? unlitProgram : program; }
    // Makes that program current again (a draw may follow other GL code),
    // keeping what it was sent.
    void bindCurrent() { glUseProgram(currentProgram()); }

    void setMode(int mode);
    void setBias(const glm::mat4& bias);
    void setModel(const glm::mat4& model);
    void setVP(const glm::mat4& vp);
    // The view-projection last given to a lit program: the main pass's
    // camera, for the draws after it that take no VP of their own (the
    // debug lines).
    const glm::mat4& litViewProjection() const { return litVpValue; }
    void setMakeShadow(int makeShadow);
    void setNumLights(int numLights);
    void setDbgColor(const glm::vec4& color);
    void setCamPos(const glm::vec3& camPos);
    void setMeshModel(const glm::mat4& meshModel);
    void setCellShadingAtt(int value);
    void setCellShadingCol(int value);
    void setTexBool(int value);

    // Per-draw light lists of the main pass: the lights set with setLight
    // whose contribution can exceed 1/255 somewhere on the sphere, and, for
    // spot lights, whose cone can reach it. Of those, the ones that a blend
    // between the vertices lights as well as every pixel would
    // (lightSmoothOver, given the mesh's longest triangle edge and its
    // material's strongest specular colour) go to the vertex stage's list,
    // unless cel shading is on (its steps are per light and per pixel);
    // the rest are lit per pixel. There the fragment stage's loop takes the
    // sun (a direction in slot 0) and point lights without a cone; the
    // first other light (a spot, or a direction elsewhere) is the draw's
    // shaped light, lit outside the loop, and any further one goes to the
    // vertex stage (no draw of the level has two). Uploaded only when they
    // change. Without an edge (negative) every light is lit per pixel.
    void selectLights(const glm::vec3& centre, float radius, float longestEdge = -1.0f, float specularPeak = 1.0f);
    // An unlit draw (sky, particles, lines): no light code runs at all.
    void selectNoLights();
    // True when light `index`, as set with setLight, can reach the sphere.
    bool lightReaches(int index, const glm::vec3& centre, float radius) const;

    void activateTexture(int unit);
    void bindTexture(GLuint texture);
    void setShadowMap(int which, GLuint texture);
    // The point light's cube shadow map, on its own unit.
    void setShadowCubeMap(GLuint texture);
    void setLight(const LightData& light, int index);

    GLuint program;
    GLuint vertexShader;
    GLuint fragmentShader;
    GLint modeLoc;
    GLint biasLoc;
    GLint modelLoc;
    GLint vpLoc;
    GLint makeShadowLoc;
    GLint numLightsLoc;
    GLint dbgColorLoc;
    GLint texUnitLoc;
    GLint camPosLoc;
    GLint shadowMap1Loc;
    GLint shadowMap2Loc;
    GLint shadowCubeMapLoc;
    GLint meshModelLoc;
    GLint cellShadingAttLoc;
    GLint cellShadingColLoc;
    GLint texBoolLoc;
    GLint shadowMatrixLoc[shaderif::FlatShadowMaps];
    GLint drawLightsLoc[shaderif::MaxLights];
    GLint drawLightCountLoc;
    GLint drawShapedLightLoc;
    GLint vertexLightsLoc[shaderif::MaxLights];
    GLint vertexLightCountLoc;
    // Owned; shaderif::MaxLights entries, built once at construction.
    LightUniformLocations* lightLocations;

    GLuint depthProgram;
    GLuint depthVertexShader;
    GLuint depthFragmentShader;
    GLint depthModelLoc;
    GLint depthMeshModelLoc;
    GLint depthVpLoc;

    GLuint unlitProgram;
    GLuint unlitFragmentShader;
    GLint unlitModelLoc;
    GLint unlitMeshModelLoc;
    GLint unlitVpLoc;
    GLint unlitModeLoc;
    GLint unlitTexBoolLoc;
    GLint unlitDbgColorLoc;
    GLint unlitTexUnitLoc;

    // A program of both stages built again with `define` (such as
    // "UPSCALE"), owned by the caller; the sources are kept for it.
    GLuint buildVariant(const char* define);

    // 0 until the second pass that allows it.
    GLuint pointLightProgram = 0;
    GLuint pointLightFragmentShader = 0;

private:
    void loadShader(const std::string& source, GLenum type, GLuint& handle);
    GLuint linkProgram(GLuint vertex, GLuint fragment);
    void uploadShadowMatrix(int index);
    void uploadLightList();
    static void uploadList(const GLint* entryLocations, GLint countLocation, const int* wanted, int wantedCount,
                           int* uploadedList, int& uploadedCount);

    // What the current program last received since use() / useDepth(); the
    // values of another program or of direct GL calls are not tracked. The
    // texture is the context's, whichever program is current.
    struct Uploaded {
        bool model = false, meshModel = false, vp = false, mode = false, texBool = false, texture = false;
        glm::mat4 modelValue{1.0f}, meshModelValue{1.0f}, vpValue{1.0f};
        int modeValue = 0, texBoolValue = 0;
        GLuint textureValue = 0;
    };
    Uploaded uploaded;
    glm::mat4 litVpValue{1.0f};
    bool depthCurrent = false;
    bool unlitCurrent = false;

    // The two programs of lit draws, the full one (0) and the point-light
    // one (1): their per-draw locations and what each last received.
    struct LitProgram {
        GLuint id = 0;
        GLint model = -1, meshModel = -1, vp = -1, mode = -1, texBool = -1, texUnit = -1, dbgColor = -1;
        GLint drawLights[shaderif::MaxLights] = {};
        GLint drawLightCount = -1;
        GLint vertexLights[shaderif::MaxLights] = {};
        GLint vertexLightCount = -1;
        GLint drawShapedLight = -1;
        // The per-draw lists as last uploaded (count -1: nothing uploaded
        // yet), and the shaped light (-2: nothing uploaded yet).
        int listed[shaderif::MaxLights] = {};
        int listedCount = -1;
        int vertexListed[shaderif::MaxLights] = {};
        int vertexListedCount = -1;
        int shapedListed = -2;
        // What it had received when the other one was made current.
        Uploaded parked;
    };
    LitProgram litPrograms[2];
    int litIndex = 0;
    LitProgram& lit() { return litPrograms[litIndex]; }
    void lookUpLitLocations(LitProgram& target);
    // After a switch of program: nothing known uploaded, the full program
    // the lit one, and the point-light program off until allowed again.
    void resetLitState();
    void buildPointLightProgram();
    // Makes lit program `index` current between draws, with the draw's
    // model, mesh matrix, view and mode that the other one received.
    void switchLitProgram(int index);
    // Back to the full program before a value of it is set.
    void leavePointLightProgram() {
        if (litIndex != 0) switchLitProgram(0);
        pointLightStale = true;
    }
    // The full program's values into the point-light program.
    void copyToPointLightProgram();

    // The point-light program's share of the full program's uniforms: where
    // each value is in both and its type, found by name once.
    std::vector<UniformCopy> pointLightCopies;
    GLuint fullMaterialBlock = 0;
    GLuint pointLightMaterialBlock = 0;
    GLint pointLightMaterialBinding = -1;
    bool pointLightAllowed = false;
    bool pointLightStale = true;
    int pointLightPassesSeen = 0;
    int pointLightDrawCount = 0;
    // The fragment stage with POINT_LIGHTS_ONLY, kept for the build.
    std::string pointLightSource;
    // Both stages as read, for buildVariant.
    std::string vertexText;
    std::string fragmentText;

    // The lights as last uploaded; a light whose block is unchanged is not
    // uploaded again.
    LightData lightValues[shaderif::MaxLights];
    bool lightKnown[shaderif::MaxLights] = {};
    int lightCount = 0;
    int numLightsValue = 0;
    glm::mat4 biasValue{1.0f};
    // The draw's per-pixel lights, its vertex stage's and its shaped light.
    int candidate[shaderif::MaxLights] = {};
    int candidateCount = 0;
    int vertexCandidate[shaderif::MaxLights] = {};
    int vertexCandidateCount = 0;
    int shapedCandidate = -1;
    int cellShadingAttValue = 0;
};
