// The two-level animation: how the matrices turn and how the pair is drawn.
#include "anim/HirarchicAnim.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "GlContext.h"
#include "LightTestFixtures.h"
#include "scene/SceneObject.h"

using lightfix::matNear;

namespace {

class AnimTest : public testgl::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        shader = lightfix::makeFixtureShader();
    }
    std::unique_ptr<gx::scene::SceneObject> makeObject(glm::mat4 matrix, float scale,
                                                       const std::string& path, int mode) {
        return std::make_unique<gx::scene::SceneObject>(matrix, shader.get(), scale, path, mode,
                                                        "static");
    }
    std::unique_ptr<Shader> shader;
};

// A parent that is already turned and moved, so that turning about world
// axes and about its own axes give different results.
glm::mat4 tiltedParent() {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), {4.0f, -1.0f, 2.0f});
    return glm::rotate(m, glm::radians(70.0f), glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
}

TEST_F(AnimTest, ConstructionPutsTheChildOntoTheParent) {
    auto parent = makeObject(tiltedParent(), 2.0f, "missing-parent.obj", 1);
    auto child = makeObject(glm::translate(glm::mat4(1.0f), {5.0f, 0.0f, 0.0f}), 3.0f,
                            "missing-child.obj", 2);
    const glm::mat4 parentBefore = parent->modelMatrix;
    HirarchicAnim anim(parent.get(), child.get());
    EXPECT_TRUE(matNear(child->modelMatrix, glm::mat4(1.0f), 0.0f));
    EXPECT_TRUE(matNear(parent->modelMatrix, parentBefore, 0.0f));
}

TEST_F(AnimTest, EachObjectTurnsAboutItsOwnAxisAtItsSpeed) {
    auto parent = makeObject(tiltedParent(), 1.0f, "missing-parent.obj", 1);
    auto child = makeObject(glm::mat4(1.0f), 1.0f, "missing-child.obj", 2);
    HirarchicAnim anim(parent.get(), child.get());
    // Give the child a turn of its own first, as after some frames.
    child->modelMatrix = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 p0 = parent->modelMatrix;
    const glm::mat4 c0 = child->modelMatrix;

    anim.update(0.0f);
    EXPECT_TRUE(matNear(parent->modelMatrix, p0, 0.0f));
    EXPECT_TRUE(matNear(child->modelMatrix, c0, 0.0f));

    anim.update(1.0f);
    // Turning about the local Z axis keeps the local Z column and translation
    // and swings the local X column towards the local Y column by 25 degrees.
    const float a = glm::radians(25.0f), b = glm::radians(45.0f);
    const glm::mat4& p = parent->modelMatrix;
    const glm::vec4 px = std::cos(a) * p0[0] + std::sin(a) * p0[1];
    const glm::vec4 py = -std::sin(a) * p0[0] + std::cos(a) * p0[1];
    EXPECT_TRUE(matNear(p, glm::mat4(px, py, p0[2], p0[3]), 1e-5f));
    // The child about its local X axis by 45 degrees.
    const glm::mat4& c = child->modelMatrix;
    const glm::vec4 cy = std::cos(b) * c0[1] + std::sin(b) * c0[2];
    const glm::vec4 cz = -std::sin(b) * c0[1] + std::cos(b) * c0[2];
    EXPECT_TRUE(matNear(c, glm::mat4(c0[0], cy, cz, c0[3]), 1e-5f));
}

TEST_F(AnimTest, SplitFramesGiveTheSameTurnAsOneFrame) {
    auto parentA = makeObject(tiltedParent(), 1.0f, "missing-parent.obj", 1);
    auto childA = makeObject(glm::mat4(1.0f), 1.0f, "missing-child.obj", 2);
    auto parentB = makeObject(tiltedParent(), 1.0f, "missing-parent.obj", 1);
    auto childB = makeObject(glm::mat4(1.0f), 1.0f, "missing-child.obj", 2);
    HirarchicAnim whole(parentA.get(), childA.get());
    HirarchicAnim split(parentB.get(), childB.get());

    whole.update(1.0f);
    split.update(0.5f);
    split.update(0.5f);
    EXPECT_TRUE(matNear(parentA->modelMatrix, parentB->modelMatrix, 1e-5f));
    EXPECT_TRUE(matNear(childA->modelMatrix, childB->modelMatrix, 1e-5f));

    // Frame times of a whole run of 60 frames add up the same way.
    for (int i = 0; i < 60; ++i) split.update(1.0f / 60.0f);
    whole.update(1.0f);
    EXPECT_TRUE(matNear(parentA->modelMatrix, parentB->modelMatrix, 1e-4f));
    EXPECT_TRUE(matNear(childA->modelMatrix, childB->modelMatrix, 1e-4f));
}

}  // namespace
