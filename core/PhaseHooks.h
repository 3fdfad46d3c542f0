#pragma once
// Observation points in the frame and in the load path. Both hooks stay null
// in the game, so each point costs one pointer test; the benchmark sets them
// to time the parts of a frame (finishing the GL work in between) and the
// parts of start-up.

// Boundaries between the parts of one loop pass, in the order they occur.
enum class FramePhase {
    PassBegun,  // the top of the pass, before the keys are read
    WorldStepBegin,
    WorldStepEnd,
    ParticlesBegin,
    ParticlesEnd,
    DrawBegin,
    Shadow0End,
    Shadow1End,
    Shadow2End,
    DrawEnd,     // the scene is complete in the back buffer
    OverlayEnd,  // the text over the picture too; not yet presented
    SoundBegin,  // the sound's pass: listener, voices, knocks
    SoundEnd,
};

// Parts of start-up. `path` names the file for ModelRead and ImageLoad, else
// it is null.
enum class LoadPhase {
    ModelRead,        // Assimp ReadFile of one model file
    Textures,         // a model's textures: image loads, conversion, upload
    ImageLoad,        // one image file read by DevIL (inside Textures)
    CollisionShapes,  // a model's convex hulls and compound
    Meshes,           // a model's vertex arrays, buffers and materials
    ShaderBuild,      // reading, compiling and linking the shader pair
    ShadowMaps,       // one light's shadow texture and framebuffer
};

inline void (*framePhaseHook)(FramePhase phase) = nullptr;
inline void (*loadPhaseHook)(LoadPhase phase, bool begin, const char* path) = nullptr;

// Where the program is now, kept apart from the hooks so that the GL debug
// output can name the pass a message comes from while the benchmark has its
// own hooks in place. A few stores per point, nothing more.
struct PhasePosition {
    bool framePassed = false;  // a frame boundary has been passed at all
    FramePhase frame = FramePhase::PassBegun;
    // The load parts under way, innermost last (an image read sits inside a
    // model's textures).
    static constexpr int MaxOpenLoads = 4;
    LoadPhase openLoads[MaxOpenLoads] = {};
    int openLoadCount = 0;
};
inline PhasePosition phasePosition;

inline void framePhase(FramePhase phase) {
    phasePosition.framePassed = true;
    phasePosition.frame = phase;
    if (framePhaseHook) framePhaseHook(phase);
}

inline void loadPhase(LoadPhase phase, bool begin, const char* path = nullptr) {
    PhasePosition& at = phasePosition;
    if (begin) {
        if (at.openLoadCount < PhasePosition::MaxOpenLoads) ++at.openLoadCount;
        at.openLoads[at.openLoadCount - 1] = phase;
    } else {
        // Closes this part and anything left open inside it.
        for (int i = at.openLoadCount - 1; i >= 0; --i)
            if (at.openLoads[i] == phase) {
                at.openLoadCount = i;
                break;
            }
    }
    if (loadPhaseHook) loadPhaseHook(phase, begin, path);
}
