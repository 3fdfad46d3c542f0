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
    std::unique_ptr<gx::scene::SceneObject> makeObject(glm::mat4 matrix, float scale, const std::string& path,
                                                       int mode) {
        return std::make_unique<gx::scene::SceneObject>(matrix, shader.get(), scale, path, mode, "static");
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
    auto child = makeObject(glm::translate(glm::mat4(1.0f), {5.0f, 0.0f, 0.0f}), 3.0f, "missing-child.obj", 2);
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

// ---- drawing the pair ----

struct Coverage {
    int red = 0, green = 0;
};

// Renders the animation (or only its parent) seen from above, culled with
// the given frustum, into a small target and counts parent (red) and child
// (green) pixels.
class AnimDrawTest : public AnimTest {
protected:
    static constexpr int Size = 64;

    void SetUp() override {
        AnimTest::SetUp();
        parentBox = lightfix::writeBoxObj("parentbox", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f});
        childBox = lightfix::writeBoxObj("childbox", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f});
        // Orthographic view from above of x, z in -30..30; the culling frustum
        // is separate from it.
        viewProjection = lightfix::refOrtho(-30.0f, 30.0f, -30.0f, 30.0f, 1.0f, 100.0f) *
                         lightfix::refLookAt({0.0f, 50.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    }

    template <typename DrawFn>
    std::string render(DrawFn drawFn) {
        testgl::OffscreenTarget target(Size, Size);
        EXPECT_TRUE(target.complete());
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // The child may cover the parent exactly: the later draw wins ties.
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        shader->use();
        shader->setVP(viewProjection);
        shader->setMakeShadow(0);
        drawFn();
        glDepthFunc(GL_LESS);
        glDisable(GL_DEPTH_TEST);
        return target.readPixels();
    }

    static Coverage count(const std::string& pixels) {
        Coverage c;
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const auto r = static_cast<unsigned char>(pixels[i]);
            const auto g = static_cast<unsigned char>(pixels[i + 1]);
            if (r > 128 && g < 128) ++c.red;
            if (g > 128 && r < 128) ++c.green;
        }
        return c;
    }

    // Colour of the pixel under a world point.
    char pixelAt(const std::string& pixels, glm::vec3 p) const {
        const glm::vec3 d = lightfix::ndc(viewProjection, p);
        const int x = static_cast<int>((d.x + 1.0f) * 0.5f * Size);
        const int y = static_cast<int>((d.y + 1.0f) * 0.5f * Size);
        const size_t i = (static_cast<size_t>(y) * Size + x) * 4;
        const auto r = static_cast<unsigned char>(pixels[i]);
        const auto g = static_cast<unsigned char>(pixels[i + 1]);
        return r > 128 ? 'r' : g > 128 ? 'g' : '-';
    }

    std::string parentBox, childBox;
    glm::mat4 viewProjection{1.0f};
};

TEST_F(AnimDrawTest, RightAfterConstructionTheChildCoversExactlyTheParent) {
    const glm::mat4 at =
        glm::rotate(glm::translate(glm::mat4(1.0f), {8.0f, 0.0f, -5.0f}), 0.6f, glm::vec3(0.0f, 1.0f, 0.0f));
    auto parent = makeObject(at, 2.0f, parentBox, shaderif::ObjectMode);
    // Built somewhere else and at another scale: both are discarded.
    auto child =
        makeObject(glm::translate(glm::mat4(1.0f), {-15.0f, 0.0f, 10.0f}), 0.5f, childBox, shaderif::LevelMode);
    const Coverage alone = count(render([&] { parent->draw(Frustum(), shader.get()); }));
    ASSERT_GT(alone.red, 0);

    HirarchicAnim anim(parent.get(), child.get());
    const Coverage both = count(render([&] { anim.draw(Frustum(), shader.get()); }));
    EXPECT_EQ(both.red, 0);
    EXPECT_EQ(both.green, alone.red);
}

TEST_F(AnimDrawTest, TheChildIsCulledWithParentTimesChild) {
    // The culling camera sits at the origin and looks down -z.
    Frustum frustum;
    frustum.setProjection(60.0f, 1.0f, 0.1f, 100.0f);
    frustum.setCamera({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});

    struct Case {
        const char* what;
        glm::vec3 parentAt, childOffset;
        bool childDrawn;
    } cases[] = {
        // Parent outside, child alone outside, but parent x child in view.
        {"pair in view", {20.0f, 0.0f, -10.0f}, {-20.0f, 0.0f, 0.0f}, true},
        // Child alone would be in view, parent x child is not.
        {"pair out of view", {20.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -10.0f}, false},
    };
    for (const Case& c : cases) {
        auto parent = makeObject(glm::translate(glm::mat4(1.0f), c.parentAt), 1.0f, parentBox, shaderif::ObjectMode);
        auto child = makeObject(glm::mat4(1.0f), 1.0f, childBox, shaderif::LevelMode);
        HirarchicAnim anim(parent.get(), child.get());
        child->modelMatrix = glm::translate(glm::mat4(1.0f), c.childOffset);

        const std::string pixels = render([&] { anim.draw(frustum, shader.get()); });
        const Coverage seen = count(pixels);
        // The parent's own matrix puts it outside in both cases.
        EXPECT_EQ(seen.red, 0) << c.what;
        if (c.childDrawn) {
            EXPECT_GT(seen.green, 0) << c.what;
            EXPECT_EQ(pixelAt(pixels, c.parentAt + c.childOffset), 'g') << c.what;
        } else {
            EXPECT_EQ(seen.green, 0) << c.what;
        }
    }
}

}  // namespace
