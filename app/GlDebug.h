#pragma once
// GL debug output: a debug context and a message callback that says which
// call failed and in which pass, where the per-frame error flag only says
// that something in the frame did. Off in the game unless
// QUILLMERE_GL_DEBUG=1; the tests always run with it.
#include <string>

#include <GL/glew.h>

#include "core/PhaseHooks.h"

// Whether QUILLMERE_GL_DEBUG=1 is set in the environment.
bool glDebugRequested();

// Before the window is created: asks GLFW for a debug context or not.
void hintGlDebugContext(bool wanted);

// Receives each message worth reporting: `error` is true for a GL error and
// false for a high-severity performance warning; `line` is the whole text.
using GlDebugReport = void (*)(bool error, const std::string& line);

// With the context current (after glewInit): turns on synchronous debug
// output that hands every error and every high-severity performance warning
// to `report`. Without a report each distinct message is written once to
// standard error. Returns false, and reports nothing, when the driver offers
// no debug output.
bool enableGlDebugOutput(GlDebugReport report = nullptr);

// At start-up, when QUILLMERE_GL_DEBUG=1 asked for it (`requested`): turns
// the debug output on and says so on standard output ("GL debug output: on"),
// or says on standard error that the driver has none. Does nothing otherwise.
void startRequestedGlDebugOutput(bool requested);

// The part of the program that the given position stands in, for example
// "the shadow pass of light 0" or "start-up (shader build)".
const char* glPassName(const PhasePosition& at);

// The line for one message, naming the pass it happened in.
std::string formatGlDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, const char* message,
                                 const char* pass);

// Whether a message is one of those reported: any error, and performance
// warnings of high severity.
bool glDebugMessageReported(GLenum type, GLenum severity);
