// The GL debug output: which pass a message is said to come from, the text of
// a message, which messages are reported, and the callback on the test's own
// debug context (errors raised for real, reported in the failing call, the
// game's report printing each distinct one once).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GlContext.h"
#include "ScopedVariable.h"
#include "app/GlDebug.h"
#include "core/PhaseHooks.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Each row replays its frame phases and then its load parts through the real hooks, and reads the
// name back from the phasePosition they update. Loads come second in each row, so a row cannot
// express a frame phase that arrives while a part is still open.
TEST(GlPassName, FollowsTheFrameAndTheLoadParts) {
    struct Case {
        std::vector<FramePhase> frames;
        std::vector<std::pair<LoadPhase, bool>> loads;  // begin (true) or end
        const char* pass;
    };
    // The last frame phase alone picks the name, and a phase that ends one pass names the pass
    // after it: DrawBegin then Shadow0End gives light 1, and Shadow1End with nothing before it
    // gives light 2. A load part still open wins over the frame phase, as the last row shows.
    const Case cases[] = {
        {{}, {}, "start-up"},
        {{}, {{LoadPhase::ShaderBuild, true}}, "start-up (shader build)"},
        {{}, {{LoadPhase::ShaderBuild, true}, {LoadPhase::ShaderBuild, false}}, "start-up"},
        // An image read inside a model's textures, and back out of it.
        {{}, {{LoadPhase::Textures, true}, {LoadPhase::ImageLoad, true}}, "start-up (image load)"},
        {{},
         {{LoadPhase::Textures, true}, {LoadPhase::ImageLoad, true}, {LoadPhase::ImageLoad, false}},
         "start-up (textures)"},
        // A part closed with one still open inside it closes both.
        {{}, {{LoadPhase::Textures, true}, {LoadPhase::ImageLoad, true}, {LoadPhase::Textures, false}}, "start-up"},
        // An end without its begin changes nothing.
        {{}, {{LoadPhase::Meshes, true}, {LoadPhase::ShadowMaps, false}}, "start-up (meshes)"},
        {{FramePhase::PassBegun}, {}, "the keys and the scene update"},
        {{FramePhase::PassBegun, FramePhase::WorldStepBegin}, {}, "the world step"},
        {{FramePhase::DrawBegin}, {}, "the shadow pass of light 0"},
        {{FramePhase::DrawBegin, FramePhase::Shadow0End}, {}, "the shadow pass of light 1"},
        {{FramePhase::Shadow1End}, {}, "the cube shadow pass of light 2"},
        {{FramePhase::Shadow2End}, {}, "the main pass"},
        {{FramePhase::DrawEnd}, {}, "the text over the picture"},
        {{FramePhase::DrawEnd, FramePhase::OverlayEnd}, {}, "the present and the next frame's clear"},
        // A level part loaded between frames (a respawn) names the load.
        {{FramePhase::WorldStepBegin}, {{LoadPhase::ModelRead, true}}, "start-up (model read)"},
    };
    for (const Case& c : cases) {
        // Several rows leave a part open on purpose. Without a fresh position, the shader build
        // begun in the second row would still be open in the third.
        phasePosition = PhasePosition();
        for (FramePhase f : c.frames) framePhase(f);
        for (const auto& [phase, begin] : c.loads) loadPhase(phase, begin);
        EXPECT_STREQ(glPassName(phasePosition), c.pass) << c.pass;
    }
    // The position is shared by the whole test program, so the last row's open part must not reach
    // the next test.
    phasePosition = PhasePosition();
}

