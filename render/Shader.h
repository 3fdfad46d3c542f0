#pragma once
// The one linked GLSL program that every pass uses. Construction compiles,
// links and looks up every location once, so each setter is one GL call.
#include <string>

#include <GL/glew.h>
#include <glm/glm.hpp>

// Parameter block of one light, uploaded to one entry of "allLights".
struct LightData {
    glm::vec4 position{0.0f, 0.0f, 0.0f, 0.0f};
    glm::vec4 intensities{0.0f, 0.0f, 0.0f, 0.0f};
    float attenuationConst;
    float attenuationLin;
    float attenuationQuad;
    float ambientCoefficient;
    // Half opening angle in degrees; 360 means no cone (a directional shadow).
    float coneAngle = 360.0f;
    glm::vec4 coneDirection{0.0f, 0.0f, 0.0f, 0.0f};
    glm::mat4 depthMVP{1.0f};
    // Used by a point light's face matrices; never uploaded.
    glm::mat4 projection{1.0f};
};

struct LightUniformLocations {
    GLint position;
    GLint intensities;
    GLint attenuationConst;
    GLint attenuationLin;
    GLint attenuationQuad;
    GLint ambientCoefficient;
    GLint coneAngle;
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
    static constexpr int MaxLights = 10;

    Shader(const std::string& vertexPath, const std::string& fragmentPath);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    void use();

    void setMode(int mode);
    void setBias(const glm::mat4& bias);
    void setModel(const glm::mat4& model);
    void setVP(const glm::mat4& vp);
    void setMakeShadow(int makeShadow);
    void setNumLights(int numLights);
    void setDbgColor(const glm::vec4& color);
    void setCamPos(const glm::vec3& camPos);
    void setMeshModel(const glm::mat4& meshModel);
    void setCellShadingAtt(int value);
    void setCellShadingCol(int value);

    void activateTexture(int unit);
    void bindTexture(GLuint texture);
    void setShadowMap(int which, GLuint texture);
    void setShadowCubeMap(int index, GLuint texture);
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
    // Owned; MaxLights entries, built once at construction.
    LightUniformLocations* lightLocations;

private:
    void loadShader(const std::string& path, GLenum type, GLuint& handle);
};
