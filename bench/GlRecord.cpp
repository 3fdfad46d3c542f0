/*
 * Records a stretch of GL calls as a reduced command list that can be played again without the
 * code that made them. While recording, the hooks note state changes in `wanted` and still pass
 * the calls to the driver; just before a clear, copy or draw the sync functions compare `wanted`
 * with `replayed` and emit commands for the differences. Upload bytes are copied into `pool`.
 * beginRecording and endRecording bracket the capture, and replay, replayMinimal and replayTimed
 * then walk the list. Commands hold GL object names, so the objects must still exist when they are
 * replayed.
 */
#include "GlRecord.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>

#include "render/UniformCopy.h"

// The wrapped GL 1.1 calls (see WrappedGl.inc): calls from the game's library
// land in the __wrap_ functions below, which reach the driver through
// __real_.
extern "C" {
// One list entry declares both names of a call, so a call added to the list also needs its __wrap_
// definition further down.
#define QM_WRAPPED_GL(ret, name, params, args) \
    ret __real_##name params;                  \
    ret __wrap_##name params;
#include "WrappedGl.inc"
#undef QM_WRAPPED_GL
}

namespace glrecord {
namespace {

// The calls a replay can issue. A new value needs a case in replayOne, and one that carries a
// program name or a uniform location also needs handling in replayMinimal and replayTimed, where
// programs are exchanged.
enum class Op {
    UseProgram,
    BindVertexArray,
    BindFramebuffer,
    FramebufferTexture2D,
    DrawBuffer,
    Viewport,
    Enable,
    Disable,
    CullFace,
    DepthFunc,
    DepthMask,
    ColorMask,
    PolygonOffset,
    PolygonMode,
    BlendFunc,
    ClearColor,
    LineWidth,
    ActiveTexture,
    BindTexture,
    BindBuffer,
    BindBufferRange,
    UniformBlockBinding,
    Uniform1i,
    Uniform1f,
    Uniform3fv,
    Uniform4fv,
    UniformMatrix4fv,
    EnableVertexAttribArray,
    DisableVertexAttribArray,
    VertexAttribPointer,
    VertexAttribDivisor,
    BufferData,
    BufferSubData,
    Clear,
    BlitFramebuffer,
    DrawElements,
    DrawArrays,
    DrawArraysInstanced,
};

// One flat record for all ops; what a slot means depends on `op`, so the place that emits a
// command and its case in replayOne must agree. For DrawElements, e0 is the mode, i0 the count, e1
// the index type and pointer the indices argument.
struct Cmd {
    Op op;
    GLenum e0 = 0, e1 = 0, e2 = 0;
    GLuint u0 = 0, u1 = 0;
    GLint i0 = 0, i1 = 0, i2 = 0, i3 = 0;
    GLintptr offset = 0;
    GLsizeiptr size = 0;
    // Kept as the caller passed it and never read through: with a buffer bound, GL takes it as an
    // offset into that buffer.
    const void* pointer = nullptr;
    std::size_t data = 0;  // offset into the byte pool (uploads)
    float f[16] = {};
};

// A value and whether it has been set at all. differs() decides if a command is needed: an unset
// wanted value asks for nothing, while a set one differs from an unset replayed one even when both
// hold 0, so a first bind of 0 is still emitted.
template <typename T>
struct Known {
    bool known = false;
    T value{};
    bool differs(const Known& other) const { return known && (!other.known || !(value == other.value)); }
};

// Compared as bytes because an integer uniform is kept as its bit pattern: the int -1 read as a
// float is a NaN, which would not equal itself. Slots past the uniform's own size stay zero, so
// comparing all 16 works for the smaller types.
struct Uniform {
    Op op = Op::Uniform1i;
    float values[16] = {};
    bool operator==(const Uniform& o) const { return op == o.op && std::memcmp(values, o.values, sizeof values) == 0; }
};

// The three parts are known separately since each has its own GL call, and a change to one should
// not send the others again.
struct Attrib {
    Known<bool> enabled;
    struct Pointer {
        GLuint buffer;
        GLint size;
        GLenum type;
        GLboolean normalized;
        GLsizei stride;
        const void* offset;
        bool operator==(const Pointer& o) const {
            return buffer == o.buffer && size == o.size && type == o.type && normalized == o.normalized &&
                   stride == o.stride && offset == o.offset;
        }
    };
    Known<Pointer> pointer;
    Known<GLuint> divisor;
};

struct Attachment {
    GLenum textarget;
    GLuint texture;
    GLint level;
    bool operator==(const Attachment& o) const {
        return textarget == o.textarget && texture == o.texture && level == o.level;
    }
};

struct Range {
    GLuint buffer;
    GLintptr offset;
    GLsizeiptr size;
    bool operator==(const Range& o) const { return buffer == o.buffer && offset == o.offset && size == o.size; }
};

using PairKey = std::pair<GLuint, GLuint>;

// Everything a clear or a draw of the frame depends on.
struct GlState {
    // activeUnit holds the plain unit number, not the GL_TEXTURE enum.
    Known<GLuint> program, vao, fbo, activeUnit;
    Known<std::array<GLint, 4>> viewport;
    // In the maps a missing key plays the part of Known's false: in `wanted` the frame has not
    // touched it, in `replayed` the stream has not set it.
    std::map<GLenum, bool> caps;
    Known<GLenum> cullFace, polygonMode, depthFunc;
    Known<GLboolean> depthMask;
    Known<std::array<GLboolean, 4>> colorMask;
    Known<std::pair<float, float>> polygonOffset;
    // Source and destination factors of the colour, then of the alpha.
    Known<std::array<GLenum, 4>> blend;
    Known<std::array<float, 4>> clearColour;
    Known<float> lineWidth;
    std::map<GLenum, GLuint> buffers;                      // target -> buffer
    std::map<GLuint, GLenum> drawBuffer;                   // fbo -> buffer
    std::map<PairKey, Attachment> attachments;             // (fbo, attachment point)
    std::map<PairKey, GLuint> textures;                    // (unit, target)
    std::map<GLuint, Range> uniformRanges;                 // binding point
    // Block bindings and uniforms are stored by GL in the program object and outlive a switch to
    // another program, hence the program in the key. Attributes are keyed by vertex array for the
    // same reason.
    std::map<PairKey, GLuint> blockBindings;               // (program, block)
    std::map<std::pair<GLuint, GLint>, Uniform> uniforms;  // (program, location)
    std::map<PairKey, Attrib> attribs;                     // (vao, index)
};

// The GL 1.1 wrappers are linked in for good and test this on each call. The GLEW hooks need no
// test, as they are installed only between beginRecording and endRecording.
bool recording = false;
// The index of the command that begins the main pass: the last framebuffer
// bind of the recording (the shadow passes come first).
std::size_t mainPassStart = 0;
// Where markMainPass was called, as an index into `commands`; it counts only while mainPassMarked
// is set, and endRecording clears that.
std::size_t mainPassMark = 0;
bool mainPassMarked = false;
GlState wanted;    // what the frame has asked for so far
GlState replayed;  // what the recorded stream has established
std::vector<Cmd> commands;
std::vector<unsigned char> pool;
Summary counts;

void emit(const Cmd& cmd) { commands.push_back(cmd); }

Cmd make(Op op) {
    Cmd c;
    c.op = op;
    return c;
}

// ---- syncing the replayed state to the wanted one, just before use ----

void bindBufferForReplay(GLenum target, GLuint buffer) {
    // The game's own buffer binds emit nothing. A bind enters the stream here, when an upload or
    // an attribute pointer needs it, so a bind that neither of them uses costs no command.
    auto rt = replayed.buffers.find(target);
    if (rt != replayed.buffers.end() && rt->second == buffer) return;
    Cmd c = make(Op::BindBuffer);
    c.e0 = target;
    c.u0 = buffer;
    emit(c);
    replayed.buffers[target] = buffer;
    ++counts.stateCommands;
}

// The bind goes first because the attachment and draw buffer commands after it act on the bound
// framebuffer. Entries of other framebuffers are passed over and stay pending in `wanted` until
// one of those is bound for a clear, copy or draw.
void syncFramebuffer() {
    if (wanted.fbo.differs(replayed.fbo)) {
        Cmd c = make(Op::BindFramebuffer);
        c.e0 = GL_FRAMEBUFFER;
        c.u0 = wanted.fbo.value;
        emit(c);
        replayed.fbo = wanted.fbo;
        ++counts.stateCommands;
    }
    if (!wanted.fbo.known) return;
    const GLuint fbo = wanted.fbo.value;
    for (const auto& [key, attachment] : wanted.attachments) {
        if (key.first != fbo) continue;
        auto rt = replayed.attachments.find(key);
        if (rt != replayed.attachments.end() && rt->second == attachment) continue;
        Cmd c = make(Op::FramebufferTexture2D);
        c.e0 = GL_FRAMEBUFFER;
        c.e1 = key.second;
        c.e2 = attachment.textarget;
        c.u0 = attachment.texture;
        c.i0 = attachment.level;
        emit(c);
        replayed.attachments[key] = attachment;
        ++counts.stateCommands;
    }
    // The draw buffer belongs to the framebuffer object, so it is looked up by name and sent once
    // for each framebuffer that changes it.
    auto db = wanted.drawBuffer.find(fbo);
    if (db != wanted.drawBuffer.end()) {
        auto rt = replayed.drawBuffer.find(fbo);
        if (rt == replayed.drawBuffer.end() || rt->second != db->second) {
            Cmd c = make(Op::DrawBuffer);
            c.e0 = db->second;
            emit(c);
            replayed.drawBuffer[fbo] = db->second;
            ++counts.stateCommands;
        }
    }
}

void syncProgram() {
    if (!wanted.program.differs(replayed.program)) return;
    Cmd c = make(Op::UseProgram);
    c.u0 = wanted.program.value;
    emit(c);
    replayed.program = wanted.program;
    ++counts.stateCommands;
}

void syncVertexArray() {
    if (!wanted.vao.differs(replayed.vao)) return;
    Cmd c = make(Op::BindVertexArray);
    c.u0 = wanted.vao.value;
    emit(c);
    replayed.vao = wanted.vao;
    ++counts.stateCommands;
}

// The commands emitted here change the bound vertex array, so syncVertexArray must have run
// before. Attributes of other arrays wait for a draw that uses them.
void syncAttribs() {
    if (!wanted.vao.known) return;
    const GLuint vao = wanted.vao.value;
    for (const auto& [key, attrib] : wanted.attribs) {
        if (key.first != vao) continue;
        // A key seen for the first time gets an empty entry, whose unknown parts differ from
        // whatever is known in `wanted`.
        Attrib& done = replayed.attribs[key];
        if (attrib.pointer.differs(done.pointer)) {
            // glVertexAttribPointer takes its buffer from the array-buffer binding at the moment
            // of the call, so the bind must precede it in the stream.
            bindBufferForReplay(GL_ARRAY_BUFFER, attrib.pointer.value.buffer);
            Cmd c = make(Op::VertexAttribPointer);
            c.u0 = key.second;
            c.i0 = attrib.pointer.value.size;
            c.e0 = attrib.pointer.value.type;
            c.i1 = attrib.pointer.value.normalized;
            c.i2 = attrib.pointer.value.stride;
            c.pointer = attrib.pointer.value.offset;
            emit(c);
            done.pointer = attrib.pointer;
            ++counts.stateCommands;
        }
        if (attrib.enabled.differs(done.enabled)) {
            Cmd c = make(attrib.enabled.value ? Op::EnableVertexAttribArray : Op::DisableVertexAttribArray);
            c.u0 = key.second;
            emit(c);
            done.enabled = attrib.enabled;
            ++counts.stateCommands;
        }
        if (attrib.divisor.differs(done.divisor)) {
            Cmd c = make(Op::VertexAttribDivisor);
            c.u0 = key.second;
            c.u1 = attrib.divisor.value;
            emit(c);
            done.divisor = attrib.divisor;
            ++counts.stateCommands;
        }
    }
}

// What a colour clear writes.
void syncClearColour() {
    if (!wanted.clearColour.differs(replayed.clearColour)) return;
    Cmd c = make(Op::ClearColor);
    for (std::size_t i = 0; i < 4; ++i) c.f[i] = wanted.clearColour.value[i];
    emit(c);
    replayed.clearColour = wanted.clearColour;
    ++counts.stateCommands;
}

// The write masks hold for clears as well as draws.
void syncMasks() {
    if (wanted.depthMask.differs(replayed.depthMask)) {
        Cmd c = make(Op::DepthMask);
        // The boolean travels in an enum slot; replayOne casts it back.
        c.e0 = wanted.depthMask.value;
        emit(c);
        replayed.depthMask = wanted.depthMask;
        ++counts.stateCommands;
    }
    if (wanted.colorMask.differs(replayed.colorMask)) {
        Cmd c = make(Op::ColorMask);
        // Packs the four flags into bits 0 to 3, red lowest: red and blue alone give 1 | 4 = 5,
        // and replayOne tests 1, 2, 4 and 8.
        for (int i = 0; i < 4; ++i) c.i0 |= wanted.colorMask.value[static_cast<std::size_t>(i)] ? 1 << i : 0;
        emit(c);
        replayed.colorMask = wanted.colorMask;
        ++counts.stateCommands;
    }
}

// State that draws need and clears do not, beyond the masks. Since it is compared only here, a
// change that is undone before the next draw leaves no command.
void syncFixedFunction() {
    syncMasks();
    if (wanted.depthFunc.differs(replayed.depthFunc)) {
        Cmd c = make(Op::DepthFunc);
        c.e0 = wanted.depthFunc.value;
        emit(c);
        replayed.depthFunc = wanted.depthFunc;
        ++counts.stateCommands;
    }
    if (wanted.viewport.differs(replayed.viewport)) {
        Cmd c = make(Op::Viewport);
        c.i0 = wanted.viewport.value[0];
        c.i1 = wanted.viewport.value[1];
        c.i2 = wanted.viewport.value[2];
        c.i3 = wanted.viewport.value[3];
        emit(c);
        replayed.viewport = wanted.viewport;
        ++counts.stateCommands;
    }
    // A capability that neither the start state nor the frame has named is absent from `wanted`
    // and is left alone.
    for (const auto& [cap, on] : wanted.caps) {
        auto rt = replayed.caps.find(cap);
        if (rt != replayed.caps.end() && rt->second == on) continue;
        Cmd c = make(on ? Op::Enable : Op::Disable);
        c.e0 = cap;
        emit(c);
        replayed.caps[cap] = on;
        ++counts.stateCommands;
    }
    if (wanted.cullFace.differs(replayed.cullFace)) {
        Cmd c = make(Op::CullFace);
        c.e0 = wanted.cullFace.value;
        emit(c);
        replayed.cullFace = wanted.cullFace;
        ++counts.stateCommands;
    }
    if (wanted.polygonOffset.differs(replayed.polygonOffset)) {
        Cmd c = make(Op::PolygonOffset);
        c.f[0] = wanted.polygonOffset.value.first;
        c.f[1] = wanted.polygonOffset.value.second;
        emit(c);
        replayed.polygonOffset = wanted.polygonOffset;
        ++counts.stateCommands;
    }
    if (wanted.polygonMode.differs(replayed.polygonMode)) {
        Cmd c = make(Op::PolygonMode);
        c.e0 = wanted.polygonMode.value;
        emit(c);
        replayed.polygonMode = wanted.polygonMode;
        ++counts.stateCommands;
    }
    if (wanted.blend.differs(replayed.blend)) {
        Cmd c = make(Op::BlendFunc);
        // Four factors but three enum slots, so the alpha destination goes into u0. replayOne
        // hands them to glBlendFuncSeparate in this order.
        c.e0 = wanted.blend.value[0];
        c.e1 = wanted.blend.value[1];
        c.e2 = wanted.blend.value[2];
        c.u0 = wanted.blend.value[3];
        emit(c);
        replayed.blend = wanted.blend;
        ++counts.stateCommands;
    }
    if (wanted.lineWidth.differs(replayed.lineWidth)) {
        Cmd c = make(Op::LineWidth);
        c.f[0] = wanted.lineWidth.value;
        emit(c);
        replayed.lineWidth = wanted.lineWidth;
        ++counts.stateCommands;
    }
}

// glUniform calls write to the current program, so syncProgram must have emitted its bind first.
// Values set on another program wait until that one draws.
void syncProgramState() {
    if (!wanted.program.known) return;
    const GLuint program = wanted.program.value;
    for (const auto& [key, value] : wanted.uniforms) {
        if (key.first != program) continue;
        auto rt = replayed.uniforms.find(key);
        if (rt != replayed.uniforms.end() && rt->second == value) continue;
        // The stored op is the kind of glUniform call that set the value, so the replay uses the
        // same one.
        Cmd c = make(value.op);
        c.i0 = key.second;
        std::memcpy(c.f, value.values, sizeof c.f);
        emit(c);
        replayed.uniforms[key] = value;
        ++counts.stateCommands;
    }
    for (const auto& [key, binding] : wanted.blockBindings) {
        if (key.first != program) continue;
        auto rt = replayed.blockBindings.find(key);
        if (rt != replayed.blockBindings.end() && rt->second == binding) continue;
        Cmd c = make(Op::UniformBlockBinding);
        // Unlike a uniform, a block binding names its program in the call, so the command carries
        // it.
        c.u0 = key.first;
        c.u1 = key.second;
        c.i0 = static_cast<GLint>(binding);
        emit(c);
        replayed.blockBindings[key] = binding;
        ++counts.stateCommands;
    }
}

void syncBindings() {
    for (const auto& [point, range] : wanted.uniformRanges) {
        auto rt = replayed.uniformRanges.find(point);
        if (rt != replayed.uniformRanges.end() && rt->second == range) continue;
        Cmd c = make(Op::BindBufferRange);
        c.e0 = GL_UNIFORM_BUFFER;
        c.u0 = point;
        c.u1 = range.buffer;
        c.offset = range.offset;
        c.size = range.size;
        emit(c);
        replayed.uniformRanges[point] = range;
        // Binding a range also binds the generic uniform-buffer target.
        replayed.buffers[GL_UNIFORM_BUFFER] = range.buffer;
        ++counts.stateCommands;
    }
    for (const auto& [key, texture] : wanted.textures) {
        auto rt = replayed.textures.find(key);
        if (rt != replayed.textures.end() && rt->second == texture) continue;
        // Moves the active unit just for a texture that really changes. The game's own
        // glActiveTexture calls are never emitted; they only tell which unit a bind belongs to.
        // With unit 0 active and new textures on units 0 and 2, one ActiveTexture is emitted, for
        // unit 2.
        if (!replayed.activeUnit.known || replayed.activeUnit.value != key.first) {
            Cmd c = make(Op::ActiveTexture);
            c.e0 = GL_TEXTURE0 + key.first;
            emit(c);
            replayed.activeUnit.known = true;
            replayed.activeUnit.value = key.first;
            ++counts.stateCommands;
        }
        Cmd c = make(Op::BindTexture);
        c.e0 = key.second;
        c.u0 = texture;
        emit(c);
        replayed.textures[key] = texture;
        ++counts.stateCommands;
    }
}

// Two orders matter here: the program comes before its uniforms, and the vertex array before its
// attributes. Draw hooks call this before they emit, so that the state commands stand ahead of the
// draw in the list.
void syncForDraw() {
    syncFramebuffer();
    syncFixedFunction();
    syncProgram();
    syncProgramState();
    syncBindings();
    syncVertexArray();
    syncAttribs();
}

// ---- recording wrappers ----

void recordUniform(Op op, GLint location, const float* values, int floats) {
    // GL ignores a uniform set at location -1, and without a known program there is no key to
    // store the value under.
    if (location < 0 || !wanted.program.known) {
        ++counts.droppedCalls;
        return;
    }
    Uniform u;
    u.op = op;
    std::memcpy(u.values, values, static_cast<std::size_t>(floats) * sizeof(float));
    // The entry's presence is what makes syncProgramState send the value, even one equal to the
    // zeros a new slot starts with.
    Uniform& slot = wanted.uniforms[{wanted.program.value, location}];
    if (slot == u) ++counts.droppedCalls;
    slot = u;
}

// Counts a call as dropped when it repeats the value already wanted. The count does not steer the
// stream: the sync functions decide what is emitted.
template <typename T>
void setKnown(Known<T>& k, const T& v) {
    if (k.known && k.value == v) ++counts.droppedCalls;
    k.known = true;
    k.value = v;
}

// Unit 0 is GL's initial active unit, used until one is known.
GLuint currentUnit() { return wanted.activeUnit.known ? wanted.activeUnit.value : 0; }

// The reference is into a map and creates the entry if needed; an unknown vertex array is filed
// under 0.
Attrib& currentAttrib(GLuint index) { return wanted.attribs[{wanted.vao.known ? wanted.vao.value : 0, index}]; }

GLuint boundBuffer(GLenum target) {
    auto it = wanted.buffers.find(target);
    return it == wanted.buffers.end() ? 0 : it->second;
}

void copyUpload(Op op, GLenum target, GLintptr offset, GLsizeiptr size, const void* data, GLenum usage) {
    // Uploads are emitted at once, not at the next draw: draws before this point must see the old
    // contents and draws after it the new. The target's wanted buffer is bound first, as the
    // game's own bind emitted nothing.
    bindBufferForReplay(target, boundBuffer(target));
    Cmd c = make(op);
    c.e0 = target;
    c.e1 = usage;
    c.offset = offset;
    c.size = size;
    // An offset, since the pool may move to new memory as it grows. The bytes are copied because
    // the caller may reuse its memory after the call.
    c.data = pool.size();
    const auto* bytes = static_cast<const unsigned char*>(data);
    pool.insert(pool.end(), bytes, bytes + size);
    emit(c);
    ++counts.uploads;
}

// The GLEW entry points exchanged while recording. The same list declares the saved pointers,
// installs the hooks and restores them; from UseProgram the macros form realUseProgram,
// __glewUseProgram and recUseProgram. A call added here therefore needs a rec function of that
// name.
#define QM_GLEW_HOOKS(X)                                           \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                             \
    X(BindVertexArray, PFNGLBINDVERTEXARRAYPROC)                   \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                   \
    X(BlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                   \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)         \
    X(FramebufferTexture, PFNGLFRAMEBUFFERTEXTUREPROC)             \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                       \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                             \
    X(BindBufferRange, PFNGLBINDBUFFERRANGEPROC)                   \
    X(UniformBlockBinding, PFNGLUNIFORMBLOCKBINDINGPROC)           \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                               \
    X(Uniform1f, PFNGLUNIFORM1FPROC)                               \
    X(Uniform3fv, PFNGLUNIFORM3FVPROC)                             \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC)                             \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                 \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)   \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)           \
    X(VertexAttribDivisor, PFNGLVERTEXATTRIBDIVISORPROC)           \
    X(BufferData, PFNGLBUFFERDATAPROC)                             \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                       \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)               \
    X(DrawArraysInstanced, PFNGLDRAWARRAYSINSTANCEDPROC)           \
    X(DrawElementsInstanced, PFNGLDRAWELEMENTSINSTANCEDPROC)       \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                             \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                       \
    X(Uniform2fv, PFNGLUNIFORM2FVPROC)                             \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC)                             \
    X(Uniform1iv, PFNGLUNIFORM1IVPROC)                             \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)

