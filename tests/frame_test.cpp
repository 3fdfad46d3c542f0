// One rendered frame of the real level: the settings lines, the follow
// camera's clamps shared by the culling frustum, the flying view, the
// framebuffer size, a minimised window, the clock and the frame time it
// gives, the win particles, the debug overlay's gate, and many frames
// without a GL error.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "app/Simulation.h"
#include "KeyScript.h"
#include "app/Frame.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "core/PhaseHooks.h"

#include "AllocationCounter.h"

namespace {

// The game's drawer, also remembering every line the frame hands it.
class RecordingDrawer : public DebugDrawer {
public:
    struct Line {
        glm::vec3 from, to;
        btVector3 colour;
    };
    void addLine(const glm::vec3& from, const glm::vec3& to, const btVector3& colour) override {
        lines.push_back({from, to, colour});
        DebugDrawer::addLine(from, to, colour);
    }
    using DebugDrawer::addLine;
    std::vector<Line> lines;
};

RecordingDrawer* recorder = nullptr;

class FrameTest : public testgl::GlTest {
protected:
    void SetUp() override {
        testgl::GlTest::SetUp();
        if (!recorder) recorder = new RecordingDrawer();
        ASSERT_NE(gamefix::buildGame(64, 64, recorder), nullptr);
        ASSERT_EQ(debugDrawer, recorder);
        resetPlayState();
        keyStateQuery = keyscript::heldKeyDown;
        keyscript::heldKeys().clear();
        gamefix::placePlayer(0.0f, 15.0f, 0.0f);
    }
    void TearDown() override {
        keyscript::heldKeys().clear();
        resetPlayState();
        recorder->lines.clear();
        testgl::GlTest::TearDown();
    }

    // The camera placed and the frame drawn, as a pass does.
    std::string frame() {
        testing::internal::CaptureStdout();
        placeCamera();
        drawScene();
        return testing::internal::GetCapturedStdout();
    }
};

// From the flags as the game starts them, whichever tests drew before.
TEST_F(FrameTest, SettingsLinesOnTheFirstFrameAndAfterEachToggleOnly) {
    resetPlayState();
    ASSERT_TRUE(settingsChanged);
    EXPECT_FALSE(wireFrame);
    EXPECT_TRUE(blending);
    EXPECT_EQ(frame(), "blending: on\nwireframe: off\n");
    EXPECT_FALSE(settingsChanged);
    // Blending is switched on for the particles only; the frame ends with
    // the opaque draws' state.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(frame(), "");
    EXPECT_EQ(frame(), "");

    wireFrame = true;
    blending = false;
    settingsChanged = true;
    EXPECT_EQ(frame(), "blending: off\nwireframe: on\n");
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_LINE);
    EXPECT_EQ(frame(), "");

    // Any setting change repeats both lines, also one they do not name.
    wireFrame = false;
    blending = true;
    frustrumCulling = true;
    settingsChanged = true;
    EXPECT_EQ(frame(), "blending: on\nwireframe: off\n");
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL);
}

// The camera planes of a frustum set up from this eye and target.
Frustum frustumFrom(const glm::vec3& eye, const glm::vec3& target) {
    Frustum f = viewFrustum;
    f.setCamera(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    return f;
}

void expectSameFrustum(const Frustum& a, const Frustum& b, const char* what) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(glm::distance(a.planes[i].normal, b.planes[i].normal), 0.0f, 1e-5f) << what << " plane " << i;
        EXPECT_NEAR(a.planes[i].d, b.planes[i].d, 1e-3f) << what << " plane " << i;
    }
}

