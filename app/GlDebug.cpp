/*
 * Turns the GL driver's debug messages into single text lines that name the part of the program
 * under way, and passes them to one report function. enableGlDebugOutput registers onDebugMessage
 * with the driver; for each message that passes glDebugMessageReported, the callback builds a line
 * from glPassName and formatGlDebugMessage and gives it to activeReport. That pointer is the state
 * shared between set-up and callback, and it stands at printOnce unless a caller supplies its own
 * report. The entry points must be loaded and the context current before the output is enabled.
 */
#include "app/GlDebug.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include <GLFW/glfw3.h>

namespace {

const char* sourceName(GLenum source) {
    switch (source) {
        case GL_DEBUG_SOURCE_API: return "API";
        case GL_DEBUG_SOURCE_WINDOW_SYSTEM: return "window system";
        case GL_DEBUG_SOURCE_SHADER_COMPILER: return "shader compiler";
        case GL_DEBUG_SOURCE_THIRD_PARTY: return "third party";
        case GL_DEBUG_SOURCE_APPLICATION: return "application";
        default: return "other";
    }
}

const char* typeName(GLenum type) {
    switch (type) {
        case GL_DEBUG_TYPE_ERROR: return "error";
        case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
        case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
        case GL_DEBUG_TYPE_PORTABILITY: return "portability";
        case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
        case GL_DEBUG_TYPE_MARKER: return "marker";
        default: return "other";
    }
}

// GL_DEBUG_SEVERITY_NOTIFICATION has no case of its own: it takes the default, as would an unknown
// value.
const char* severityName(GLenum severity) {
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH: return "high";
        case GL_DEBUG_SEVERITY_MEDIUM: return "medium";
        case GL_DEBUG_SEVERITY_LOW: return "low";
        default: return "notification";
    }
}

const char* loadPhaseName(LoadPhase phase) {
    switch (phase) {
        case LoadPhase::ModelRead: return "start-up (model read)";
        case LoadPhase::Textures: return "start-up (textures)";
        case LoadPhase::ImageLoad: return "start-up (image load)";
        case LoadPhase::CollisionShapes: return "start-up (collision shapes)";
        case LoadPhase::Meshes: return "start-up (meshes)";
        case LoadPhase::ShaderBuild: return "start-up (shader build)";
        case LoadPhase::ShadowMaps: return "start-up (shadow maps)";
    }
    return "start-up";
}

// The game's report: every distinct message once, so a fault repeated in
// every frame stays one line. Only a fault allocates here.
void printOnce(bool, const std::string& line) {
    // The key is the finished line, pass included, so the same GL error in two passes takes two of
    // the 64 places.
    static std::vector<std::string> shown;
    constexpr size_t MaxShown = 64;
    for (const std::string& old : shown)
        if (old == line) return;
    // Once 64 lines are kept, a new one is dropped silently and the list stops growing; the
    // closing note was already written when the 64th was stored.
    if (shown.size() == MaxShown) return;
    shown.push_back(line);
    std::cerr << line << std::endl;
    if (shown.size() == MaxShown)
        std::cerr << "GL debug: too many different messages; no further ones are shown" << std::endl;
}

// Never null, since enableGlDebugOutput replaces a null report with printOnce; the callback
// therefore calls it unchecked.
GlDebugReport activeReport = printOnce;

void GLAPIENTRY onDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                               const void*) {
    // Tested before the line is built, so a message that is filtered out costs no string work.
    if (!glDebugMessageReported(type, severity)) return;
    activeReport(type == GL_DEBUG_TYPE_ERROR,
                 formatGlDebugMessage(source, type, id, severity, message, glPassName(phasePosition)));
}

}  // namespace

bool glDebugRequested() {
    // Only the exact text "1" counts: an unset variable, "true" or "01" all leave the debug output
    // off.
    const char* value = std::getenv("QUILLMERE_GL_DEBUG");
    return value && std::strcmp(value, "1") == 0;
}

