// What the player sees of the shading settings, read back from real frames of
// the real game: the specular highlight follows the eye, the keypad's cel
// shading takes colours away, F8 culls what the follow camera does not see
// (also when the free camera looks at it), and F9 makes the particles see-
// through. The keys go through the key-state seam and the real keyboard step.
//
// Everything is looked at far off to the side of the level, where only the
// sun reaches and nothing but the test's own things stand in the view.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "KeyScript.h"
#include "SceneFixtures.h"
#include "app/Frame.h"
#include "app/Comforts.h"
#include "app/Globals.h"
#include "app/Hud.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "core/PhaseHooks.h"
#include "render/LightObject.h"
#include "render/ScaledFrame.h"
#include "scene/SceneObject.h"

namespace {

constexpr int Size = 96;

// Centre of a large shiny slab that faces the sun, well outside the level,
// its lights' reach and the sun's shadow map, in front of the start.
const glm::vec3 slabCentre(2000.0f, 0.0f, 200.0f);
constexpr float slabHalf = 30.0f;
constexpr float slabHalfThickness = 0.25f;

// The slab's frame: its front faces the sun (the level's light 0, a
// direction), so that the sun's mirror image lies where the eye looks at the
// slab square on.
struct SlabFrame {
    glm::vec3 normal, across, up;
};

SlabFrame slabFrame() {
    SlabFrame f;
    f.normal = glm::normalize(glm::vec3(lights[0]->data.position));
    f.across = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), f.normal));
    f.up = glm::cross(f.normal, f.across);
    return f;
}

// A box of 60 x 60 x 0.5 in its own x, y, z, grey and shiny (the material
// reaches the shader through the model import).
std::string slabObj() {
    std::string obj = "mtllib slab.mtl\n";
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? slabHalf : -slabHalf;
        const float y = (i & 2) ? slabHalf : -slabHalf;
        const float z = (i & 4) ? slabHalfThickness : -slabHalfThickness;
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    }
    // The faces of the fixtures' cube: the same corner order.
    const std::string cube = scenetest::cubeObj("slab.mtl", "Shiny");
    return obj + cube.substr(cube.find("vt "));
}

gx::scene::SceneObject* slab() {
    static gx::scene::SceneObject* object = nullptr;
    if (object) return object;
    scenetest::TempWorkDir dir;
    scenetest::writeFile("slab.mtl", "newmtl Shiny\nKd 0.5 0.5 0.5\nKs 1 1 1\nNs 64\n");
    scenetest::writeFile("slab.obj", slabObj());
    const SlabFrame f = slabFrame();
    glm::mat4 matrix(glm::vec4(f.across, 0.0f), glm::vec4(f.up, 0.0f), glm::vec4(f.normal, 0.0f),
                     glm::vec4(slabCentre, 1.0f));
    testing::internal::CaptureStdout();
    object =
        new gx::scene::SceneObject(matrix, mainShader.get(), 1.0f, (dir.path() / "slab.obj").string(), 1, "static");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(object->meshes.size(), 1u) << out;
    return object;
}

struct Picture {
    std::vector<unsigned char> rgba;
    int at(int x, int y, int c) const { return rgba[static_cast<size_t>((y * Size + x) * 4 + c)]; }
    int brightness(int x, int y) const { return at(x, y, 0) + at(x, y, 1) + at(x, y, 2); }
};

Picture readWindow() {
    Picture p;
    p.rgba.assign(static_cast<size_t>(Size * Size * 4), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
    return p;
}

size_t distinctColours(const Picture& p) {
    std::set<unsigned> colours;
    for (size_t i = 0; i < p.rgba.size(); i += 4) colours.insert(p.rgba[i] | p.rgba[i + 1] << 8 | p.rgba[i + 2] << 16);
    return colours.size();
}

// Share of the pixels where some channel differs by more than `by`.
double shareChanged(const Picture& a, const Picture& b, int by = 24) {
    int changed = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > by) {
                ++changed;
                break;
            }
    return static_cast<double>(changed) / (Size * Size);
}