// Begins four more parts than MaxOpenLoads. The innermost one must still be named past that limit,
// and the single end of Textures closes the image load and one Textures level, which leaves the
// outer Textures parts to give the name.
TEST(GlPassName, DeepNestingKeepsTheInnermostPart) {
    phasePosition = PhasePosition();
    for (int i = 0; i < PhasePosition::MaxOpenLoads + 3; ++i) loadPhase(LoadPhase::Textures, true);
    loadPhase(LoadPhase::ImageLoad, true);
    EXPECT_STREQ(glPassName(phasePosition), "start-up (image load)");
    loadPhase(LoadPhase::Textures, false);
    EXPECT_STREQ(glPassName(phasePosition), "start-up (textures)");
    phasePosition = PhasePosition();
}

TEST(GlDebugRequested, OnlyForTheValueOne) {
    const struct {
        const char* value;  // null: not set
        bool requested;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"", false}, {"yes", false}, {"10", false}};
    for (const auto& c : cases) {
        // Lives for one row only. The rows change the variable within one process, so
        // glDebugRequested has to read it on each call: an answer kept from the first row would
        // fail the second. The row with 10 rules out a test of the first character alone.
        const testenv::ScopedVariable debug("QUILLMERE_GL_DEBUG", c.value);
        EXPECT_EQ(glDebugRequested(), c.requested) << (c.value ? c.value : "(not set)");
    }
}

TEST(GlDebugMessage, NamesPassSourceTypeIdAndText) {
    // The message's trailing newline is dropped, so that a report stays one line. An error's
    // severity is not named, while a performance message carries it in brackets.
    EXPECT_EQ(formatGlDebugMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1282, GL_DEBUG_SEVERITY_HIGH,
                                   "GL_INVALID_OPERATION in glDrawElements\n", "the main pass"),
              "GL debug: error in the main pass: source API, type error, id 1282: "
              "GL_INVALID_OPERATION in glDrawElements");
    EXPECT_EQ(formatGlDebugMessage(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PERFORMANCE, 7,
                                   GL_DEBUG_SEVERITY_HIGH, "recompiled", "the shadow pass of light 1"),
              "GL debug: performance (high) in the shadow pass of light 1: source shader compiler, "
              "type performance, id 7: recompiled");
    // A null text is accepted and leaves the line ending right after the id.
    EXPECT_EQ(formatGlDebugMessage(GL_DEBUG_SOURCE_WINDOW_SYSTEM, GL_DEBUG_TYPE_ERROR, 0, GL_DEBUG_SEVERITY_HIGH,
                                   nullptr, "start-up"),
              "GL debug: error in start-up: source window system, type error, id 0: ");
    // Not "GL: ", which is the per-frame error line's own start.
    EXPECT_THAT(formatGlDebugMessage(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1, GL_DEBUG_SEVERITY_HIGH, "x", "p"),
                Not(HasSubstr("GL: ")));
}

// An error counts at whatever severity it carries, a performance message only at high. High
// severity is not enough by itself: undefined behaviour at high is left out.
TEST(GlDebugMessage, ReportsErrorsAndHighSeverityPerformanceOnly) {
    const struct {
        GLenum type, severity;
        bool reported;
    } cases[] = {
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_HIGH, true},
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_LOW, true},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, true},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_MEDIUM, false},
        {GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR, GL_DEBUG_SEVERITY_HIGH, false},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, false},
    };
    for (const auto& c : cases) EXPECT_EQ(glDebugMessageReported(c.type, c.severity), c.reported) << c.type;
}

// Every message the callback hands on while a test swaps the report.
std::vector<std::pair<bool, std::string>> received;
// Stores its own copy of the line, so the tests can read it after the callback has returned. The
// flag is true for an error and false for a performance message.
void collect(bool error, const std::string& line) { received.emplace_back(error, line); }

