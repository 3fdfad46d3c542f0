// Lights: the 2D shadow map of directional and spot lights, the cube shadow
// map of the point light, their light matrices and the GL state they leave.
#include <algorithm>
#include <cstring>
#include <forward_list>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "GlContext.h"
#include "LightTestFixtures.h"
#include "render/LightObject.h"
#include "render/PointLight.h"
#include "anim/HirarchicAnim.h"
#include "scene/Player.h"
#include "scene/SceneObject.h"

using lightfix::matNear;
using lightfix::ndc;

namespace {

const std::forward_list<gx::scene::SceneObject*> NoObjects;

class LightTest : public testgl::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        shader = lightfix::makeFixtureShader();
    }
    std::unique_ptr<Shader> shader;
};

GLint getInt(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

// What every shadow pass leaves behind for the main pass.
void expectStateAfterPass(int mapSize) {
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(getInt(GL_CULL_FACE_MODE), GL_FRONT);
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLfloat factor = -1.0f, units = -1.0f;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, 0.0f);
    EXPECT_EQ(units, 0.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], mapSize);
    EXPECT_EQ(viewport[3], mapSize);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

glm::mat4 uniformMatrix(GLuint program, const char* name) {
    glm::mat4 m(0.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), glm::value_ptr(m));
    return m;
}

// The shadow passes draw with the shader's depth-only program.
void expectDepthProgramCurrent(const Shader& shader) {
    EXPECT_EQ(getInt(GL_CURRENT_PROGRAM), static_cast<GLint>(shader.depthProgram));
    EXPECT_NE(shader.depthProgram, shader.program);
}

TEST(LightObjectDefaults, NoTextureYetAndAnUndefinedFrustum) {
    LightObject light;
    EXPECT_EQ(light.getShadowTexture(), 0xFFFFFFFFu);
    EXPECT_EQ(light.data.coneAngle, 360.0f);
    EXPECT_TRUE(matNear(light.data.depthMVP, glm::mat4(1.0f), 0.0f));
    EXPECT_EQ(light.shadowFrustum.sphereInFrustum({0.0f, 0.0f, 1e6f}, 0.0f), FrustumResult::Inside);
    EXPECT_EQ(LightObject::ShadowMapSize, 1048);
}

TEST_F(LightTest, InitShadowMapMakesAComparingDepthTextureOnAFramebuffer) {
    LightObject light;
    testing::internal::CaptureStdout();
    light.initShadowMap();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), 0);

    GLuint texture = light.getShadowTexture();
    ASSERT_TRUE(glIsTexture(texture));
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint w = 0, h = 0, format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, 1048);
    EXPECT_EQ(h, 1048);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT16);
    const struct {
        GLenum name;
        GLint value;
    } params[] = {
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR},    {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
        {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}, {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE},
        {GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL},  {GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE},
    };
    for (const auto& p : params) {
        GLint v = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p.name, &v);
        EXPECT_EQ(v, p.value) << "parameter 0x" << std::hex << p.name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, light.shadowFramebuffer);
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(static_cast<GLuint>(attached), texture);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(LightTest, DirectionalLightUsesTheOrthographicBoxAndLeavesItsFrustumAlone) {
    LightObject light;
    light.initShadowMap();
    // w = 0 as for the level's sun: its xyz is still the eye.
    light.data.position = {10.0f, 40.0f, -20.0f, 0.0f};
    light.data.coneDirection = {-0.2f, -1.0f, 0.5f, 0.0f};
    light.makeShadow(NoObjects, nullptr, shader.get(), nullptr);

    const glm::vec3 eye(10.0f, 40.0f, -20.0f);
    const glm::vec3 dir(-0.2f, -1.0f, 0.5f);
    const glm::mat4 expected = lightfix::refOrtho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 1000.0f) *
                               lightfix::refLookAt(eye, eye + dir, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(matNear(light.data.depthMVP, expected, 1e-5f));
    // The box is centred on the line of sight and reaches from 100 behind the
    // light to 1000 in front of it.
    const glm::vec3 axis = glm::normalize(dir);
    EXPECT_NEAR(ndc(light.data.depthMVP, eye + axis * 30.0f).x, 0.0f, 1e-5f);
    EXPECT_NEAR(ndc(light.data.depthMVP, eye - axis * 100.0f).z, -1.0f, 1e-4f);
    EXPECT_NEAR(ndc(light.data.depthMVP, eye + axis * 1000.0f).z, 1.0f, 1e-4f);

    EXPECT_FALSE(light.shadowFrustum.cameraSet);
    EXPECT_FALSE(light.shadowFrustum.projectionSet);

    expectDepthProgramCurrent(*shader);
    EXPECT_TRUE(matNear(uniformMatrix(shader->depthProgram, "VP"), light.data.depthMVP, 0.0f));
    expectStateAfterPass(1048);
}