// The keys held in the current pass.

// The finished frame of a loop pass, before it is presented: the scene
// alone, and with the text over it.
Picture lastFrame, lastShown;
void readFinishedFrame(FramePhase phase) {
    if (phase == FramePhase::DrawEnd) lastFrame = readWindow();
    if (phase == FramePhase::OverlayEnd) lastShown = readWindow();
}

class EffectsTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        window = gamefix::buildGame(Size, Size);
        ASSERT_NE(window, nullptr);
        // Every picture here is read at the size the game was built with.
        ASSERT_TRUE(testgl::resizeWindow(window, Size, Size));
        // The driver takes the new size of the window's buffers at a swap.
        glfwSwapBuffers(window);
        ASSERT_NE(slab(), nullptr);
        if (std::find(sceneObjects.begin(), sceneObjects.end(), slab()) == sceneObjects.end())
            sceneObjects.push_front(slab());
        keyStateQuery = keyscript::heldKeyDown;
        keyscript::heldKeys().clear();
        resetPlayState();
        framePhaseHook = readFinishedFrame;
        state = LoopState();
        state.fixedFrameTime = 1.0f / 60.0f;
        flyingView = true;
        gamefix::placePlayer(0.0f, 15.0f, 0.0f);
        playerObject->particleCount = 0;
    }
    void TearDown() override {
        framePhaseHook = nullptr;
        keyscript::heldKeys().clear();
        resetPlayState();
        for (gx::scene::Particle& particle : playerObject->particles) particle.life = -1.0f;
        playerObject->particleCount = 0;
        testgl::GlTest::TearDown();
    }

    // The free camera at `eye`, looking at `target`.
    static void lookFrom(glm::vec3 eye, glm::vec3 target) {
        flyPosition = eye;
        flyFront = target - eye;
    }

    // One loop pass with these keys down; returns what it printed.
    std::string pass(std::set<int> keys = {}) {
        keyscript::heldKeys() = std::move(keys);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(runFramePass(window, state));
        keyscript::heldKeys().clear();
        return testing::internal::GetCapturedStdout();
    }

    // A tap lasts one pass: down in one, up in the next.
    std::string tap(int key) {
        const std::string out = pass({key});
        return out + pass();
    }

    // The frame of a pass with no key down.
    Picture frame() {
        pass();
        return lastFrame;
    }

    // The scene drawn again as the pass draws it, the world unchanged.
    Picture drawnAgain() {
        testing::internal::CaptureStdout();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        placeCamera();
        drawScene();
        testing::internal::GetCapturedStdout();
        return readWindow();
    }
    // The same with one of the frame's switches set.
    Picture drawnWith(bool& what, bool on) {
        what = on;
        return drawnAgain();
    }

    GLFWwindow* window = nullptr;
    LoopState state;
};

// Where the world point lands in the last frame's picture.
glm::vec2 pixelOf(glm::vec3 point) {
    const glm::vec4 clip = projectionMatrix * viewMatrix * glm::vec4(point, 1.0f);
    return glm::vec2((clip.x / clip.w * 0.5f + 0.5f) * Size, (clip.y / clip.w * 0.5f + 0.5f) * Size);
}

struct Highlight {
    glm::vec2 centre{-1.0f};
    int contrast = 0;  // brightest pixel over the picture's median
};

// The middle of the brightest part of the picture.
Highlight findHighlight(const Picture& p) {
    std::vector<int> all;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) all.push_back(p.brightness(x, y));
    std::vector<int> sorted = all;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    const int brightest = *std::max_element(all.begin(), all.end());
    Highlight h;
    h.contrast = brightest - median;
    const int threshold = median + h.contrast * 3 / 4;
    glm::vec2 sum(0.0f);
    int count = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (p.brightness(x, y) >= threshold) {
                sum += glm::vec2(x + 0.5f, y + 0.5f);
                ++count;
            }
    if (count > 0) h.centre = sum / static_cast<float>(count);
    return h;
}