#define QM_DECLARE_SAVED(name, type) type real##name = nullptr;
// Null until beginRecording fills them, just before the hooks that call through them go in.
QM_GLEW_HOOKS(QM_DECLARE_SAVED)
#undef QM_DECLARE_SAVED

void GLAPIENTRY recUseProgram(GLuint program) {
    setKnown(wanted.program, program);
    realUseProgram(program);
}
void GLAPIENTRY recBindVertexArray(GLuint vao) {
    setKnown(wanted.vao, vao);
    realBindVertexArray(vao);
}
// The framebuffer a copy reads from. The frame binds one only around a
// copy and puts the drawn one back after it, so only the copy needs it.
GLuint readFbo = 0;

// A bind for reading alone emits nothing; the next copy carries readFbo in its own command. The
// other targets set the wanted framebuffer, which the stream binds as GL_FRAMEBUFFER.
void GLAPIENTRY recBindFramebuffer(GLenum target, GLuint fbo) {
    if (target == GL_READ_FRAMEBUFFER) {
        readFbo = fbo;
    } else {
        if (target != GL_FRAMEBUFFER && target != GL_DRAW_FRAMEBUFFER) ++counts.unhandledCalls;
        setKnown(wanted.fbo, fbo);
    }
    realBindFramebuffer(target, fbo);
}
void GLAPIENTRY recBlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1,
                                   GLint dy1, GLbitfield mask, GLenum filter) {
    // Only the shadow maps' copies of their still depths: same rectangle on
    // both sides.
    if (sx0 != dx0 || sy0 != dy0 || sx1 != dx1 || sy1 != dy1) ++counts.unhandledCalls;
    // The command names both framebuffers, but the attachments must be in place as well, and for
    // the drawn one this sees to that.
    syncFramebuffer();
    Cmd c = make(Op::BlitFramebuffer);
    c.u0 = readFbo;
    c.u1 = wanted.fbo.value;
    c.e0 = mask;
    c.e1 = filter;
    c.i0 = sx0;
    c.i1 = sy0;
    c.i2 = sx1;
    c.i3 = sy1;
    emit(c);
    realBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
}
void GLAPIENTRY recFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                        GLint level) {
    Attachment& slot = wanted.attachments[{wanted.fbo.known ? wanted.fbo.value : 0, attachment}];
    const Attachment value{textarget, texture, level};
    if (slot == value) ++counts.droppedCalls;
    slot = value;
    realFramebufferTexture2D(target, attachment, textarget, texture, level);
}
// Passed to the driver but not recorded. unhandledCalls tells the caller that the frame did
// something the stream does not reproduce; the other hooks that do nothing but count work the same
// way.
void GLAPIENTRY recFramebufferTexture(GLenum target, GLenum attachment, GLuint texture, GLint level) {
    ++counts.unhandledCalls;
    realFramebufferTexture(target, attachment, texture, level);
}
void GLAPIENTRY recActiveTexture(GLenum unit) {
    // GL_TEXTURE0 + 3 is stored as 3; syncBindings adds the base again.
    setKnown(wanted.activeUnit, static_cast<GLuint>(unit - GL_TEXTURE0));
    realActiveTexture(unit);
}
void GLAPIENTRY recBindBuffer(GLenum target, GLuint buffer) {
    GLuint& slot = wanted.buffers[target];
    if (slot == buffer) ++counts.droppedCalls;
    slot = buffer;
    realBindBuffer(target, buffer);
}
void GLAPIENTRY recBindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size) {
    if (target != GL_UNIFORM_BUFFER) ++counts.unhandledCalls;
    Range& slot = wanted.uniformRanges[index];
    const Range value{buffer, offset, size};
    if (slot == value) ++counts.droppedCalls;
    slot = value;
    // GL also binds the buffer to the generic target, so an upload to GL_UNIFORM_BUFFER after this
    // call goes to this buffer.
    wanted.buffers[GL_UNIFORM_BUFFER] = buffer;
    realBindBufferRange(target, index, buffer, offset, size);
}
void GLAPIENTRY recUniformBlockBinding(GLuint program, GLuint block, GLuint binding) {
    GLuint& slot = wanted.blockBindings[{program, block}];
    if (slot == binding) ++counts.droppedCalls;
    slot = binding;
    realUniformBlockBinding(program, block, binding);
}
void GLAPIENTRY recUniform1i(GLint location, GLint value) {
    float f;
    // Copies the bits and does not convert: 16777217 would be rounded as a float, and a sampler's
    // 1 would become the pattern of 1.0. The replays copy them back.
    std::memcpy(&f, &value, sizeof f);
    recordUniform(Op::Uniform1i, location, &f, 1);
    realUniform1i(location, value);
}
void GLAPIENTRY recUniform1f(GLint location, GLfloat value) {
    recordUniform(Op::Uniform1f, location, &value, 1);
    realUniform1f(location, value);
}
void GLAPIENTRY recUniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    // A record has room for one element, so larger arrays are flagged as unhandled; the driver
    // still receives all of it.
    if (count != 1) ++counts.unhandledCalls;
    recordUniform(Op::Uniform3fv, location, value, 3);
    realUniform3fv(location, count, value);
}
void GLAPIENTRY recUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    if (count != 1) ++counts.unhandledCalls;
    recordUniform(Op::Uniform4fv, location, value, 4);
    realUniform4fv(location, count, value);
}
void GLAPIENTRY recUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    if (count != 1 || transpose) ++counts.unhandledCalls;
    recordUniform(Op::UniformMatrix4fv, location, value, 16);
    realUniformMatrix4fv(location, count, transpose, value);
}
void GLAPIENTRY recEnableVertexAttribArray(GLuint index) {
    setKnown(currentAttrib(index).enabled, true);
    realEnableVertexAttribArray(index);
}
void GLAPIENTRY recDisableVertexAttribArray(GLuint index) {
    setKnown(currentAttrib(index).enabled, false);
    realDisableVertexAttribArray(index);
}
void GLAPIENTRY recVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                       const void* pointer) {
    // The buffer bound now becomes part of the attribute, as in GL: a later bind of another array
    // buffer does not change where this attribute reads.
    setKnown(currentAttrib(index).pointer,
             Attrib::Pointer{boundBuffer(GL_ARRAY_BUFFER), size, type, normalized, stride, pointer});
    realVertexAttribPointer(index, size, type, normalized, stride, pointer);
}
void GLAPIENTRY recVertexAttribDivisor(GLuint index, GLuint divisor) {
    setKnown(currentAttrib(index).divisor, divisor);
    realVertexAttribDivisor(index, divisor);
}
void GLAPIENTRY recBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    // Orphaning (no data) only hands the buffer fresh storage; the contents
    // come with the sub-data upload that follows.
    if (data == nullptr)
        ++counts.droppedCalls;
    else
        copyUpload(Op::BufferData, target, 0, size, data, usage);
    realBufferData(target, size, data, usage);
}
void GLAPIENTRY recBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    // An empty upload changes no bytes, so it is left out of the stream.
    if (size > 0)
        copyUpload(Op::BufferSubData, target, offset, size, data, 0);
    else
        ++counts.droppedCalls;
    realBufferSubData(target, offset, size, data);
}
void GLAPIENTRY recBlendFuncSeparate(GLenum sourceColour, GLenum destinationColour, GLenum sourceAlpha,
                                     GLenum destinationAlpha) {
    setKnown(wanted.blend, std::array<GLenum, 4>{sourceColour, destinationColour, sourceAlpha, destinationAlpha});
    realBlendFuncSeparate(sourceColour, destinationColour, sourceAlpha, destinationAlpha);
}
void GLAPIENTRY recDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    // Brings the stream up to the state this draw sees. What the frame sets after its last clear,
    // copy or draw therefore leaves no state command.
    syncForDraw();
    Cmd c = make(Op::DrawArraysInstanced);
    c.e0 = mode;
    c.i0 = first;
    c.i1 = count;
    c.i2 = instances;
    emit(c);
    ++counts.draws;
    realDrawArraysInstanced(mode, first, count, instances);
}
void GLAPIENTRY recDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                         GLsizei instances) {
    ++counts.unhandledCalls;
    realDrawElementsInstanced(mode, count, type, indices, instances);
}
void GLAPIENTRY recGenBuffers(GLsizei n, GLuint* buffers) {
    ++counts.unhandledCalls;
    realGenBuffers(n, buffers);
}
void GLAPIENTRY recDeleteBuffers(GLsizei n, const GLuint* buffers) {
    ++counts.unhandledCalls;
    realDeleteBuffers(n, buffers);
}
void GLAPIENTRY recUniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    ++counts.unhandledCalls;
    realUniform2fv(location, count, value);
}
void GLAPIENTRY recUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    ++counts.unhandledCalls;
    realUniform1fv(location, count, value);
}
void GLAPIENTRY recUniform1iv(GLint location, GLsizei count, const GLint* value) {
    ++counts.unhandledCalls;
    realUniform1iv(location, count, value);
}
void GLAPIENTRY recUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    ++counts.unhandledCalls;
    realUniformMatrix3fv(location, count, transpose, value);
}

}  // namespace