TEST_F(LightTest, SpotLightUsesTwiceItsConeAndAMatchingFrustum) {
    LightObject light;
    light.initShadowMap();
    light.data.position = {0.0f, 20.0f, 0.0f, 1.0f};
    light.data.coneDirection = {0.0f, -1.0f, 0.2f, 0.0f};
    light.data.coneAngle = 12.0f;
    light.makeShadow(NoObjects, nullptr, shader.get(), nullptr);

    const glm::vec3 eye(0.0f, 20.0f, 0.0f);
    const glm::vec3 dir(0.0f, -1.0f, 0.2f);
    const glm::mat4 expected =
        lightfix::refPerspective(24.0f, 1.0f, 2.0f, 250.0f) * lightfix::refLookAt(eye, eye + dir, {0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(matNear(light.data.depthMVP, expected, 1e-5f));
    const glm::vec3 axis = glm::normalize(dir);
    EXPECT_NEAR(ndc(light.data.depthMVP, eye + axis * 2.0f).z, -1.0f, 1e-4f);
    EXPECT_NEAR(ndc(light.data.depthMVP, eye + axis * 250.0f).z, 1.0f, 1e-4f);

    const Frustum& f = light.shadowFrustum;
    EXPECT_TRUE(f.projectionSet && f.cameraSet);
    EXPECT_NEAR(f.halfAngle, glm::radians(12.0f), 1e-6f);
    EXPECT_EQ(f.ratio, 1.0f);
    EXPECT_EQ(f.nearDist, 2.0f);
    EXPECT_EQ(f.farDist, 250.0f);
    EXPECT_EQ(f.sphereInFrustum(eye + axis * 50.0f, 1.0f), FrustumResult::Inside);
    EXPECT_EQ(f.sphereInFrustum(eye - axis * 10.0f, 1.0f), FrustumResult::Outside);  // behind the light
    EXPECT_EQ(f.sphereInFrustum(eye + axis * 1.0f, 0.5f), FrustumResult::Outside);   // before its near plane
    // 12 degrees off the axis is the cone's edge: a sphere just beyond it is culled.
    const glm::vec3 side = glm::normalize(glm::cross(axis, glm::vec3(1.0f, 0.0f, 0.0f)));
    const glm::vec3 beyond =
        eye + 50.0f * (std::cos(glm::radians(16.0f)) * axis + std::sin(glm::radians(16.0f)) * side);
    EXPECT_EQ(f.sphereInFrustum(beyond, 1.0f), FrustumResult::Outside);
    expectStateAfterPass(1048);
}

TEST_F(LightTest, SpotFrustumFollowsTheLightFromPassToPass) {
    LightObject light;
    light.initShadowMap();
    light.data.position = {0.0f, 20.0f, 0.0f, 1.0f};
    light.data.coneDirection = {0.0f, -1.0f, 0.1f, 0.0f};
    light.data.coneAngle = 20.0f;
    light.makeShadow(NoObjects, nullptr, shader.get(), nullptr);
    const glm::vec3 below(0.0f, 0.0f, 2.0f);
    EXPECT_NE(light.shadowFrustum.sphereInFrustum(below, 1.0f), FrustumResult::Outside);

    light.data.position = {200.0f, 20.0f, 0.0f, 1.0f};
    light.makeShadow(NoObjects, nullptr, shader.get(), nullptr);
    EXPECT_EQ(light.shadowFrustum.sphereInFrustum(below, 1.0f), FrustumResult::Outside);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- point light ----

// GL's cube-map face selection and face coordinates for a direction r:
// (face, s, t) with s, t in 0..1.
struct CubeHit {
    int face;
    float s, t;
};
CubeHit cubeLookup(glm::vec3 r) {
    const glm::vec3 a = glm::abs(r);
    float sc, tc, ma;
    int face;
    if (a.x >= a.y && a.x >= a.z) {
        face = r.x > 0 ? 0 : 1;
        sc = r.x > 0 ? -r.z : r.z;
        tc = -r.y;
        ma = a.x;
    } else if (a.y >= a.z) {
        face = r.y > 0 ? 2 : 3;
        sc = r.x;
        tc = r.y > 0 ? r.z : -r.z;
        ma = a.y;
    } else {
        face = r.z > 0 ? 4 : 5;
        sc = r.z > 0 ? r.x : -r.x;
        tc = -r.y;
        ma = a.z;
    }
    return {face, (sc / ma + 1.0f) * 0.5f, (tc / ma + 1.0f) * 0.5f};
}

TEST(PointLightConstruction, FaceLensesCullFromFartherThanTheMatrixDraws) {
    PointLight light;
    EXPECT_EQ(PointLight::CubeFaceSize, 1024);
    EXPECT_TRUE(matNear(light.data.projection, lightfix::refPerspective(90.0f, 1.0f, 0.2f, 100.0f), 1e-6f));
    for (int i = 0; i < 6; ++i) {
        const Frustum& f = light.faceFrustum[i];
        EXPECT_TRUE(f.projectionSet);
        EXPECT_FALSE(f.cameraSet);
        EXPECT_EQ(f.nearDist, 1.2f);
        EXPECT_EQ(f.farDist, 100.0f);
        EXPECT_NEAR(f.nearHalfWidth, 1.2f, 1e-6f);
        EXPECT_TRUE(matNear(light.faceVP[i], glm::mat4(1.0f), 0.0f));
    }
    EXPECT_EQ(light.lastPosition, glm::vec4(0.0f));
    EXPECT_TRUE(matNear(light.data.depthMVP, glm::mat4(1.0f), 0.0f));
}

TEST(PointLightFaces, EachFaceDrawsWhereGlLooksItUp) {
    PointLight light;
    const glm::vec3 pos(3.0f, -2.0f, 7.0f);
    light.data.position = glm::vec4(pos, 1.0f);
    light.updateFaces();
    EXPECT_EQ(light.lastPosition, light.data.position);

    const glm::vec3 dirs[] = {{1.0f, 0.3f, -0.2f},  {-1.0f, -0.4f, 0.1f}, {0.2f, 1.0f, 0.6f},
                              {-0.3f, -1.0f, 0.5f}, {0.4f, -0.1f, 1.0f},  {-0.5f, 0.2f, -1.0f}};
    for (int i = 0; i < 6; ++i) {
        const CubeHit hit = cubeLookup(dirs[i]);
        ASSERT_EQ(hit.face, i);
        const glm::vec3 p = ndc(light.faceVP[i], pos + 5.0f * dirs[i]);
        EXPECT_NEAR((p.x + 1.0f) * 0.5f, hit.s, 1e-5f) << "face " << i;
        EXPECT_NEAR((p.y + 1.0f) * 0.5f, hit.t, 1e-5f) << "face " << i;
        EXPECT_EQ(light.faceFrustum[i].sphereInFrustum(pos + 5.0f * dirs[i], 0.1f), FrustumResult::Inside);
        EXPECT_EQ(light.faceFrustum[i].sphereInFrustum(pos - 5.0f * dirs[i], 0.1f), FrustumResult::Outside);
    }
}

TEST(PointLightFaces, RecomputedOnlyWhenThePositionChanges) {
    PointLight light;
    // Never moved from (0, 0, 0, 0): nothing is computed.
    light.updateFaces();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(matNear(light.faceVP[i], glm::mat4(1.0f), 0.0f));
        EXPECT_FALSE(light.faceFrustum[i].cameraSet);
    }

    light.data.position = {1.0f, 2.0f, 3.0f, 1.0f};
    light.updateFaces();
    const glm::mat4 computed = light.faceVP[0];
    EXPECT_FALSE(matNear(computed, glm::mat4(1.0f), 1e-3f));

    // Marks that a recomputation would overwrite.
    const glm::mat4 mark(7.0f);
    light.faceVP[0] = mark;
    light.faceFrustum[0].cameraSet = false;
    light.updateFaces();
    EXPECT_TRUE(matNear(light.faceVP[0], mark, 0.0f));
    EXPECT_FALSE(light.faceFrustum[0].cameraSet);

    // Only w changes: that still counts as a move.
    light.data.position.w = 0.0f;
    light.updateFaces();
    EXPECT_TRUE(matNear(light.faceVP[0], computed, 0.0f));
    EXPECT_TRUE(light.faceFrustum[0].cameraSet);
}

TEST_F(LightTest, PointLightMakesSixComparingDepthFaces) {
    PointLight light;
    testing::internal::CaptureStdout();
    light.initShadowMap();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(getInt(GL_FRAMEBUFFER_BINDING), 0);

    glBindTexture(GL_TEXTURE_CUBE_MAP, light.getShadowTexture());
    for (int i = 0; i < 6; ++i) {
        GLint w = 0, h = 0, format = 0;
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(face, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(w, 1024);
        EXPECT_EQ(h, 1024);
        EXPECT_EQ(format, GL_DEPTH_COMPONENT16);
    }
    GLint compareMode = 0, compareFunc = 0, wrapR = 0;
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_MODE, &compareMode);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_COMPARE_FUNC, &compareFunc);
    glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, &wrapR);
    EXPECT_EQ(compareMode, GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(compareFunc, GL_LEQUAL);
    EXPECT_EQ(wrapR, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, light.shadowFramebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(LightTest, PointLightPassLeavesTheWindowAloneAndKeepsItsLightMatrixIdentity) {
    PointLight light;
    light.initShadowMap();
    light.data.position = {0.0f, 1.0f, 0.0f, 1.0f};

    // Paint the window red at depth 0.25: the loop pass clears the window
    // once at its top, and the pass must not clear it a second time.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 64, 64);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth(1.0);

    shader->use();
    testing::internal::CaptureStdout();
    light.makeShadow(NoObjects, nullptr, shader.get(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    expectStateAfterPass(1024);

    unsigned char pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 0);
    float depth = 0.0f;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-4f);

    EXPECT_TRUE(matNear(light.data.depthMVP, glm::mat4(1.0f), 0.0f));
    expectDepthProgramCurrent(*shader);
    EXPECT_TRUE(matNear(uniformMatrix(shader->depthProgram, "VP"), light.faceVP[5], 0.0f));
}

// ---- shadow maps of fixture scenes ----

// The live particle with the smallest z: nothing lies in front of it for a
// light looking along +z from below that z.
glm::vec3 particlePosition(const gx::scene::player& body) {
    glm::vec3 best(0.0f, 0.0f, 1e9f);
    for (const gx::scene::Particle& p : body.particles)
        if (p.life > 0.0f && p.pos.z < best.z) best = p.pos;
    return best;
}

class ShadowSceneTest : public LightTest {
protected:
    // The level's fixed state, set once before any pass.
    void SetUp() override {
        LightTest::SetUp();
        glEnable(GL_DEPTH_TEST);
    }
    void TearDown() override {
        glDisable(GL_DEPTH_TEST);
        LightTest::TearDown();
    }
    gx::scene::SceneObject* add(const std::string& path, glm::vec3 at, int mode = shaderif::ObjectMode,
                                const char* motion = "static") {
        glm::mat4 m = glm::translate(glm::mat4(1.0f), at);
        owned.push_back(std::make_unique<gx::scene::SceneObject>(m, shader.get(), 1.0f, path, mode, motion));
        return owned.back().get();
    }
    std::vector<std::unique_ptr<gx::scene::SceneObject>> owned;
};

// The map keeps the depth of the surfaces turned away from the light (front
// faces are culled), so a closed box shows its far side. Depth of 16 bits
// and the slope-scaled offset keep values within 5e-4 of the exact depth;
// the surfaces compared here lie more than 3e-3 apart.
constexpr float DepthTolerance = 5e-4f;

TEST_F(ShadowSceneTest, DirectionalMapHoldsTheBoxAboveTheFloorAndTheAnimation) {
    const std::string slab = lightfix::writeBoxObj("slab", {-10.0f, -1.0f, -10.0f}, {10.0f, 0.0f, 10.0f});
    const std::string cube = lightfix::writeBoxObj("cube", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    std::forward_list<gx::scene::SceneObject*> objects{add(slab, {0.0f, 0.0f, 0.0f}), add(cube, {0.0f, 4.0f, 0.0f})};
    // The animated pair hangs above another part of the floor.
    gx::scene::SceneObject* parent = add(cube, {-6.0f, 5.0f, -6.0f});
    gx::scene::SceneObject* child = add(cube, {0.0f, 0.0f, 0.0f}, 2);
    HirarchicAnim anim(parent, child);

    LightObject light;
    light.initShadowMap();
    light.data.position = {0.0f, 50.0f, 0.0f, 0.0f};
    light.data.coneDirection = {0.0f, -1.0f, 0.3f, 0.0f};
    light.makeShadow(objects, nullptr, shader.get(), &anim);
    expectStateAfterPass(1048);

    const int n = LightObject::ShadowMapSize;
    const std::vector<float> map = lightfix::readDepth(GL_TEXTURE_2D, light.getShadowTexture(), GL_TEXTURE_2D, n);
    const glm::mat4& vp = light.data.depthMVP;
    auto at = [&](const lightfix::MapHit& h) { return map[static_cast<size_t>(h.y) * n + h.x]; };

    // Under the box: its bottom face, nearer than the floor behind it.
    const lightfix::MapHit boxBottom = lightfix::mapHit(vp, {0.0f, 3.0f, 0.0f}, n);
    const lightfix::MapHit floorBehind = lightfix::mapHit(vp, {0.0f, -1.0f, 0.0f}, n);
    EXPECT_NEAR(at(boxBottom), boxBottom.depth, DepthTolerance);
    EXPECT_LT(at(boxBottom), floorBehind.depth - 3e-3f);
    // Open floor: the slab's underside.
    const lightfix::MapHit openFloor = lightfix::mapHit(vp, {6.0f, -1.0f, 5.0f}, n);
    EXPECT_NEAR(at(openFloor), openFloor.depth, DepthTolerance);
    // The animation is drawn with the objects.
    const lightfix::MapHit animBottom = lightfix::mapHit(vp, {-6.0f, 4.0f, -6.0f}, n);
    EXPECT_NEAR(at(animBottom), animBottom.depth, DepthTolerance);
    // Beyond the slab nothing was drawn: the cleared depth.
    const lightfix::MapHit empty = lightfix::mapHit(vp, {40.0f, -1.0f, 40.0f}, n);
    EXPECT_EQ(at(empty), 1.0f);
}

// A soft puff casts no square shadow: the particle quads stay out of the map.
TEST_F(ShadowSceneTest, ParticlesOfThePlayerCastNoShadow) {
    glm::mat4 m(1.0f);
    const std::string cube = lightfix::writeBoxObj("cube", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    gx::scene::player body(m, shader.get(), 1.0f, cube, shaderif::ObjectMode, "dynamic");
    body.emitParticles(0.1f);
    body.simulateParticles(0.001f, glm::vec3(0.0f, 0.0f, -10.0f));
    ASSERT_GT(body.particleCount, 0);
    const glm::vec3 spot = glm::vec3(particlePosition(body));

    // A narrow spot light straight at one particle, with nothing else in the list.
    LightObject light;
    light.initShadowMap();
    light.data.position = glm::vec4(spot + glm::vec3(0.0f, 0.0f, -10.0f), 1.0f);
    light.data.coneDirection = {0.0f, 0.0f, 1.0f, 0.0f};
    light.data.coneAngle = 5.0f;
    light.makeShadow(NoObjects, &body, shader.get(), nullptr);
    expectStateAfterPass(1048);

    const int n = LightObject::ShadowMapSize;
    const std::vector<float> map = lightfix::readDepth(GL_TEXTURE_2D, light.getShadowTexture(), GL_TEXTURE_2D, n);
    const lightfix::MapHit hit = lightfix::mapHit(light.data.depthMVP, spot, n);
    ASSERT_LT(hit.depth, 1.0f);
    EXPECT_EQ(*std::min_element(map.begin(), map.end()), 1.0f);
}

TEST_F(ShadowSceneTest, PointLightSkipsWhatIsNearerThanTheFaceFrustumAndDrawsTheRest) {
    const glm::vec3 pos(0.0f, 5.0f, 0.0f);
    // Wholly within 0.96 of the light along +X: beyond the matrix's near 0.2
    // but before the face frustum's 1.2.
    const std::string small = lightfix::writeBoxObj("small", {-0.15f, -0.15f, -0.15f}, {0.15f, 0.15f, 0.15f});
    const std::string cube = lightfix::writeBoxObj("unit", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    std::forward_list<gx::scene::SceneObject*> objects{add(small, pos + glm::vec3(0.7f, 0.0f, 0.0f)),
                                                       add(cube, pos + glm::vec3(-5.0f, 0.0f, 0.0f))};
    PointLight light;
    light.initShadowMap();
    light.data.position = glm::vec4(pos, 1.0f);
    shader->use();
    light.makeShadow(objects, nullptr, shader.get(), nullptr);
    expectStateAfterPass(1024);

    const int n = PointLight::CubeFaceSize;
    for (int i = 0; i < 6; ++i) {
        const std::vector<float> face =
            lightfix::readDepth(GL_TEXTURE_CUBE_MAP, light.getShadowTexture(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, n);
        const float nearest = *std::min_element(face.begin(), face.end());
        if (i == 1) {
            // -X: the far side of the unit box.
            const lightfix::MapHit hit = lightfix::mapHit(light.faceVP[1], pos + glm::vec3(-5.5f, 0.0f, 0.0f), n);
            EXPECT_NEAR(face[static_cast<size_t>(hit.y) * n + hit.x], hit.depth, DepthTolerance);
        } else {
            EXPECT_EQ(nearest, 1.0f) << "face " << i << " should be empty";
        }
    }
}

// A light keeps what it drew while nothing moves and copies the level's
// depths in while only a body does. Whatever it skipped, every pass's map
// must be the one a light drawing everything afresh makes, bit for bit, and
// the body's shadow must be where the body is now.
struct CachePass {
    const char* what;
    glm::vec3 body;   // where the body is
    float slabTurn;   // the still slab's turn about y, degrees
    glm::vec3 light;  // where the light is
    bool ringsTurn;   // the animated pair turns on
};

// clang-format off
const CachePass cachePasses[] = {
    {"first pass", {0.0f, 4.0f, 0.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, false},
    {"the body moves", {2.0f, 4.0f, 0.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, false},
    {"it moves on", {4.0f, 4.0f, 1.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, true},
    {"it moves back", {-3.0f, 4.0f, -2.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, false},
    {"nothing moves", {-3.0f, 4.0f, -2.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, false},
    {"only the rings turn", {-3.0f, 4.0f, -2.0f}, 0.0f, {0.0f, 30.0f, 0.0f}, true},
    {"the slab turns", {-3.0f, 4.0f, -2.0f}, 20.0f, {0.0f, 30.0f, 0.0f}, false},
    {"the body moves on the turned slab", {1.0f, 4.0f, 3.0f}, 20.0f, {0.0f, 30.0f, 0.0f}, true},
    {"and again", {3.0f, 4.0f, -3.0f}, 20.0f, {0.0f, 30.0f, 0.0f}, true},
    {"the light moves", {3.0f, 4.0f, -3.0f}, 20.0f, {1.0f, 31.0f, 0.5f}, false},
    {"the body moves under the moved light", {-1.0f, 4.0f, 2.0f}, 20.0f, {1.0f, 31.0f, 0.5f}, false},
    {"and again", {-4.0f, 4.0f, 0.0f}, 20.0f, {1.0f, 31.0f, 0.5f}, true},
};
// clang-format on

class CachedShadowTest : public ShadowSceneTest {
protected:
    void SetUp() override {
        ShadowSceneTest::SetUp();
        const std::string slabFile = lightfix::writeBoxObj("slab", {-10.0f, -1.0f, -10.0f}, {10.0f, 0.0f, 10.0f});
        const std::string cube = lightfix::writeBoxObj("cube", {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
        slab = add(slabFile, {0.0f, 0.0f, 0.0f});
        body = add(cube, {0.0f, 4.0f, 0.0f}, 1, "dynamic");
        objects = {slab, body};
        // The rings hang over another corner of the slab.
        rings = std::make_unique<HirarchicAnim>(add(cube, {-6.0f, 5.0f, -6.0f}), add(cube, {0.0f, 0.0f, 0.0f}, 2));
    }
    void place(const CachePass& pass) {
        if (pass.ringsTurn) rings->update(0.5f);
        body->modelMatrix = glm::translate(glm::mat4(1.0f), pass.body);
        slab->modelMatrix = glm::rotate(glm::mat4(1.0f), glm::radians(pass.slabTurn), glm::vec3(0.0f, 1.0f, 0.0f));
    }
    gx::scene::SceneObject* slab = nullptr;
    gx::scene::SceneObject* body = nullptr;
    std::forward_list<gx::scene::SceneObject*> objects;
    std::unique_ptr<HirarchicAnim> rings;
};

TEST_F(CachedShadowTest, TwoDimensionalMapsFollowTheBodyAndTheLevel) {
    const int n = LightObject::ShadowMapSize;
    for (const bool spot : {false, true}) {
        LightObject kept, fresh;
        kept.initShadowMap();
        fresh.initShadowMap();
        for (const CachePass& pass : cachePasses) {
            place(pass);
            for (LightObject* light : {&kept, &fresh}) {
                // A spot straight down (its up vector needs a slant), or a sun.
                light->data.position = glm::vec4(pass.light, spot ? 1.0f : 0.0f);
                light->data.coneDirection = {0.0f, -1.0f, 0.05f, 0.0f};
                light->data.coneAngle = spot ? 30.0f : NoCone;
            }
            kept.makeShadow(objects, nullptr, shader.get(), rings.get());
            fresh.forgetCachedCasters();
            fresh.makeShadow(objects, nullptr, shader.get(), rings.get());
            expectStateAfterPass(n);
            const std::vector<float> map =
                lightfix::readDepth(GL_TEXTURE_2D, kept.getShadowTexture(), GL_TEXTURE_2D, n);
            EXPECT_TRUE(map == lightfix::readDepth(GL_TEXTURE_2D, fresh.getShadowTexture(), GL_TEXTURE_2D, n))
                << (spot ? "spot, " : "sun, ") << pass.what;
            // The body's underside, well above the slab's.
            const lightfix::MapHit under = lightfix::mapHit(kept.data.depthMVP, pass.body - glm::vec3(0, 1, 0), n);
            EXPECT_NEAR(map[static_cast<size_t>(under.y) * n + under.x], under.depth, DepthTolerance)
                << (spot ? "spot, " : "sun, ") << pass.what;
        }
    }
}

TEST_F(CachedShadowTest, CubeFacesFollowTheBodyAndTheLevel) {
    const int n = PointLight::CubeFaceSize;
    PointLight kept, fresh;
    kept.initShadowMap();
    fresh.initShadowMap();
    for (const CachePass& pass : cachePasses) {
        place(pass);
        // Close above the slab, so that the side faces see it too.
        const glm::vec4 position(pass.light.x, 8.0f + 0.1f * pass.light.y - 3.0f, pass.light.z, 1.0f);
        kept.data.position = position;
        fresh.data.position = position;
        kept.makeShadow(objects, nullptr, shader.get(), rings.get());
        fresh.forgetCachedCasters();
        fresh.makeShadow(objects, nullptr, shader.get(), rings.get());
        expectStateAfterPass(n);
        for (int i = 0; i < 6; ++i) {
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            EXPECT_TRUE(lightfix::readDepth(GL_TEXTURE_CUBE_MAP, kept.getShadowTexture(), face, n) ==
                        lightfix::readDepth(GL_TEXTURE_CUBE_MAP, fresh.getShadowTexture(), face, n))
                << pass.what << ", face " << i;
        }
        // Straight below the light (-Y) the body's top lies over the slab.
        const std::vector<float> down =
            lightfix::readDepth(GL_TEXTURE_CUBE_MAP, kept.getShadowTexture(), GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, n);
        const lightfix::MapHit under = lightfix::mapHit(kept.faceVP[3], pass.body - glm::vec3(0, 1, 0), n);
        EXPECT_NEAR(down[static_cast<size_t>(under.y) * n + under.x], under.depth, DepthTolerance) << pass.what;
    }
}

// The quality ladder changes the lamp's face size between passes, also
// while nothing moves: both cubes are made at the start (a change makes no
// texture), and the first pass at a size draws the faces afresh, whatever
// that cube held when it was last used.
TEST_F(CachedShadowTest, CubeFacesOfEitherSizeFollowTheBodyAcrossChangesOfSize) {
    PointLight kept, fresh;
    kept.initShadowMap();
    fresh.initShadowMap();
    GLuint textureOf[2] = {0, 0};
    const int sizes[] = {1024, 1024, 512, 512, 1024, 512, 512, 1024, 1024, 512, 1024, 512};
    static_assert(sizeof sizes / sizeof sizes[0] == sizeof cachePasses / sizeof cachePasses[0]);
    int at = 0;
    for (const CachePass& pass : cachePasses) {
        const int n = sizes[at++];
        place(pass);
        const glm::vec4 position(pass.light.x, 8.0f + 0.1f * pass.light.y - 3.0f, pass.light.z, 1.0f);
        kept.data.position = position;
        fresh.data.position = position;
        kept.useCubeFaceSize(n);
        fresh.useCubeFaceSize(n);
        kept.makeShadow(objects, nullptr, shader.get(), rings.get());
        fresh.forgetCachedCasters();
        fresh.makeShadow(objects, nullptr, shader.get(), rings.get());
        expectStateAfterPass(n);
        ASSERT_EQ(kept.faceSize(), n);

        // One texture for each size, the same every time.
        GLuint& known = textureOf[n == PointLight::CubeFaceSize ? 0 : 1];
        if (known == 0) known = kept.getShadowTexture();
        EXPECT_EQ(kept.getShadowTexture(), known) << pass.what;
        GLint width = 0;
        glBindTexture(GL_TEXTURE_CUBE_MAP, kept.getShadowTexture());
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_TEXTURE_WIDTH, &width);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        EXPECT_EQ(width, n) << pass.what;

        for (int i = 0; i < 6; ++i) {
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            EXPECT_TRUE(lightfix::readDepth(GL_TEXTURE_CUBE_MAP, kept.getShadowTexture(), face, n) ==
                        lightfix::readDepth(GL_TEXTURE_CUBE_MAP, fresh.getShadowTexture(), face, n))
                << pass.what << " at " << n << ", face " << i;
        }
        const std::vector<float> down =
            lightfix::readDepth(GL_TEXTURE_CUBE_MAP, kept.getShadowTexture(), GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, n);
        const lightfix::MapHit under = lightfix::mapHit(kept.faceVP[3], pass.body - glm::vec3(0, 1, 0), n);
        EXPECT_NEAR(down[static_cast<size_t>(under.y) * n + under.x], under.depth, DepthTolerance)
            << pass.what << " at " << n;
    }
    EXPECT_NE(textureOf[0], 0u);
    EXPECT_NE(textureOf[1], 0u);
    EXPECT_NE(textureOf[0], textureOf[1]);
}

}  // namespace