// The sun's mirror image on the slab lies where the eye looks at it square
// on: the foot of the eye on the slab. Two eyes on either side of the same
// target put it on either side of the picture; an eye position that never
// reached the shader, or a shininess that never reached it, shows no moving
// highlight.
TEST_F(EffectsTest, SpecularHighlightFollowsTheEye) {
    const SlabFrame f = slabFrame();
    const glm::vec3 front = slabCentre + f.normal * slabHalfThickness;
    glm::vec2 seen[2];
    const float sides[2] = {-5.0f, 5.0f};
    for (int i = 0; i < 2; ++i) {
        const glm::vec3 foot = front + f.across * sides[i];
        lookFrom(foot + f.normal * 20.0f, front);
        const Picture picture = frame();
        const Highlight h = findHighlight(picture);
        const glm::vec2 expected = pixelOf(foot);
        EXPECT_GT(h.contrast, 120) << "a bright highlight on an evenly lit slab, eye " << i;
        EXPECT_LT(glm::distance(h.centre, expected), 5.0f)
            << "eye " << i << ": highlight at " << h.centre.x << ", " << h.centre.y << ", mirror point at "
            << expected.x << ", " << expected.y;
        seen[i] = h.centre;
    }
    EXPECT_GT(glm::distance(seen[0], seen[1]), 20.0f) << "the highlight moved with the eye";
}

// The keypad through the keyboard step: each tap of + or * adds a band, and
// the same view then shows far fewer colours; − and / take the bands away.
TEST_F(EffectsTest, KeypadCelShadingTakesColoursAwayAndGivesThemBack) {
    const SlabFrame f = slabFrame();
    const glm::vec3 front = slabCentre + f.normal * slabHalfThickness;
    lookFrom(front + f.normal * 20.0f + f.across * 3.0f, front);
    const size_t smooth = distinctColours(frame());
    EXPECT_GT(smooth, 60u) << "the highlight's fall-off";

    const struct {
        const char* what;
        int more, fewer;
        int* counter;
        int taps;
    } cases[] = {
        {"colour bands", GLFW_KEY_KP_ADD, GLFW_KEY_KP_SUBTRACT, &cellShadingCol, 3},
        {"light bands", GLFW_KEY_KP_MULTIPLY, GLFW_KEY_KP_DIVIDE, &cellShadingAtt, 2},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < c.taps; ++i) tap(c.more);
        EXPECT_EQ(*c.counter, c.taps) << c.what;
        const size_t banded = distinctColours(frame());
        EXPECT_LT(banded * 4, smooth) << c.what << ": " << banded << " colours, " << smooth << " without";
        for (int i = 0; i < c.taps; ++i) tap(c.fewer);
        EXPECT_EQ(*c.counter, 0) << c.what;
        const size_t back = distinctColours(frame());
        EXPECT_GT(back * 10, smooth * 9) << c.what << ": " << back << " colours once the bands are gone";
    }
}

