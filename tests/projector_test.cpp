// The texture projector: its view-projection for both lenses and what bind
// leaves in GL.
#include "render/TexProjector.h"

#include <glm/gtc/type_ptr.hpp>

#include "GlContext.h"
#include "LightTestFixtures.h"
#include "render/ShaderInterface.h"
#include "scene/SceneObject.h"

using lightfix::matNear;
using lightfix::ndc;

namespace {

// The base SetUp runs first because the shader and the quad's texture are GL objects and need a
// current context. The quad is built with the shader's raw pointer, so shader is declared before
// source and is destroyed after it.
class ProjectorTest : public testgl::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        shader = lightfix::makeFixtureShader();
        glm::mat4 m(1.0f);
        source = std::make_unique<gx::scene::SceneObject>(
            m, shader.get(), 1.0f, lightfix::writeTexturedQuadObj("projected"), shaderif::ObjectMode, "static");
    }
    std::unique_ptr<Shader> shader;
    std::unique_ptr<gx::scene::SceneObject> source;
};

// The angle is in degrees, for a square image with near 2 and far 50. Adding the two vec4s also
// adds their w, but the cut to vec3 drops it, so a direction with w 1 or w 0 gives the same
// matrix.
glm::mat4 expectedVP(float fov, glm::vec4 position, glm::vec4 direction) {
    return lightfix::refPerspective(fov, 1.0f, 2.0f, 50.0f) *
           lightfix::refLookAt(glm::vec3(position), glm::vec3(position + direction), glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST_F(ProjectorTest, ConstructorBuildsTheWideLensLookingAlongTheDirection) {
    struct Case {
        glm::vec4 position, direction;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, -0.1f, 1.0f, 1.0f}},  // the level's projector
        {{3.0f, 5.0f, -2.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        TexProjector projector(source.get(), c.position, c.direction, shader.get());
        EXPECT_TRUE(matNear(projector.projectorVP, expectedVP(33.0f, c.position, c.direction), 1e-5f));
        EXPECT_EQ(projector.getPosition(), c.position);
        EXPECT_EQ(projector.texture, source->getTextureId());
        EXPECT_TRUE(glIsTexture(projector.texture));

        // A point 10 units down the axis lands in the middle of the image,
        // points at the near and far distances on the depth limits.
        const glm::vec3 eye(c.position);
        // The first case's direction is about 1.005 long, so it is normalised to make the
        // distances 10, 2 and 50 below true distances along the axis.
        const glm::vec3 axis = glm::normalize(glm::vec3(c.direction));
        const glm::vec3 mid = ndc(projector.projectorVP, eye + axis * 10.0f);
        EXPECT_NEAR(mid.x, 0.0f, 1e-5f);
        EXPECT_NEAR(mid.y, 0.0f, 1e-5f);
        // GL clip space puts the near plane at depth -1 and the far plane at +1 after the divide
        // by w.
        EXPECT_NEAR(ndc(projector.projectorVP, eye + axis * 2.0f).z, -1.0f, 1e-4f);
        EXPECT_NEAR(ndc(projector.projectorVP, eye + axis * 50.0f).z, 1.0f, 1e-4f);
    }
}

TEST_F(ProjectorTest, SetPositionNarrowsTheLensEvenInPlace) {
    const glm::vec4 position(0.0f, 0.0f, 0.0f, 1.0f);
    const glm::vec4 direction(0.0f, 0.0f, 1.0f, 1.0f);
    TexProjector projector(source.get(), position, direction, shader.get());
    const glm::mat4 before = projector.projectorVP;

    // The position is the same as before, so a change in the matrix can come only from the lens:
    // 33 degrees from the constructor, 14 after setPosition.
    projector.setPosition(position);
    EXPECT_FALSE(matNear(projector.projectorVP, before, 1e-3f));
    EXPECT_TRUE(matNear(projector.projectorVP, expectedVP(14.0f, position, direction), 1e-5f));
    // Half of the 14 degree lens above the axis is the top edge of the image.
    const float half = glm::radians(7.0f);
    // The point is only 1 unit from the eye, nearer than the near plane, but y does not depend on
    // that: tan 7° scaled by the lens's 1/tan 7° gives 1 at every distance.
    EXPECT_NEAR(ndc(projector.projectorVP, {0.0f, std::sin(half), std::cos(half)}).y, 1.0f, 1e-4f);

    const glm::vec4 moved(1.0f, 2.0f, 3.0f, 1.0f);
    projector.setPosition(moved);
    EXPECT_EQ(projector.getPosition(), moved);
    EXPECT_TRUE(matNear(projector.projectorVP, expectedVP(14.0f, moved, direction), 1e-5f));
}

TEST_F(ProjectorTest, BindLeavesTheProjectorUnitActiveWithTheImageAndUniforms) {
    TexProjector projector(source.get(), {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, shader.get());
    const GLuint image = source->getTextureId();
    ASSERT_NE(image, 0u);
    shader->use();
    glActiveTexture(GL_TEXTURE0);
    projector.bind();

    GLint active = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // GL reports the 2D binding of whichever unit is active, so this reads the projector's unit
    // only because bind left it active.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(active, static_cast<GLint>(GL_TEXTURE0 + shaderif::ProjectorUnit));
    EXPECT_EQ(static_cast<GLuint>(bound), image);

    // A sampler uniform holds the plain unit index, not the GL_TEXTURE0-based enum checked above.
    // If the query fails, -1 stays and the comparison does too.
    GLint unit = -1;
    glGetUniformiv(shader->program, glGetUniformLocation(shader->program, "projectedTex"), &unit);
    EXPECT_EQ(unit, shaderif::ProjectorUnit);
    glm::mat4 uploaded(0.0f);
    glGetUniformfv(shader->program, glGetUniformLocation(shader->program, "projectorVP"), glm::value_ptr(uploaded));
    // The tolerance is zero because an upload copies the floats without any arithmetic.
    EXPECT_TRUE(matNear(uploaded, projector.projectorVP, 0.0f));

    glActiveTexture(GL_TEXTURE0);
}

}  // namespace
