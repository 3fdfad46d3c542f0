// A short, deterministic run of the real game at 800 x 600 (fixed dt, a fixed
// key script through the key-state seam, the C library's default random
// sequence) whose last frame must match the stored reference picture. Work
// that only makes the frame cheaper must leave this picture alone.
//
// To accept a new picture on purpose (the scene or the shading changed), run
// this test with QUILLMERE_UPDATE_REFERENCE=1; it then rewrites the reference
// in the source tree.
#include <cstdlib>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "GlContext.h"
#include "Picture.h"
#include "core/DataPaths.h"
#include "app/Globals.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "core/PhaseHooks.h"
#include "app/Startup.h"

namespace {

constexpr int Width = 800;
constexpr int Height = 600;
// Three physics steps per pass, so a dozen passes move the player, the
// particles and the animation visibly.
constexpr float FrameTime = 0.05f;
constexpr int Passes = 12;

const std::string referencePath = std::string(QUILLMERE_SOURCE_DIR) + "/tests/reference/frame_800x600.png";
const std::string actualPath = std::string(QUILLMERE_BINARY_DIR) + "/reference_image_actual.png";

// Key script: Up from the first pass, Left joins halfway.
int pass = 0;
bool scriptedKeys(GLFWwindow*, int key) {
    if (key == GLFW_KEY_UP) return true;
    if (key == GLFW_KEY_LEFT) return pass >= Passes / 2;
    return false;
}

// The finished frame, read from the back buffer before it is presented.
std::vector<unsigned char> frame;
bool capture = false;
void readFrame(FramePhase phase) {
    if (phase != FramePhase::DrawEnd || !capture) return;
    frame.assign(static_cast<size_t>(Width) * Height * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
}

// Builds the game in an 800 x 600 window the way the entry point does, and
// runs the scripted passes through the real loop body.
void renderScriptedRun() {
    GLFWwindow* window = testgl::context();
    ASSERT_NE(window, nullptr);
    // The lens and the back buffer follow the window's size.
    ASSERT_TRUE(testgl::resizeWindow(window, Width, Height));

    windowWidth = Width;
    windowHeight = Height;
    keyStateQuery = scriptedKeys;
    std::srand(1);
    // The build's files as the built game finds them, wherever the build
    // folder lies.
    locateGameData(QUILLMERE_BINARY_DIR);
    buildGame(window);

    LoopState state;
    state.fixedFrameTime = FrameTime;
    framePhaseHook = readFrame;
    for (pass = 0; pass < Passes; ++pass) {
        capture = pass == Passes - 1;
        runFramePass(window, state);
    }
    framePhaseHook = nullptr;
    ASSERT_EQ(frame.size(), static_cast<size_t>(Width) * Height * 4);
}

TEST(ReferenceImage, ScriptedRunMatchesTheStoredFrame) {
    renderScriptedRun();
    if (HasFatalFailure()) return;

    // The run must show the scene, not an empty or cleared window.
    size_t distinctFromFirst = 0;
    for (size_t p = 0; p < frame.size(); p += 4)
        if (frame[p] != frame[0] || frame[p + 1] != frame[1] || frame[p + 2] != frame[2]) ++distinctFromFirst;
    ASSERT_GT(distinctFromFirst, frame.size() / 4 / 10) << "the frame is (nearly) one colour";

    if (const char* update = std::getenv("QUILLMERE_UPDATE_REFERENCE"); update && std::string(update) == "1") {
        ASSERT_TRUE(testpic::savePicture(referencePath, Width, Height, frame, testpic::Rows::FromBottom))
            << "cannot write " << referencePath;
        GTEST_SKIP() << "reference rewritten: " << referencePath;
    }

    // Both directions in glReadPixels' row order.
    const testpic::Picture loaded = testpic::loadPicture(referencePath, testpic::Rows::FromBottom, 4);
    ASSERT_FALSE(loaded.empty()) << "cannot read " << referencePath;
    ASSERT_EQ(loaded.width, Width);
    ASSERT_EQ(loaded.height, Height);
    const std::vector<unsigned char>& reference = loaded.pixels;

    // llvmpipe renders the same frame bit for bit on one machine type. A CPU
    // with other vector units can make LLVM round shadow-filter and texture
    // results a unit or two differently, which moves single edge pixels; a
    // real change of the picture (an object, a light, a shadow or the
    // particles drawn differently) moves far more than this.
    constexpr int ChannelTolerance = 3;
    constexpr size_t AllowedPixels = Width * Height / 2000;  // 0.05 %
    size_t differing = 0;
    int largest = 0;
    for (size_t p = 0; p < frame.size(); p += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(frame[p + c] - reference[p + c]));
        largest = std::max(largest, worst);
        if (worst > ChannelTolerance) ++differing;
    }
    if (differing > AllowedPixels) testpic::savePicture(actualPath, Width, Height, frame, testpic::Rows::FromBottom);
    EXPECT_LE(differing, AllowedPixels) << differing << " pixels differ by more than " << ChannelTolerance
                                        << " (largest difference " << largest << "); this run's frame is in "
                                        << actualPath
                                        << ". If the picture is meant to change (content, shading), rewrite the "
                                           "reference: QUILLMERE_UPDATE_REFERENCE=1 tests/reference_image_test";
}

}  // namespace