// ---- GL 1.1 wrappers (linked in with --wrap) ----

}  // namespace glrecord

extern "C" {

// A clear depends on less than a draw does, so just the framebuffer, the write masks and, for
// colour, the clear colour are synced; other pending state waits for a draw.
void __wrap_glClear(GLbitfield mask) {
    using namespace glrecord;
    if (recording) {
        syncFramebuffer();
        syncMasks();
        if (mask & GL_COLOR_BUFFER_BIT) syncClearColour();
        Cmd c = make(Op::Clear);
        c.u0 = mask;
        emit(c);
        ++counts.clears;
    }
    __real_glClear(mask);
}
void __wrap_glViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
    using namespace glrecord;
    if (recording) setKnown(wanted.viewport, std::array<GLint, 4>{x, y, w, h});
    __real_glViewport(x, y, w, h);
}
void __wrap_glEnable(GLenum cap) {
    using namespace glrecord;
    if (recording) wanted.caps[cap] = true;
    __real_glEnable(cap);
}
void __wrap_glDisable(GLenum cap) {
    using namespace glrecord;
    if (recording) wanted.caps[cap] = false;
    __real_glDisable(cap);
}
void __wrap_glCullFace(GLenum mode) {
    using namespace glrecord;
    if (recording) setKnown(wanted.cullFace, mode);
    __real_glCullFace(mode);
}
void __wrap_glDepthFunc(GLenum func) {
    using namespace glrecord;
    if (recording) setKnown(wanted.depthFunc, func);
    __real_glDepthFunc(func);
}
void __wrap_glDepthMask(GLboolean flag) {
    using namespace glrecord;
    if (recording) setKnown(wanted.depthMask, flag);
    __real_glDepthMask(flag);
}
void __wrap_glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
    using namespace glrecord;
    if (recording) setKnown(wanted.colorMask, std::array<GLboolean, 4>{r, g, b, a});
    __real_glColorMask(r, g, b, a);
}
void __wrap_glPolygonOffset(GLfloat factor, GLfloat units) {
    using namespace glrecord;
    if (recording) setKnown(wanted.polygonOffset, std::make_pair(factor, units));
    __real_glPolygonOffset(factor, units);
}
void __wrap_glPolygonMode(GLenum face, GLenum mode) {
    using namespace glrecord;
    if (recording) {
        if (face != GL_FRONT_AND_BACK) ++counts.unhandledCalls;
        setKnown(wanted.polygonMode, mode);
    }
    __real_glPolygonMode(face, mode);
}
void __wrap_glBlendFunc(GLenum s, GLenum d) {
    using namespace glrecord;
    // glBlendFunc uses one pair for colour and alpha, so (GL_ONE, GL_ZERO) is stored as GL_ONE,
    // GL_ZERO, GL_ONE, GL_ZERO. It then compares equal to a glBlendFuncSeparate call of the same
    // effect.
    if (recording) setKnown(wanted.blend, std::array<GLenum, 4>{s, d, s, d});
    __real_glBlendFunc(s, d);
}
// The key help's panel is cleared to nothing when it is drawn again.
void __wrap_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    using namespace glrecord;
    if (recording) setKnown(wanted.clearColour, std::array<float, 4>{r, g, b, a});
    __real_glClearColor(r, g, b, a);
}
void __wrap_glLineWidth(GLfloat width) {
    using namespace glrecord;
    if (recording) setKnown(wanted.lineWidth, width);
    __real_glLineWidth(width);
}
void __wrap_glDrawBuffer(GLenum buf) {
    using namespace glrecord;
    if (recording) {
        // Filed under the framebuffer bound now, because GL keeps the setting there.
        GLenum& slot = wanted.drawBuffer[wanted.fbo.known ? wanted.fbo.value : 0];
        if (slot == buf) ++counts.droppedCalls;
        slot = buf;
    }
    __real_glDrawBuffer(buf);
}
void __wrap_glReadBuffer(GLenum buf) {
    using namespace glrecord;
    if (recording) ++counts.unhandledCalls;
    __real_glReadBuffer(buf);
}
void __wrap_glBindTexture(GLenum target, GLuint texture) {
    using namespace glrecord;
    if (recording) {
        // The key has unit and target, since one unit can hold a 2D texture and a cube map at the
        // same time.
        GLuint& slot = wanted.textures[{currentUnit(), target}];
        if (slot == texture) ++counts.droppedCalls;
        slot = texture;
    }
    __real_glBindTexture(target, texture);
}
void __wrap_glTexParameteri(GLenum target, GLenum name, GLint value) {
    using namespace glrecord;
    if (recording) ++counts.unhandledCalls;
    __real_glTexParameteri(target, name, value);
}
// The text over the picture (a run's time is on screen through most of a
// game) draws its quads this way.
void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    using namespace glrecord;
    if (recording) {
        syncForDraw();
        Cmd c = make(Op::DrawArrays);
        c.e0 = mode;
        c.i0 = first;
        c.i1 = count;
        emit(c);
        ++counts.draws;
    }
    __real_glDrawArrays(mode, first, count);
}
void __wrap_glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    using namespace glrecord;
    if (recording) {
        syncForDraw();
        Cmd c = make(Op::DrawElements);
        c.e0 = mode;
        c.i0 = count;
        c.e1 = type;
        c.pointer = indices;
        emit(c);
        ++counts.draws;
    }
    __real_glDrawElements(mode, count, type, indices);
}

}  // extern "C"