TEST_F(FrameTest, FollowCameraIsClampedAndCullingUsesTheSameEye) {
    struct Case {
        glm::vec3 playerAt;  // the camera sits at +(0, 4, -10) from it
        glm::vec3 eye;
    };
    const Case cases[] = {
        {{1.0f, 46.0f, 100.0f}, {1.0f, 40.0f, 90.0f}},
        {{2.0f, -34.0f, 100.0f}, {2.0f, -20.0f, 90.0f}},
        {{3.0f, 10.0f, -30.0f}, {3.0f, 14.0f, -26.7f}},
        {{4.0f, 10.0f, 50.0f}, {4.0f, 14.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        playerObject->worldPosition = c.playerAt;
        frame();
        const glm::vec3 target = c.playerAt + glm::vec3(0.0f, 3.0f, 0.0f);
        EXPECT_NEAR(glm::distance(cameraPosition, c.eye), 0.0f, 1e-5f) << c.playerAt.y << " " << c.playerAt.z;
        EXPECT_EQ(cameraTarget, target);
        EXPECT_EQ(viewMatrix, glm::lookAt(cameraPosition, target, glm::vec3(0.0f, 1.0f, 0.0f)));
        expectSameFrustum(viewFrustum, frustumFrom(c.eye, target), "the eye the picture is taken from");
    }
}

TEST_F(FrameTest, FlyingViewMovesThePictureButNotTheCulling) {
    playerObject->worldPosition = glm::vec3(0.0f, 50.0f, 0.0f);
    flyingView = true;
    flyPosition = glm::vec3(-20.0f, 0.0f, -50.0f);
    flyFront = glm::vec3(0.0f, 0.0f, 1.0f);
    frame();
    EXPECT_EQ(cameraPosition, flyPosition);
    EXPECT_EQ(cameraTarget, flyPosition + flyFront);
    // The player's camera at (0, 54, -10), clamped to 40 as it would draw.
    expectSameFrustum(viewFrustum, frustumFrom(glm::vec3(0.0f, 40.0f, -10.0f), glm::vec3(0.0f, 53.0f, 0.0f)),
                      "player's camera");
}

TEST_F(FrameTest, ViewportLensAndCullingFollowTheFramebuffer) {
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1200, 500}, Case{32, 16}, Case{500, 1200}, Case{64, 64}}) {
        ASSERT_TRUE(followFramebufferSize(c.width, c.height));
        const float ratio = static_cast<float>(c.width) / static_cast<float>(c.height);
        EXPECT_EQ(windowWidth, c.width);
        EXPECT_EQ(windowHeight, c.height);
        const glm::mat4 lens = glm::perspective(glm::radians(60.0f), ratio, 0.1f, 1000.0f);
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_FLOAT_EQ(projectionMatrix[col][row], lens[col][row]) << ratio;
        EXPECT_FLOAT_EQ(viewFrustum.ratio, ratio);
        EXPECT_FLOAT_EQ(viewFrustum.farHalfWidth, viewFrustum.farHalfHeight * ratio);
        frame();
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
    }
    // A minimised window has no area: nothing to draw, nothing changes.
    const glm::mat4 before = projectionMatrix;
    EXPECT_FALSE(followFramebufferSize(0, 0));
    EXPECT_FALSE(followFramebufferSize(64, 0));
    EXPECT_EQ(windowWidth, 64);
    EXPECT_EQ(projectionMatrix, before);
}

// Nobody sees a minimised window: the world waits for the player as under
// a pause (nothing moves unseen, and the run's clock, which counts the
// world's steps, stands too), and nothing is drawn.
TEST_F(FrameTest, AMinimisedWindowHoldsTheWorldStillAndDrawsNothing) {
    static int draws = 0;
    draws = 0;
    framePhaseHook = [](FramePhase phase) { draws += phase == FramePhase::DrawBegin ? 1 : 0; };
    framebufferSizeQuery = [](GLFWwindow*, int* width, int* height) { *width = *height = 0; };
    keyscript::heldKeys() = {GLFW_KEY_UP};
    gamefix::placePlayer(0.0f, 40.0f, 0.0f);
    LoopState state;
    state.fixedFrameTime = 0.1f;
    GLFWwindow* window = gamefix::buildGame();
    const btVector3 at = gamefix::bodyOrigin(playerObject->getRigidBody());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(runFramePass(window, state));
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(gamefix::bodyOrigin(playerObject->getRigidBody()), at) << "the world waited";
    EXPECT_EQ(state.stepsThisPass, 0);

    framebufferSizeQuery = glfwGetFramebufferSize;
    runFramePass(window, state);
    EXPECT_EQ(draws, 1) << "drawn again once it has an area";
    EXPECT_GT(state.stepsThisPass, 0);
    EXPECT_LT(gamefix::bodyOrigin(playerObject->getRigidBody()).y(), 40.0f) << "the world goes on";
    framePhaseHook = nullptr;
}