// Culling follows the player's own camera, also while the free camera takes
// the picture: the slab disappears with F8 on only while the follow camera
// does not see it.
TEST_F(EffectsTest, F8CullsWhatTheFollowCameraDoesNotSee) {
    const SlabFrame f = slabFrame();
    const glm::vec3 front = slabCentre + f.normal * slabHalfThickness;
    lookFrom(front + f.normal * 20.0f, front);
    const Picture shown = frame();
    sceneObjects.remove(slab());
    const Picture gone = frame();
    sceneObjects.push_front(slab());
    ASSERT_GT(shareChanged(shown, gone), 0.5) << "the slab fills the picture";

    const struct {
        const char* what;
        glm::vec3 player;  // the follow camera sits 10 behind and 4 above it
        bool culling;
        bool drawn;
    } cases[] = {
        {"at the start, culling off", {0.0f, 15.0f, 0.0f}, false, true},
        {"at the start, culling on", {0.0f, 15.0f, 0.0f}, true, false},
        {"30 behind the slab, culling on", slabCentre + glm::vec3(0.0f, -3.0f, -30.0f), true, true},
        {"30 behind the slab, culling off", slabCentre + glm::vec3(0.0f, -3.0f, -30.0f), false, true},
        {"back at the start, culling on", {0.0f, 15.0f, 0.0f}, true, false},
    };
    for (const auto& c : cases) {
        if (frustrumCulling != c.culling) {
            const std::string line = c.culling ? "frustrumCulling switched on\n" : "frustrumCulling switched Off\n";
            EXPECT_EQ(tap(GLFW_KEY_F8), line + "blending: on\nwireframe: off\n");
        }
        ASSERT_EQ(frustrumCulling, c.culling) << c.what;
        gamefix::placePlayer(c.player.x, c.player.y, c.player.z);
        const Picture picture = frame();
        const Picture& expected = c.drawn ? shown : gone;
        EXPECT_LT(shareChanged(picture, expected), 0.02) << c.what << (c.drawn ? ": drawn" : ": culled");
    }
}

// The particles are the draw that blends: with F9 on a puff lets what is
// behind it through (the player's puffs are 40 % opaque at most); with it
// off each quad covers its square in full.
TEST_F(EffectsTest, F9BlendsTheParticlesAndOnlyThem) {
    // Empty space, black behind the puffs.
    const glm::vec3 eye(-2000.0f, 0.0f, 200.0f);
    lookFrom(eye, eye + glm::vec3(0.0f, 0.0f, 1.0f));
    const Picture empty = frame();
    // A grid of still puffs 6 in front of the eye, sorted and uploaded by a
    // simulation step that moves nothing.
    int n = 0;
    for (gx::scene::Particle& particle : playerObject->particles) {
        particle.life = -1.0f;
        if (n >= 25) continue;
        particle.pos = eye + glm::vec3(static_cast<float>(n % 5 - 2), static_cast<float>(n / 5 - 2), 6.0f);
        particle.speed = glm::vec3(0.0f);
        particle.size = 0.8f;
        particle.life = 100.0f;
        particle.r = particle.g = particle.b = particle.a = 255;
        ++n;
    }
    auto puffs = [&] {
        playerObject->simulateParticles(0.0f, eye);
        return drawnAgain();
    };

    const struct {
        bool blending;
        const char* line;
    } cases[] = {{false, "Blending switched Off\nblending: off\nwireframe: off\n"},
                 {true, "Blending switched on\nblending: on\nwireframe: off\n"}};
    for (const auto& c : cases) {
        EXPECT_EQ(tap(GLFW_KEY_F9), c.line);
        ASSERT_EQ(blending, c.blending);
        const Picture picture = puffs();
        int covered = 0, opaque = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const int change = picture.brightness(x, y) - empty.brightness(x, y);
                covered += change > 30 ? 1 : 0;
                // A puff's grey is at least 0.7 * 0.8 of full on every channel.
                opaque += picture.at(x, y, 0) > 120 && picture.at(x, y, 1) > 120 && picture.at(x, y, 2) > 120 ? 1 : 0;
            }
        EXPECT_GT(covered, 200) << "the puffs are drawn, blending " << c.blending;
        if (c.blending) {
            EXPECT_EQ(opaque, 0) << "no puff covers the black behind it";
        } else {
            EXPECT_GT(opaque, 300) << "every quad covers its square";
        }
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "the opaque draws of the next frame do not blend";
    }
}