// Each test that needs a report installs its own, and TearDown puts the shared one back. The base
// class is set up first and torn down last, so the GL calls here run between the two.
class GlDebugOutputTest : public testgl::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        received.clear();
        phasePosition = PhasePosition();
    }
    void TearDown() override {
        // With collect left in place, a GL error in a later test would only be added to the list
        // and fail nothing.
        enableGlDebugOutput(testgl::failOnGlError);
        phasePosition = PhasePosition();
        // The errors raised on purpose also set GL's error flags. One call returns and clears one
        // flag, and more than one may be set, so it is asked until none is left.
        while (glGetError() != GL_NO_ERROR) {
        }
        GlTest::TearDown();
    }
    // A bound name that was never generated is an error in a core profile.
    static void raiseInvalidOperation() { glBindBuffer(GL_ARRAY_BUFFER, 4242); }
};

TEST_F(GlDebugOutputTest, TheTestContextIsADebugContext) {
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
    // Synchronous output makes the callback run inside the call that failed. The tests below rely
    // on it when they look at the received lines straight after raising an error, with no wait.
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT_SYNCHRONOUS));
}

TEST_F(GlDebugOutputTest, AnErrorIsReportedInTheFailingCallWithItsPass) {
    ASSERT_TRUE(enableGlDebugOutput(collect));
    framePhase(FramePhase::DrawBegin);
    raiseInvalidOperation();
    // Reported before the next call returns: the pass named is the one that
    // was under way.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].first);
    // The id and the words after it are the driver's own, so the start is compared only as far as
    // "id ", and the text only for the name of the call.
    EXPECT_THAT(received[0].second,
                StartsWith("GL debug: error in the shadow pass of light 0: source API, type error, id "));
    EXPECT_THAT(received[0].second, HasSubstr("glBindBuffer"));
    // The error flag is set as before: the per-frame line still appears.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
}

TEST_F(GlDebugOutputTest, OnlyErrorsAndHighSeverityPerformanceReachTheReport) {
    ASSERT_TRUE(enableGlDebugOutput(collect));
    framePhase(FramePhase::Shadow2End);
    const struct {
        GLenum type, severity;
        const char* text;
    } inserted[] = {
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, "slow path"},
        {GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_LOW, "a little slow"},
        {GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, "buffer placed"},
        {GL_DEBUG_TYPE_ERROR, GL_DEBUG_SEVERITY_MEDIUM, "broken"},
    };
    // The length of -1 tells GL that the text ends at its null character. Messages arrive in the
    // order of insertion, so "slow path" is entry 0 and "broken" entry 1; the two between them are
    // filtered out.
    for (const auto& m : inserted)
        glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, m.type, 99, m.severity, -1, m.text);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_FALSE(received[0].first);
    EXPECT_EQ(received[0].second,
              "GL debug: performance (high) in the main pass: source application, type performance, id 99: slow path");
    EXPECT_TRUE(received[1].first);
    EXPECT_EQ(received[1].second, "GL debug: error in the main pass: source application, type error, id 99: broken");
}

TEST_F(GlDebugOutputTest, TheGamePrintsEachDistinctErrorOnceOnStandardError) {
    // Called without a report, this installs the game's own. It comes before the capture starts,
    // so anything printed while enabling is not counted.
    ASSERT_TRUE(enableGlDebugOutput());
    ::testing::internal::CaptureStderr();
    framePhase(FramePhase::DrawBegin);
    for (int frame = 0; frame < 3; ++frame) raiseInvalidOperation();
    framePhase(FramePhase::Shadow2End);
    // The same failing call again, but in another pass. The pass is part of the line, so it counts
    // as a new error: six errors raised, two lines printed.
    for (int frame = 0; frame < 3; ++frame) raiseInvalidOperation();
    const std::string err = ::testing::internal::GetCapturedStderr();

    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("GL debug: "), 2u) << err;
    EXPECT_EQ(count("GL debug: error in the shadow pass of light 0: source API, type error, id "), 1u) << err;
    EXPECT_EQ(count("GL debug: error in the main pass: source API, type error, id "), 1u) << err;
    // Two newlines against two "GL debug: " starts show that each report fits on one line and that
    // no other full line went to standard error.
    EXPECT_EQ(count("\n"), 2u) << "one line each:\n" << err;
}

}  // namespace