namespace glrecord {

namespace {

// The frame also draws with state it inherits from the previous one (a mesh
// without a texture keeps the unit-0 binding, for instance); taking the
// starting state into `wanted` makes the replay set it up as well.
void captureStartState() {
    GLint value = 0;
    // Runs before the hooks are installed and `recording` is set, so the calls made here do not
    // enter the stream.
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    setKnown(wanted.program, static_cast<GLuint>(value));
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    setKnown(wanted.vao, static_cast<GLuint>(value));
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    setKnown(wanted.fbo, static_cast<GLuint>(value));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &value);
    wanted.buffers[GL_ARRAY_BUFFER] = static_cast<GLuint>(value);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    const GLint activeUnit = value;
    // Asking for a unit's texture needs that unit active, so the loop changes the context; the
    // saved unit is put back after it. Bindings on units from 8 up enter the stream only if the
    // frame makes them.
    for (GLuint unit = 0; unit < 8; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        wanted.textures[{unit, GL_TEXTURE_2D}] = static_cast<GLuint>(value);
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &value);
        wanted.textures[{unit, GL_TEXTURE_CUBE_MAP}] = static_cast<GLuint>(value);
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    setKnown(wanted.activeUnit, static_cast<GLuint>(activeUnit - GL_TEXTURE0));
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    setKnown(wanted.viewport, viewport);
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL})
        wanted.caps[cap] = glIsEnabled(cap) == GL_TRUE;
    glGetIntegerv(GL_CULL_FACE_MODE, &value);
    setKnown(wanted.cullFace, static_cast<GLenum>(value));
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    setKnown(wanted.depthFunc, static_cast<GLenum>(value));
    GLboolean flag = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &flag);
    setKnown(wanted.depthMask, flag);
    std::array<GLboolean, 4> colour{};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour.data());
    setKnown(wanted.colorMask, colour);
    // The query can return a front and a back mode, so there is room for two; the first one is
    // used.
    GLint mode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, mode);
    setKnown(wanted.polygonMode, static_cast<GLenum>(mode[0]));
    float factor = 0.0f;
    float units = 0.0f;
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    setKnown(wanted.polygonOffset, std::make_pair(factor, units));
    GLint factors[4] = {};
    glGetIntegerv(GL_BLEND_SRC_RGB, &factors[0]);
    glGetIntegerv(GL_BLEND_DST_RGB, &factors[1]);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &factors[2]);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &factors[3]);
    setKnown(wanted.blend, std::array<GLenum, 4>{static_cast<GLenum>(factors[0]), static_cast<GLenum>(factors[1]),
                                                 static_cast<GLenum>(factors[2]), static_cast<GLenum>(factors[3])});
    std::array<float, 4> clearColour{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour.data());
    setKnown(wanted.clearColour, clearColour);
}

}  // namespace