// The unlit program only spares work: the sky and the particles look as the
// full program draws them. A uniform it does not receive (VP after the
// switch, the material block's binding, the particles' tint) would move the
// sky, blacken it or leave the puffs untinted.
TEST_F(EffectsTest, UnlitProgramLeavesTheSkyAndTheParticlesAsTheyAre) {
    // The follow camera at the start, with the sky above the level and a
    // grid of still puffs in front of the eye.
    flyingView = false;
    frame();
    const glm::vec3 eye = cameraPosition;
    const glm::vec3 ahead = glm::normalize(cameraTarget - cameraPosition);
    int n = 0;
    for (gx::scene::Particle& particle : playerObject->particles) {
        particle.life = -1.0f;
        if (n >= 25) continue;
        particle.pos = eye + ahead * 6.0f + glm::vec3(static_cast<float>(n % 5 - 2), static_cast<float>(n / 5), 0.0f);
        particle.speed = glm::vec3(0.0f);
        particle.size = 0.8f;
        particle.life = 100.0f;
        particle.r = particle.g = particle.b = particle.a = 255;
        ++n;
    }
    playerObject->simulateParticles(0.0f, eye);
    const bool wasOn = unlitDraws;
    const Picture full = drawnWith(unlitDraws, false);
    const Picture unlit = drawnWith(unlitDraws, true);
    unlitDraws = wasOn;
    EXPECT_GT(distinctColours(full), 100u) << "the view shows the lit level and the sky";
    EXPECT_EQ(shareChanged(unlit, full, 1), 0.0);
    // Whatever draws after the frame finds the full program current.
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), mainShader->program);
}

// The depth pre-pass only spares work: lighting each pixel once, on the
// surface that the depth pass found, gives the picture that lighting every
// fragment in turn gives. A position that the depth-only and the lit builds
// rounded differently would leave holes of the clear colour or let the sky
// through; a draw missing from the pre-pass would be hidden behind nothing
// and show where it should not.
TEST_F(EffectsTest, DepthPrePassLeavesThePictureAsItIs) {
    // The follow camera at the start: the level's meshes, the player and the
    // loose bodies overlap each other there.
    flyingView = false;
    frame();
    const bool wasOn = depthPrePass;
    const Picture lit = drawnWith(depthPrePass, false);
    const Picture prePassed = drawnWith(depthPrePass, true);
    depthPrePass = wasOn;
    EXPECT_GT(distinctColours(lit), 100u) << "the view shows the lit level";
    EXPECT_EQ(shareChanged(prePassed, lit, 1), 0.0);
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    GLboolean writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    EXPECT_EQ(func, GL_LESS) << "the next frame's clear and draws find the usual depth test";
    EXPECT_EQ(writes, GL_TRUE);
}

// The point-light program only spares work: the draws that the blue spot
// does not reach look as the full program draws them. A value it does not
// receive, or receives only from the pass before (the eye, a light moved
// since), would shift their highlights and haze; sent the spot's draws, it
// would leave the spot's pool dark.
TEST_F(EffectsTest, PointLightProgramLeavesThePictureAsItIs) {
    const bool wasOn = pointLightDraws;
    // The start, where the spot lights some draws and not others, then a
    // view from further up with another eye and the player's lamp moved.
    const struct {
        glm::vec3 eye, target, player;
    } views[] = {
        {{0.0f, 22.0f, -12.0f}, {0.0f, 15.0f, 6.0f}, {0.0f, 15.0f, 0.0f}},
        {{6.0f, 30.0f, 20.0f}, {0.0f, 20.0f, 45.0f}, {0.0f, 22.0f, 30.0f}},
    };
    for (const auto& view : views) {
        lookFrom(view.eye, view.target);
        gamefix::placePlayer(view.player.x, view.player.y, view.player.z);
        frame();
        const Picture full = drawnWith(pointLightDraws, false);
        // A pass with it first, in case none has run yet: it is built at
        // the second.
        drawnWith(pointLightDraws, true);
        const Picture lean = drawnWith(pointLightDraws, true);
        EXPECT_NE(mainShader->pointLightProgram, 0u);
        EXPECT_GT(mainShader->pointLightProgramDraws(), 0) << "some draws need no more than the point lights";
        EXPECT_GT(distinctColours(full), 100u) << "the view shows the lit level";
        EXPECT_EQ(shareChanged(lean, full, 1), 0.0) << "eye " << view.eye.x << " " << view.eye.y << " " << view.eye.z;
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), mainShader->program) << "what draws after the frame";
    }
    pointLightDraws = wasOn;
}

