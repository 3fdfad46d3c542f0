#pragma once
// Records the GL work of one real frame and replays it alone: the raster
// floor. While recording, the GL entry points the frame uses are routed
// through recording wrappers (the GLEW function pointers are swapped; the
// GL 1.1 functions are wrapped at link time with -Wl,--wrap). The recording
// keeps every clear, draw and buffer upload with the exact state each one
// sees, and drops whatever changes nothing: a state is emitted only when the
// replay's own state differs, right before the clear or draw that needs it.
// The replay then issues the same draws with the same programs, vertex
// arrays, index counts, framebuffers, viewports, textures and uniform values,
// and no look-ups, no queries and no game logic.
#include <cstddef>

namespace glrecord {

using GLuintLike = unsigned int;

void beginRecording();
// While recording: the main pass starts with the next command (the replays
// time it from there). Without a mark it starts at the last framebuffer
// bind, which below render scale 1 is the upscale to the window.
void markMainPass();
void endRecording();
void replay();

// The minimum-shading floor: the same recorded stream, but every draw of
// `from` is drawn with `to`, a program that draws the same geometry with the
// least fragment work. Uniforms reach `to` by name (locations of `from`
// without a counterpart are dropped) and blending stays off.
void substituteProgram(GLuintLike from, GLuintLike to);
void replayMinimal();

// The shading cost table: the same recorded frame replayed with one part of
// the main program's work taken away. A variant draws `program` with `with`
// instead (0: with itself; the uniforms reach `with` by name, every value
// `program` holds is copied over first) and may leave the value `leaveOut`
// out of an int list uniform of `program` (its entries at `listLocations`,
// its length at `countLocation`) and out of a single int uniform
// (`singleLocation`, set to -1 where it holds that value): a light left out
// of every draw's per-pixel lights. The program's own values are as
// recorded again after the replay.
struct Variant {
    GLuintLike program = 0;
    GLuintLike with = 0;
    const int* listLocations = nullptr;
    int listLength = 0;
    int countLocation = -1;
    int singleLocation = -1;
    int leaveOut = -1;
};
int prepareVariant(const Variant& variant);
// Replays the recording as it is (id -1) or as variant `id`, and returns the
// time of its main pass (from the last framebuffer bind to the end, both
// ends after glFinish) in milliseconds: on the wall clock and in CPU time of
// the whole process (the rasteriser's threads included), the steadier of the
// two when other jobs share the cores.
struct PassTime {
    double wallMs = 0;
    double cpuMs = 0;
};
PassTime replayTimed(int id);

struct Summary {
    std::size_t commands = 0;
    std::size_t draws = 0;
    std::size_t clears = 0;
    std::size_t uploads = 0;
    std::size_t stateCommands = 0;
    std::size_t droppedCalls = 0;    // calls that changed nothing
    std::size_t unhandledCalls = 0;  // GL calls the recorder cannot replay
};
Summary summary();

}  // namespace glrecord