// `replayed` starts empty while `wanted` starts from the live context, so the first draw emits the
// start state it uses, and a replay does not rely on what the context holds at that time.
void beginRecording() {
    wanted = GlState();
    replayed = GlState();
    commands.clear();
    pool.clear();
    captureStartState();
    counts = Summary();
// Saves each pointer, then puts the hook in its place. endRecording must run before the next
// beginRecording: a second install would save a hook as the real function, and the hook would then
// call itself.
#define QM_INSTALL(name, type) \
    real##name = __glew##name; \
    __glew##name = rec##name;
    QM_GLEW_HOOKS(QM_INSTALL)
#undef QM_INSTALL
    recording = true;
}

void endRecording() {
    recording = false;
// The replays call through these same pointers, so they need the driver's functions back first.
#define QM_RESTORE(name, type) __glew##name = real##name;
    QM_GLEW_HOOKS(QM_RESTORE)
#undef QM_RESTORE
    counts.commands = commands.size();
    // One past the end matches no command; with no mark and no framebuffer bind, replayTimed
    // therefore times the whole stream.
    mainPassStart = commands.size();
    if (mainPassMarked) {
        mainPassStart = mainPassMark;
    } else {
        // The last match wins: binds at 0, 40 and 95 give 95.
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i].op == Op::BindFramebuffer) mainPassStart = i;
    }
    mainPassMarked = false;
}