TEST_F(FrameTest, FrameTimeKeepsItsMillisecondsAfterADayOfRunning) {
    GLFWwindow* window = gamefix::buildGame();
    LoopState state;
    // A float holds times near one day only in steps of 1/128 s.
    glfwSetTime(86400.0);
    state.lastTime = glfwGetTime() - 0.003;
    const double before = glfwGetTime();
    runFramePass(window, state);
    const double elapsed = glfwGetTime() - before;
    EXPECT_GE(state.frameTime, 0.003f - 1e-6f);
    EXPECT_LE(state.frameTime, 0.003 + elapsed + 1e-6);
    EXPECT_GT(state.lastTime, 86400.0);
}

// Real passes with known waits between them: each frame time is the time
// that passed since the pass before, at least the wait and at most the span
// of both passes, not a fixed step.
TEST_F(FrameTest, EachFrameTimeIsTheTimeThatPassedSinceThePassBefore) {
    using Clock = std::chrono::steady_clock;
    GLFWwindow* window = gamefix::buildGame();
    LoopState state;
    Clock::time_point lastStart = Clock::now();
    runFramePass(window, state);
    for (const int ms : {50, 20, 80, 50}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const Clock::time_point start = Clock::now();
        runFramePass(window, state);
        const double most = std::chrono::duration<double>(Clock::now() - lastStart).count();
        lastStart = start;
        EXPECT_GE(state.frameTime, ms / 1000.0f - 1e-4f) << "after a wait of " << ms << " ms";
        EXPECT_LE(state.frameTime, most + 1e-4) << "after a wait of " << ms << " ms";
    }
}