void hintGlDebugContext(bool wanted) { glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, wanted ? GLFW_TRUE : GLFW_FALSE); }

bool enableGlDebugOutput(GlDebugReport report) {
    // GL 4.3 and KHR_debug share the entry points; a 3.3 driver may have
    // neither.
    if (!glDebugMessageCallback || !glDebugMessageControl) return false;
    // Set before the callback is registered, so that even the first message reaches the chosen
    // report.
    activeReport = report ? report : printOnce;
    glEnable(GL_DEBUG_OUTPUT);
    // In the failing call itself, so that the pass named is the one under way.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebugMessage, nullptr);
    // Only what is reported reaches the callback; the driver's notes on
    // shader compiles and buffer placement are not formatted at all.
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    // The two exceptions must come after the call that silences everything: a later setting
    // overrides an earlier one for the messages it matches.
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PERFORMANCE, GL_DEBUG_SEVERITY_HIGH, 0, nullptr, GL_TRUE);
    return true;
}

void startRequestedGlDebugOutput(bool requested) {
    if (!requested) return;
    if (enableGlDebugOutput())
        std::cout << "GL debug output: on" << std::endl;
    else
        std::cerr << "GL debug: the driver offers no debug output" << std::endl;
}

const char* glPassName(const PhasePosition& at) {
    // An open load wins over the frame's phase, and the innermost one is named: with two open,
    // openLoads[1] is used.
    if (at.openLoadCount > 0) return loadPhaseName(at.openLoads[at.openLoadCount - 1]);
    if (!at.framePassed) return "start-up";
    // A phase mark names the work that follows it, not the work it closes: after Shadow0End the
    // shadow pass of light 1 is under way. A mark added or moved between passes needs its text
    // here changed to match.
    switch (at.frame) {
        case FramePhase::PassBegun: return "the keys and the scene update";
        case FramePhase::WorldStepBegin: return "the world step";
        case FramePhase::WorldStepEnd: return "the scene update";
        case FramePhase::ParticlesBegin: return "the particle update";
        case FramePhase::ParticlesEnd: return "the scene update";
        case FramePhase::DrawBegin: return "the shadow pass of light 0";
        case FramePhase::Shadow0End: return "the shadow pass of light 1";
        case FramePhase::Shadow1End: return "the cube shadow pass of light 2";
        case FramePhase::Shadow2End: return "the main pass";
        case FramePhase::DrawEnd: return "the text over the picture";
        case FramePhase::OverlayEnd: return "the present and the next frame's clear";
        case FramePhase::SoundBegin: return "the sound";
        case FramePhase::SoundEnd: return "the present and the next frame's clear";
    }
    return "the frame";
}

std::string formatGlDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, const char* message,
                                 const char* pass) {
    // A std::string must not be built from a null pointer, so a null message becomes empty text.
    // Trailing line breaks are cut next, because the report ends the line itself.
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line = "GL debug: ";
    // Severity is given only for messages other than errors: an error starts "GL debug: error in
    // the main pass", a high performance warning "GL debug: performance (high) in the main pass".
    line += type == GL_DEBUG_TYPE_ERROR ? "error" : std::string(typeName(type)) + " (" + severityName(severity) + ")";
    line += " in ";
    line += pass;
    line += ": source ";
    line += sourceName(source);
    line += ", type ";
    line += typeName(type);
    line += ", id ";
    line += std::to_string(id);
    line += ": ";
    line += text;
    return line;
}

bool glDebugMessageReported(GLenum type, GLenum severity) {
    // Accepts the same messages as the two enabling glDebugMessageControl calls; a kind added in
    // only one of the two places is still not reported.
    return type == GL_DEBUG_TYPE_ERROR || (type == GL_DEBUG_TYPE_PERFORMANCE && severity == GL_DEBUG_SEVERITY_HIGH);
}