// Below scale 1 the frame is drawn small and brought up to the window: the
// same view, filling the window, a little softer; the text drawn after it,
// by the loop's own pass, keeps every pixel it has at full scale (it is laid
// out for the window, not for the smaller frame); back at 1 the picture is
// exactly the one drawn straight to the window.
TEST_F(EffectsTest, AFrameDrawnBelowTheWindowsSizeFillsItAndLeavesTheTextSharp) {
    lookFrom({0.0f, 22.0f, -12.0f}, {0.0f, 15.0f, 6.0f});
    frame();
    // P through the keys: "paused" over a world that stands still.
    tap(GLFW_KEY_P);
    ASSERT_TRUE(comforts.paused);
    const auto withText = [&] {
        pass();
        return std::make_pair(lastFrame, lastShown);
    };
    const auto [full, fullText] = withText();
    renderScale = rules::QualityLadder::fixed(0.5f);
    const auto [half, halfText] = withText();
    EXPECT_EQ(scaledFrame->width(), Size / 2);
    EXPECT_TRUE(scaledFrame->offscreen());
    renderScale = rules::QualityLadder::fixed(1.0f);
    const Picture again = withText().first;
    EXPECT_FALSE(scaledFrame->offscreen());
    tap(GLFW_KEY_P);
    EXPECT_FALSE(comforts.paused);

    EXPECT_EQ(shareChanged(again, full, 0), 0.0) << "at scale 1 the frame is drawn as it always was";
    EXPECT_GT(distinctColours(half), 100u) << "the lit level, not a flat fill";
    EXPECT_GT(shareChanged(half, full, 0), 0.05) << "drawn at a quarter of the pixels";
    EXPECT_LT(shareChanged(half, full, 48), 0.15) << "the same view, to the window's edges";
    int textPixels = 0, keptPixels = 0;
    for (size_t i = 0; i < fullText.rgba.size(); i += 4) {
        const bool ink = fullText.rgba[i] == 255 && fullText.rgba[i + 1] == 255 && fullText.rgba[i + 2] == 255 &&
                         !(full.rgba[i] == 255 && full.rgba[i + 1] == 255 && full.rgba[i + 2] == 255);
        if (!ink) continue;
        ++textPixels;
        keptPixels += halfText.rgba[i] == 255 && halfText.rgba[i + 1] == 255 && halfText.rgba[i + 2] == 255 ? 1 : 0;
    }
    EXPECT_GT(textPixels, 40) << "the paused box's letters";
    EXPECT_EQ(keptPixels, textPixels) << "every letter pixel as sharp as at full scale";
}

// A target the driver cannot make (here: wider than any texture it takes)
// is drawn at the window's size after all, into the window cleared like
// any other: a depth left from before would hide the whole frame.
TEST_F(EffectsTest, AScaledTargetTheDriverCannotMakeFallsBackToTheWindowCleared) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(0.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);

    ScaledFrame frame;
    const int wide = 4 * largest;
    // The driver's refusal of the size is the point here, not a fault.
    glDisable(GL_DEBUG_OUTPUT);
    frame.begin(mainShader.get(), wide, Size, 0.5f);
    while (glGetError() != GL_NO_ERROR) {
    }
    glEnable(GL_DEBUG_OUTPUT);
    EXPECT_FALSE(frame.offscreen());
    EXPECT_EQ(frame.width(), wide);
    float depthAt = 0.0f;
    unsigned char colourAt[4] = {};
    glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depthAt);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, colourAt);
    EXPECT_EQ(depthAt, 1.0f) << "the window's depth cleared";
    EXPECT_EQ(colourAt[0], 0) << "and its colour";
    glViewport(0, 0, Size, Size);
}

}  // namespace