TEST_F(FrameTest, WinParticlesShowInTheMainPass) {
    // The free camera 60 units in front of the win text's letters.
    flyingView = true;
    flyPosition = glm::vec3(0.0f, 45.0f, 500.0f);
    flyFront = glm::vec3(0.0f, 0.0f, 1.0f);
    std::srand(5);
    for (gx::scene::Particle& particle : winTextObject->particles) particle.life = -1.0f;
    for (int i = 0; i < 10; ++i) winTextObject->emitParticles(0.064f);
    winTextObject->simulateParticles(0.3f, flyPosition);
    ASSERT_GT(winTextObject->particleCount, 100);

    auto picture = [&] {
        // As the loop pass does before it draws.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        frame();
        std::vector<unsigned char> pixels(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    simulation->setWon(false);
    const std::vector<unsigned char> without = picture();
    simulation->setWon(true);
    const std::vector<unsigned char> with = picture();
    simulation->setWon(false);
    int changed = 0;
    for (size_t p = 0; p < with.size(); p += 4)
        changed += std::abs(with[p] - without[p]) + std::abs(with[p + 1] - without[p + 1]) > 24 ? 1 : 0;
    EXPECT_GT(changed, 20) << "pixels the win particles cover";
    flyingView = false;
}

bool hasLine(const std::vector<RecordingDrawer::Line>& lines, glm::vec3 from, glm::vec3 to, btVector3 colour) {
    for (const RecordingDrawer::Line& l : lines)
        if (l.from == from && l.to == to && l.colour == colour) return true;
    return false;
}

TEST_F(FrameTest, DebugOverlayOnlyInPlainWireframeMode) {
    frame();
    EXPECT_TRUE(recorder->lines.empty()) << "mode 0";

    recorder->setDebugMode(3);  // wireframe plus AABBs: not the overlay's mode
    frame();
    EXPECT_TRUE(recorder->lines.empty()) << "mode 3";

    recorder->setDebugMode(1);
    frame();
    const auto& lines = recorder->lines;
    EXPECT_TRUE(hasLine(lines, {0, 0, -1}, {0, 0, 1}, {0.7f, 0.2f, 0.4f}));
    EXPECT_TRUE(hasLine(lines, {0, -1, 0}, {0, 1, 0}, {1.0f, 0.4f, 0.0f}));
    EXPECT_TRUE(hasLine(lines, {-1, 0, 0}, {1, 0, 0}, {0.24f, 0.26f, 0.74f}));
    EXPECT_TRUE(hasLine(lines, {0, 0, 0}, {0, 0, 304}, {0.24f, 0.26f, 0.74f}));
    // The world's own shapes come first, through the registered drawer.
    size_t reference = 0;
    while (reference < lines.size() && !(lines[reference].to == glm::vec3(0, 0, 1))) ++reference;
    EXPECT_GT(reference, 12u) << "physics shapes and frustum edges before the reference lines";
    // Flushed: nothing is left for the next frame.
    EXPECT_TRUE(recorder->head->points.empty());
}

TEST_F(FrameTest, PlayedLoopPassesLeaveNoGlError) {
    const int keys[] = {GLFW_KEY_UP, GLFW_KEY_F3, GLFW_KEY_F8, GLFW_KEY_F10, GLFW_KEY_K, GLFW_KEY_F9};
    LoopState state;
    state.fixedFrameTime = 1.0f / 60.0f;
    GLFWwindow* window = gamefix::buildGame();
    // A start that has settled: Up pushes from the first pass.
    simulation->placeSettled();
    playerObject->particleCount = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Frames are slow on a software renderer: a short game in which every
    // toggle and the overlay get their turn (the end-to-end test plays longer).
    for (int i = 0; i < 36; ++i) {
        keyscript::heldKeys() = {(i % 6) < 2 ? keys[(i / 6) % 6] : GLFW_KEY_UP};
        EXPECT_TRUE(runFramePass(window, state)) << "frame " << i;
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(errors, "") << "a GL error line";
    EXPECT_NE(out.find("debug on"), std::string::npos);
    EXPECT_NE(out.find("wireframe: on"), std::string::npos);
    EXPECT_GT(playerObject->particleCount, 0) << "the pass lets the pushed player emit";
    wireFrame = false;
    blending = true;
    settingsChanged = true;
    frame();
}

TEST_F(FrameTest, APlayedPassAllocatesNothing) {
#ifndef QUILLMERE_COUNT_ALLOCATIONS
    GTEST_SKIP() << "allocations are not counted in sanitizer builds";
#endif
    keyscript::heldKeys() = {GLFW_KEY_UP};
    LoopState state;
    state.controls.cooldown = 1.0f;
    state.frameTime = 1.0f / 60.0f;
    // The game's steps, without the buffer swap and the event poll, whose
    // allocations are the window system's.
    auto pass = [&] {
        controlStep(nullptr, state);
        worldStep(state);
        drawStep(state);
    };
    // The software renderer compiles its shader variants (and allocates)
    // during the first passes.
    for (int i = 0; i < 4; ++i) pass();
    allocations = 0;
    countAllocations = true;
    for (int i = 0; i < 3; ++i) pass();
    countAllocations = false;
    EXPECT_EQ(allocations.load(), 0);

    // F10's overlay too, once its first frames have made its batches and
    // grown its buffer.
    debugDrawer->setDebugMode(1);
    for (int i = 0; i < 3; ++i) pass();
    // The test's own record of the lines keeps its room too.
    recorder->lines.reserve(recorder->lines.size() * 2);
    recorder->lines.clear();
    allocations = 0;
    countAllocations = true;
    for (int i = 0; i < 3; ++i) pass();
    countAllocations = false;
    recorder->lines.clear();
    debugDrawer->setDebugMode(0);
    EXPECT_EQ(allocations.load(), 0) << "with the debug overlay";
}

}  // namespace