// The next command emitted will begin the main pass. As state is emitted late, the commands that
// set up its first draw fall after the mark. A second call moves the mark, and outside a recording
// nothing happens.
void markMainPass() {
    if (!recording) return;
    mainPassMark = commands.size();
    mainPassMarked = true;
}

Summary summary() { return counts; }

namespace {

void replayOne(const Cmd& c);

// Says how to run commands recorded for one program on another whose uniform locations differ.
struct Substitute {
    GLuint from = 0;
    GLuint to = 0;
    std::vector<GLint> location;  // location in `from` -> location in `to` (-1: none)
};
std::vector<Substitute> substitutes;

const Substitute* substituteOf(GLuint program) {
    for (const Substitute& s : substitutes)
        if (s.from == program) return &s;
    return nullptr;
}

// `from`'s uniforms by location, each to the location of the same name in
// `to`.
Substitute substituteFor(GLuint from, GLuint to) {
    Substitute s;
    s.from = from;
    s.to = to;
    for (const UniformCopy& pair : matchUniforms(from, to, true)) {
        // Gaps are filled with -1: the pairs 0 to 4 and 3 to 1 give {4, -1, -1, 1}. GL ignores a
        // uniform set at -1, so a value without a counterpart simply goes nowhere.
        if (static_cast<std::size_t>(pair.from) >= s.location.size())
            s.location.resize(static_cast<std::size_t>(pair.from) + 1, -1);
        s.location[static_cast<std::size_t>(pair.from)] = pair.to;
    }
    return s;
}

}  // namespace

// The locations are matched now, so both programs must already be linked, and linking either again
// would make the table stale.
void substituteProgram(GLuint from, GLuint to) { substitutes.push_back(substituteFor(from, to)); }

