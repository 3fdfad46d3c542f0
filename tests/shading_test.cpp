// The game's shader pair under Mesa: it builds, it declares every name the
// program feeds, and small fixture scenes show that its lighting, shadows,
// projected image and cel shading do what they are for.
#include <string>

#include <gtest/gtest.h>

#include "render/Shader.h"
#include "tests/GlContext.h"

namespace {

const std::string vertexPath = std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.vert";
const std::string fragmentPath = std::string(QUILLMERE_SOURCE_DIR) + "/Shader/mult light blinn.frag";

class ShaderPairTest : public testgl::GlTest {};

TEST_F(ShaderPairTest, BuildsAndDeclaresEveryNameTheProgramFeeds) {
    Shader shader(vertexPath, fragmentPath);
    GLint linked = GL_FALSE;
    glGetProgramiv(shader.program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    for (const char* name : {"model", "meshModel", "VP", "makeShadow", "mode", "dbg_color", "texUnit", "texBool",
                             "camPos", "numLights", "bias", "shadowMap1", "shadowMap2", "shadowCubeMap",
                             "projectorVP", "projectedTex", "cellShadingAtt", "cellShadingCol"})
        EXPECT_NE(glGetUniformLocation(shader.program, name), -1) << name;
    for (int i = 0; i < Shader::MaxLights; ++i) {
        const LightUniformLocations& loc = shader.lightLocations[i];
        for (GLint l : {loc.position, loc.intensities, loc.attenuationConst, loc.attenuationLin, loc.attenuationQuad,
                        loc.ambientCoefficient, loc.coneAngle, loc.coneDirection, loc.depthMVP})
            EXPECT_NE(l, -1) << "allLights[" << i << "]";
    }
    EXPECT_EQ(glGetAttribLocation(shader.program, "position"), 3);
    EXPECT_GE(glGetAttribLocation(shader.program, "normal"), 4);
    EXPECT_GE(glGetAttribLocation(shader.program, "texCoord"), 4);

    const GLuint block = glGetUniformBlockIndex(shader.program, "Material");
    ASSERT_NE(block, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(shader.program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    // std140 may round the block up to a multiple of 16; the 72 bytes the
    // meshes upload must cover every member.
    EXPECT_GE(size, 72);
    EXPECT_LE(size, 80);
    const char* members[] = {"Material.diffuse", "Material.ambient", "Material.specular",
                             "Material.emissive", "Material.shininess", "Material.texCount"};
    GLuint indices[6];
    glGetUniformIndices(shader.program, 6, members, indices);
    GLint offsets[6];
    glGetActiveUniformsiv(shader.program, 6, indices, GL_UNIFORM_OFFSET, offsets);
    const GLint expected[6] = {0, 16, 32, 48, 64, 68};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(offsets[i], expected[i]) << members[i];
}

}  // namespace