// Plays the stream with blending off and with the programs from substituteProgram in place of the
// recorded ones. Only commands that touch those two things are handled here; the rest go to
// replayOne.
void replayMinimal() {
    const Substitute* current = nullptr;
    auto translate = [&](GLint location) -> GLint {
        if (!current) return location;
        // A location past the table's end had no match either.
        if (location < 0 || static_cast<std::size_t>(location) >= current->location.size()) return -1;
        return current->location[static_cast<std::size_t>(location)];
    };
    // Together with the skipped Enable below, this keeps blending off for the whole replay, and it
    // is still off on return.
    __real_glDisable(GL_BLEND);
    for (const Cmd& c : commands) {
        switch (c.op) {
            case Op::UseProgram:
                current = substituteOf(c.u0);
                glUseProgram(current ? current->to : c.u0);
                break;
            case Op::Enable:
                if (c.e0 != GL_BLEND) __real_glEnable(c.e0);
                break;
            case Op::UniformBlockBinding:
                if (!substituteOf(c.u0)) glUniformBlockBinding(c.u0, c.u1, static_cast<GLuint>(c.i0));
                break;
            case Op::Uniform1i: {
                GLint v;
                std::memcpy(&v, c.f, sizeof v);
                glUniform1i(translate(c.i0), v);
                break;
            }
            case Op::Uniform1f: glUniform1f(translate(c.i0), c.f[0]); break;
            case Op::Uniform3fv: glUniform3fv(translate(c.i0), 1, c.f); break;
            case Op::Uniform4fv: glUniform4fv(translate(c.i0), 1, c.f); break;
            case Op::UniformMatrix4fv: glUniformMatrix4fv(translate(c.i0), 1, GL_FALSE, c.f); break;
            default: replayOne(c); break;
        }
    }
}

// The context keeps the state that the stream ends with; nothing is put back.
void replay() {
    for (const Cmd& c : commands) replayOne(c);
}

namespace {

struct PreparedVariant {
    Variant variant;
    // Left empty when the variant keeps its own program.
    Substitute substitute;  // from the variant's program to its stand-in
};
// The ids given out by prepareVariant are indices into this, and nothing is removed, so an id
// stays valid.
std::vector<PreparedVariant> variants;

// Every value of the default block of `from` into the same names of `to`:
// the recording sets only what changed since the frame before, and the
// stand-in must start from what `from` holds.
void copyUniforms(GLuint from, GLuint to) {
    // Setting uniforms needs `to` current, so the caller's program is remembered and put back at
    // the end.
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(to);
    ::copyUniforms(from, matchUniforms(from, to, true));
    // The blocks keep their binding points.
    GLint blocks = 0;
    glGetProgramiv(from, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint b = 0; b < blocks; ++b) {
        char name[256];
        glGetActiveUniformBlockName(from, static_cast<GLuint>(b), sizeof name, nullptr, name);
        // Found by name, because the same block can have another index in the other program.
        const GLuint target = glGetUniformBlockIndex(to, name);
        if (target == GL_INVALID_INDEX) continue;
        GLint binding = 0;
        glGetActiveUniformBlockiv(from, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_BINDING, &binding);
        glUniformBlockBinding(to, target, static_cast<GLuint>(binding));
    }
    glUseProgram(static_cast<GLuint>(previous));
}

// The int list of a variant as the recorded stream sets it, and what goes
// to the program instead: the same list without the value left out.
struct ListTracker {
    const Variant* v = nullptr;
    std::vector<GLint> values;
    GLint count = 0;
    // Keeps -1 when the variant has no such uniform.
    GLint single = -1;

    // The list's entries are 0 to listLength - 1, its count listLength and
    // the single value listLength + 1.
    int slotOf(GLint location) const {
        // With a listLength of 4, slots 0 to 3 are entries, 4 is the count and 5 the single value.
        // Other locations give -1, and the location >= 0 test keeps an absent single uniform,
        // itself at -1, from matching.
        for (int k = 0; k < v->listLength; ++k)
            if (v->listLocations[k] == location) return k;
        if (location == v->countLocation) return v->listLength;
        return location >= 0 && location == v->singleLocation ? v->listLength + 1 : -1;
    }
    void set(int slot, GLint value) {
        if (slot < v->listLength)
            values[static_cast<std::size_t>(slot)] = value;
        else if (slot == v->listLength)
            count = value;
        else
            single = value;
    }
    void read() {
        // Starts from what the program object holds, since the stream sets these uniforms only if
        // the frame did. glGetUniformiv names its program, so that need not be current.
        values.assign(static_cast<std::size_t>(v->listLength), 0);
        for (int k = 0; k < v->listLength; ++k) glGetUniformiv(v->program, v->listLocations[k], &values[k]);
        glGetUniformiv(v->program, v->countLocation, &count);
        if (v->singleLocation >= 0) glGetUniformiv(v->program, v->singleLocation, &single);
    }
    // Needs v->program current.
    void uploadFiltered() const {
        // Closes the gap left by the value taken out: entries 3, 5, 2 with count 3 and leaveOut 5
        // are sent as 3, 2 with count 2. Later entries keep old values, beyond the new count. A
        // count above the list's length is cut to it, and a single value equal to leaveOut is sent
        // as -1.
        int kept = 0;
        for (int k = 0; k < std::min<int>(count, v->listLength); ++k)
            if (values[static_cast<std::size_t>(k)] != v->leaveOut)
                glUniform1i(v->listLocations[kept++], values[static_cast<std::size_t>(k)]);
        glUniform1i(v->countLocation, kept);
        if (v->singleLocation >= 0) glUniform1i(v->singleLocation, single == v->leaveOut ? -1 : single);
    }
    // Writes all entries, because filtering may have shifted values into the front ones. The
    // program must be current here too.
    void uploadRecorded() const {
        for (int k = 0; k < v->listLength; ++k) glUniform1i(v->listLocations[k], values[static_cast<std::size_t>(k)]);
        glUniform1i(v->countLocation, count);
        if (v->singleLocation >= 0) glUniform1i(v->singleLocation, single);
    }
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of the whole process, summed over its threads; with driver threads at work it can
// exceed the elapsed time.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

}  // namespace

// Builds the location table here, so that replayTimed does not spend its run on queries by name.
// Both programs must be linked by now.
int prepareVariant(const Variant& variant) {
    PreparedVariant prepared;
    prepared.variant = variant;
    if (variant.with != 0) prepared.substitute = substituteFor(variant.program, variant.with);
    variants.push_back(std::move(prepared));
    return static_cast<int>(variants.size()) - 1;
}

PassTime replayTimed(int id) {
    // An id out of range, such as -1, gives no variant, and the stream is then replayed as
    // recorded.
    const PreparedVariant* prepared =
        id >= 0 && static_cast<std::size_t>(id) < variants.size() ? &variants[static_cast<std::size_t>(id)] : nullptr;
    const Variant* v = prepared ? &prepared->variant : nullptr;
    const Substitute* sub = v && v->with ? &prepared->substitute : nullptr;
    ListTracker list;
    // Filtering needs a value to leave out, a list and a count uniform; if one is missing, the
    // list's values pass through unchanged.
    const bool filtering = v && v->leaveOut >= 0 && v->listLocations && v->countLocation >= 0;
    if (filtering) {
        list.v = v;
        // Must precede the first filtered upload, which overwrites the values read here.
        list.read();
    }
    if (sub) copyUniforms(sub->from, sub->to);

    GLuint current = 0;  // the program the stream has made current
    {
        GLint value = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &value);
        current = static_cast<GLuint>(value);
    }
    // Covers a program that is current before the stream's first UseProgram.
    if (filtering && current == v->program) list.uploadFiltered();
    auto translate = [&](GLint location) -> GLint {
        // Locations change just for the exchanged program; uniforms of the others go through as
        // recorded.
        if (!sub || current != sub->from) return location;
        if (location < 0 || static_cast<std::size_t>(location) >= sub->location.size()) return -1;
        return sub->location[static_cast<std::size_t>(location)];
    };

    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double startCpu = processCpuMs();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Cmd& c = commands[i];
        // Commands before the main pass run untimed. glFinish waits until the GPU is done with
        // them, so their work does not spill into the measurement; with mainPassStart at 95,
        // commands 0 to 94 are left out.
        if (i == mainPassStart) {
            glFinish();
            start = std::chrono::steady_clock::now();
            startCpu = processCpuMs();
        }
        switch (c.op) {
            case Op::UseProgram:
                current = c.u0;
                glUseProgram(sub && c.u0 == sub->from ? sub->to : c.u0);
                // The program may still hold the unfiltered list, so the filtered one goes in
                // before a draw can use it.
                if (filtering && current == v->program) list.uploadFiltered();
                break;
            case Op::UniformBlockBinding:
                if (sub && c.u0 == sub->from) {
                    glUniformBlockBinding(sub->to, c.u1, static_cast<GLuint>(c.i0));
                    break;
                }
                replayOne(c);
                break;
            case Op::Uniform1i: {
                GLint value;
                std::memcpy(&value, c.f, sizeof value);
                // The tracked locations are meaningful only for the variant's program; the same
                // number in another program is some other uniform.
                const int slot = filtering && current == v->program ? list.slotOf(c.i0) : -1;
                if (slot >= 0) {
                    list.set(slot, value);
                    // One changed entry or count can move the entries behind it, so the whole list
                    // is sent again.
                    list.uploadFiltered();
                } else {
                    glUniform1i(translate(c.i0), value);
                }
                break;
            }
            case Op::Uniform1f: glUniform1f(translate(c.i0), c.f[0]); break;
            case Op::Uniform3fv: glUniform3fv(translate(c.i0), 1, c.f); break;
            case Op::Uniform4fv: glUniform4fv(translate(c.i0), 1, c.f); break;
            case Op::UniformMatrix4fv: glUniformMatrix4fv(translate(c.i0), 1, GL_FALSE, c.f); break;
            default: replayOne(c); break;
        }
    }
    // Without this wait the time would cover handing over the commands but not the GPU's work on
    // them.
    glFinish();
    const PassTime time{msSince(start), processCpuMs() - startCpu};
    if (filtering) {
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        // Leaves the variant's program with the list as the stream set it, so that the next
        // replay, perhaps of another variant, does not start from filtered values. It is done
        // after the clock has been read.
        glUseProgram(v->program);
        list.uploadRecorded();
        glUseProgram(static_cast<GLuint>(previous));
    }
    return time;
}

namespace {

void replayOne(const Cmd& c) {
    {
        switch (c.op) {
            case Op::UseProgram: glUseProgram(c.u0); break;
            case Op::BindVertexArray: glBindVertexArray(c.u0); break;
            case Op::BindFramebuffer: glBindFramebuffer(c.e0, c.u0); break;
            case Op::FramebufferTexture2D: glFramebufferTexture2D(c.e0, c.e1, c.e2, c.u0, c.i0); break;
            case Op::DrawBuffer: __real_glDrawBuffer(c.e0); break;
            case Op::Viewport: __real_glViewport(c.i0, c.i1, c.i2, c.i3); break;
            case Op::Enable: __real_glEnable(c.e0); break;
            case Op::Disable: __real_glDisable(c.e0); break;
            case Op::CullFace: __real_glCullFace(c.e0); break;
            case Op::DepthFunc: __real_glDepthFunc(c.e0); break;
            case Op::DepthMask: __real_glDepthMask(static_cast<GLboolean>(c.e0)); break;
            case Op::ColorMask:
                __real_glColorMask(c.i0 & 1 ? GL_TRUE : GL_FALSE, c.i0 & 2 ? GL_TRUE : GL_FALSE,
                                   c.i0 & 4 ? GL_TRUE : GL_FALSE, c.i0 & 8 ? GL_TRUE : GL_FALSE);
                break;
            case Op::PolygonOffset: __real_glPolygonOffset(c.f[0], c.f[1]); break;
            // The face is fixed, as the recorder keeps just the mode and flags other faces as
            // unhandled.
            case Op::PolygonMode: __real_glPolygonMode(GL_FRONT_AND_BACK, c.e0); break;
            case Op::BlendFunc: glBlendFuncSeparate(c.e0, c.e1, c.e2, c.u0); break;
            case Op::ClearColor: __real_glClearColor(c.f[0], c.f[1], c.f[2], c.f[3]); break;
            case Op::LineWidth: __real_glLineWidth(c.f[0]); break;
            case Op::ActiveTexture: glActiveTexture(c.e0); break;
            case Op::BindTexture: __real_glBindTexture(c.e0, c.u0); break;
            case Op::BindBuffer: glBindBuffer(c.e0, c.u0); break;
            case Op::BindBufferRange: glBindBufferRange(c.e0, c.u0, c.u1, c.offset, c.size); break;
            case Op::UniformBlockBinding: glUniformBlockBinding(c.u0, c.u1, static_cast<GLuint>(c.i0)); break;
            case Op::Uniform1i: {
                GLint v;
                std::memcpy(&v, c.f, sizeof v);
                glUniform1i(c.i0, v);
                break;
            }
            case Op::Uniform1f: glUniform1f(c.i0, c.f[0]); break;
            case Op::Uniform3fv: glUniform3fv(c.i0, 1, c.f); break;
            case Op::Uniform4fv: glUniform4fv(c.i0, 1, c.f); break;
            case Op::UniformMatrix4fv: glUniformMatrix4fv(c.i0, 1, GL_FALSE, c.f); break;
            case Op::EnableVertexAttribArray: glEnableVertexAttribArray(c.u0); break;
            case Op::DisableVertexAttribArray: glDisableVertexAttribArray(c.u0); break;
            case Op::VertexAttribPointer:
                glVertexAttribPointer(c.u0, c.i0, c.e0, static_cast<GLboolean>(c.i1), c.i2, c.pointer);
                break;
            case Op::VertexAttribDivisor: glVertexAttribDivisor(c.u0, c.u1); break;
            // The pool's address is taken now, when recording is over and it no longer grows.
            case Op::BufferData: glBufferData(c.e0, c.size, pool.data() + c.data, c.e1); break;
            case Op::BufferSubData: glBufferSubData(c.e0, c.offset, c.size, pool.data() + c.data); break;
            case Op::Clear: __real_glClear(c.u0); break;
            case Op::BlitFramebuffer:
                // Binds the copy's source for reading only, so the drawn framebuffer stays in
                // place. Afterwards the read binding goes back to the drawn one (u1), as a
                // GL_FRAMEBUFFER bind leaves it.
                glBindFramebuffer(GL_READ_FRAMEBUFFER, c.u0);
                // One rectangle serves as source and target; the recorder flags copies where the
                // two differ.
                glBlitFramebuffer(c.i0, c.i1, c.i2, c.i3, c.i0, c.i1, c.i2, c.i3, c.e0, c.e1);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, c.u1);
                break;
            case Op::DrawElements: __real_glDrawElements(c.e0, c.i0, c.e1, c.pointer); break;
            case Op::DrawArrays: __real_glDrawArrays(c.e0, c.i0, c.i1); break;
            case Op::DrawArraysInstanced: glDrawArraysInstanced(c.e0, c.i0, c.i1, c.i2); break;
        }
    }
}

}  // namespace

}  // namespace glrecord
