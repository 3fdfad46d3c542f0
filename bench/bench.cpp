// quillmere-bench: the real start-up and frame loop of the game, timed part by
// part, against the raster floor (the same GL work replayed alone) and the
// bare reading of the asset files; heap allocations per frame are counted.
//
//   quillmere-bench [--width W] [--height H] [--frames N] [--warmup N]
//                   [--alloc-frames N] [--json FILE] [--alloc-stacks]
//                   [--driver-stacks] [--load-only] [--cost-rounds N]
//                   [--try-define NAME]... [--render-scale S] [--shadow-faces N]
//                   [--ghost FILE] [--key-help] [--debug-overlay]
//
// Finds the game's files as the game does, from any working directory; the
// arrow key Up is held through the key-state seam and a fixed dt of 1/60 s.
#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <IL/il.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "AllocCount.h"
#include "GlRecord.h"
#include "core/DataPaths.h"
#include "app/Comforts.h"
#include "app/Frame.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "app/ReplayCheck.h"
#include "app/Simulation.h"
#include "app/Replays.h"
#include "app/Sound.h"
#include "core/PhaseHooks.h"
#include "app/Startup.h"
#include "render/DebugDrawer.h"
#include "render/LightObject.h"
#include "render/Shader.h"
#include "render/ShaderInterface.h"
#include "scene/ModelImport.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// CPU time of the whole process (the rasteriser's threads included), in ms.
// Unlike the wall clock it does not grow when other jobs take the cores.
double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

struct Options {
    int width = 1600;
    int height = 900;
    int frames = 10;
    int warmup = 30;
    int allocFrames = 10;
    std::string json;
    bool allocStacks = false;
    bool driverStacks = false;
    bool loadOnly = false;     // stop after building the level (for profiling)
    int costRounds = 5;        // recorded frames of the shading cost table (0: none)
    float renderScale = 1.0f;  // the 3D frame's share of the window per axis, as the game's --render-scale
    // Further defines to price, one line each ("with NAME"): a candidate
    // written under #ifdef NAME in the fragment stage, against the game's.
    std::vector<std::string> tryDefines;
    std::string bareReadList;  // child mode: bare-read the listed files, print the time
    std::string ghost;         // a replay file for the ghost, to price its draw
    bool keyHelp = false;      // the key help and the frame-rate readout over the picture, as F1 and F2 show them
    // The lamp's cube faces: 1024 (full quality) or 512, as the quality
    // ladder's lower rungs draw them.
    int shadowFaces = rules::QualityLadder::FullShadowFaces;
    bool debugOverlay = false;  // F10's lines over the picture
};

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&](int& out) {
            if (i + 1 >= argc) return false;
            out = std::atoi(argv[++i]);
            return true;
        };
        bool ok = true;
        if (arg == "--width")
            ok = next(o.width);
        else if (arg == "--height")
            ok = next(o.height);
        else if (arg == "--frames")
            ok = next(o.frames);
        else if (arg == "--warmup")
            ok = next(o.warmup);
        else if (arg == "--alloc-frames")
            ok = next(o.allocFrames);
        else if (arg == "--json" && i + 1 < argc)
            o.json = argv[++i];
        else if (arg == "--alloc-stacks")
            o.allocStacks = true;
        else if (arg == "--driver-stacks")
            o.driverStacks = true;
        else if (arg == "--load-only")
            o.loadOnly = true;
        else if (arg == "--cost-rounds")
            ok = next(o.costRounds);
        else if (arg == "--render-scale" && i + 1 < argc) {
            o.renderScale = std::strtof(argv[++i], nullptr);
            ok = rules::QualityLadder::allowed(o.renderScale);
        } else if (arg == "--try-define" && i + 1 < argc)
            o.tryDefines.emplace_back(argv[++i]);
        else if (arg == "--ghost" && i + 1 < argc)
            o.ghost = argv[++i];
        else if (arg == "--key-help")
            o.keyHelp = true;
        else if (arg == "--debug-overlay")
            o.debugOverlay = true;
        else if (arg == "--shadow-faces") {
            ok = next(o.shadowFaces) && (o.shadowFaces == rules::QualityLadder::FullShadowFaces ||
                                         o.shadowFaces == rules::QualityLadder::LowShadowFaces);
        } else if (arg == "--bare-read" && i + 1 < argc)
            o.bareReadList = argv[++i];
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "usage: %s [--width W] [--height H] [--frames N] [--warmup N] "
                         "[--alloc-frames N] [--json FILE] [--alloc-stacks] [--driver-stacks] [--load-only] "
                         "[--cost-rounds N] [--render-scale S] [--shadow-faces 1024|512] [--try-define NAME]... "
                         "[--ghost FILE] [--key-help] [--debug-overlay]\n",
                         argv[0]);
            return false;
        }
    }
    return o.width > 0 && o.height > 0 && o.frames > 0 && o.warmup >= 0 && o.allocFrames >= 0 && o.costRounds >= 0;
}

struct Stats {
    double median = 0, min = 0, max = 0;
    // Nearest rank: the value 95 % of the samples do not exceed.
    double p95 = 0;
};

Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    s.min = v.front();
    s.max = v.back();
    s.p95 = v[static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n))) - 1];
    return s;
}

// ---- the held key ----

bool holdUp(GLFWwindow*, int key) { return key == GLFW_KEY_UP; }

// ---- load timing ----

struct LoadTimes {
    double ms[7] = {};
    Clock::time_point begun[7];
    std::vector<std::string> models;
    std::vector<std::string> images;
};
LoadTimes loadTimes;

void onLoadPhase(LoadPhase phase, bool begin, const char* path) {
    const int i = static_cast<int>(phase);
    if (begin) {
        loadTimes.begun[i] = Clock::now();
        return;
    }
    loadTimes.ms[i] += msSince(loadTimes.begun[i], Clock::now());
    if (phase == LoadPhase::ModelRead && path) loadTimes.models.emplace_back(path);
    if (phase == LoadPhase::ImageLoad && path) loadTimes.images.emplace_back(path);
}

// The same file reads as the game's, and nothing else: Assimp with the same
// flags, DevIL loads with the same origin setting.
double bareRead(const std::vector<std::string>& models, const std::vector<std::string>& images) {
    const Clock::time_point start = Clock::now();
    for (const std::string& path : models) {
        Assimp::Importer importer;
        importer.ReadFile(path, gx::scene::ModelImportFlags);
    }
    ilInit();
    for (const std::string& path : images) {
        ILuint image = 0;
        ilGenImages(1, &image);
        ilBindImage(image);
        ilEnable(IL_ORIGIN_SET);
        ilOriginFunc(IL_ORIGIN_LOWER_LEFT);
        ilLoadImage(path.c_str());
        ilDeleteImages(1, &image);
    }
    return msSince(start, Clock::now());
}

// The bare read runs in a fresh process of its own, as the game's load does:
// after the game's load the heap has grown already, which would spare the
// bare read the page faults that the game paid. The median of three runs.
struct BareRead {
    double wallMs = 0;
    double cpuMs = 0;
};

BareRead bareReadInChild(const char* self, const std::vector<std::string>& models,
                         const std::vector<std::string>& images) {
    const std::string list = "bench-bare-read.txt";
    {
        std::ofstream out(list);
        for (const std::string& path : models) out << "model " << path << "\n";
        for (const std::string& path : images) out << "image " << path << "\n";
    }
    std::vector<double> wall, cpu;
    for (int run = 0; run < 3; ++run) {
        const std::string command = std::string("'") + self + "' --bare-read " + list;
        std::FILE* child = popen(command.c_str(), "r");
        if (!child) continue;
        double ms = 0.0;
        double cpuMs = 0.0;
        if (std::fscanf(child, "bare-read-ms %lf cpu-ms %lf", &ms, &cpuMs) == 2) {
            wall.push_back(ms);
            cpu.push_back(cpuMs);
        }
        pclose(child);
    }
    std::remove(list.c_str());
    if (wall.empty()) {
        const double c0 = processCpuMs();
        const double ms = bareRead(models, images);
        return {ms, processCpuMs() - c0};
    }
    return {stats(wall).median, stats(cpu).median};
}

int bareReadMode(const std::string& listPath) {
    std::ifstream in(listPath);
    std::vector<std::string> models, images;
    std::string kind, path;
    while (in >> kind && std::getline(in >> std::ws, path)) (kind == "model" ? models : images).push_back(path);
    const double c0 = processCpuMs();
    const double ms = bareRead(models, images);
    std::printf("bare-read-ms %.3f cpu-ms %.3f\n", ms, processCpuMs() - c0);
    return 0;
}

// Reads every asset file once so that neither the game's load nor the bare
// read pays for the disk.
void warmFileCache() {
    std::vector<char> buffer(1 << 20);
    for (const std::string& folder : {gameData().resources + "resources", gameData().shaders}) {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream file(entry.path(), std::ios::binary);
            while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
            }
        }
    }
}

// ---- frame phases ----

constexpr int PhaseCount = static_cast<int>(FramePhase::SoundEnd) + 1;
Clock::time_point phaseTime[PhaseCount];
// The process's CPU time at each mark too: steadier than the wall clock
// while other jobs share the cores.
double phaseCpuMs[PhaseCount];

void onFramePhase(FramePhase phase) {
    glFinish();
    phaseTime[static_cast<int>(phase)] = Clock::now();
    phaseCpuMs[static_cast<int>(phase)] = processCpuMs();
}

// Reads the finished frame, text included, from the back buffer, before it
// is presented.
std::vector<unsigned char>* readbackTarget = nullptr;
int readbackWidth = 0;
int readbackHeight = 0;

void readBack(std::vector<unsigned char>& pixels) {
    pixels.resize(static_cast<std::size_t>(readbackWidth) * readbackHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, readbackWidth, readbackHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
}

void onDrawEndReadback(FramePhase phase) {
    if (phase == FramePhase::OverlayEnd && readbackTarget) readBack(*readbackTarget);
}

enum Part {
    Shadow0,
    Shadow1,
    Shadow2,
    MainPass,
    Overlay,
    WorldStep,
    Particles,
    RestOfUpdate,
    Sound,
    Present,
    PartCount
};
const char* const partNames[PartCount] = {"shadow pass light 0",
                                          "shadow pass light 1",
                                          "shadow pass light 2 (cube)",
                                          "main pass",
                                          "text over the picture",
                                          "world step",
                                          "particle simulation",
                                          "rest of the pass (keys, update)",
                                          "sound (listener, rolling, knocks)",
                                          "present (swap)"};
const char* const partKeys[PartCount] = {"shadow0",    "shadow1",   "shadow2",        "main_pass", "overlay",
                                         "world_step", "particles", "rest_of_update", "sound",     "present"};

// The game's vertex stage linked with a fragment stage of the bench's own;
// `what` names the program in the line that says it does not link.
GLuint linkWithGameVertexStage(GLuint gameVertexShader, const char* fragmentText, const std::string& what) {
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fragmentText, nullptr);
    glCompileShader(fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, gameVertexShader);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        std::fprintf(stderr, "quillmere-bench: %s does not link: %s\n", what.c_str(), log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The main pass of the minimum-shading floor: the game's own vertex stage
// (the same geometry, particles included) and one texture fetch per
// fragment.
GLuint buildMinimumShadingProgram(GLuint gameVertexShader) {
    static const char* const source = R"(#version 330 core
in vec2 uv;
uniform sampler2D texUnit;
out vec4 fragColour;
void main() { fragColour = texture(texUnit, uv); }
)";
    const GLuint program = linkWithGameVertexStage(gameVertexShader, source, "the minimum-shading program");
    if (program == 0) return 0;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "texUnit"), 0);
    glUseProgram(0);
    return program;
}

// ---- the shading cost table ----

// One line of the table: the main program without one part of its fragment
// work (a define of the shader pair) or with one light left out of every
// draw's list.
struct CostLine {
    std::string name;
    std::string key;
    int variant = -1;
    std::vector<double> withoutMs, withoutCpuMs;  // the main pass without the part
    std::vector<double> savedMs, savedCpuMs;      // paired: as it is less without
};

const char* const shadingParts[][3] = {
    {"the whole light loop", "light_loop", "WITHOUT_LIGHT_LOOP"},
    {"the shadow lookups", "shadows", "WITHOUT_SHADOWS"},
    {"specular highlights", "specular", "WITHOUT_SPECULAR"},
    {"the projector", "projector", "WITHOUT_PROJECTOR"},
    {"the haze", "haze", "WITHOUT_HAZE"},
    {"the fill light", "fill", "WITHOUT_FILL"},
    {"the face-side derivative", "face_side", "WITHOUT_FACE_SIDE"},
    {"the tone curve", "tone_curve", "WITHOUT_TONE_CURVE"},
    {"the cel steps", "cel", "WITHOUT_CEL"},
};

std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The game's fragment stage with `define` set, linked with its vertex stage.
GLuint buildFragmentVariant(GLuint gameVertexShader, const std::string& source, const char* define) {
    const std::string text = shaderif::withInterface(source, define);
    const GLuint program =
        linkWithGameVertexStage(gameVertexShader, text.c_str(), std::string("the program without ") + define);
    if (program != 0) assignSamplerUnits(program);
    return program;
}

std::string jsonStats(const Stats& s) {
    char text[160];
    std::snprintf(text, sizeof text, "{\"median_ms\": %.3f, \"p95_ms\": %.3f, \"min_ms\": %.3f, \"max_ms\": %.3f}",
                  s.median, s.p95, s.min, s.max);
    return text;
}

// ---- the phases of a run ----

// The measured frames' samples, the kinds taken in turn frame by frame.
struct FrameSamples {
    std::vector<double> realMs, floorMs, partMs[PartCount], partCpuMs[PartCount];
    std::vector<double> realCpuMs, floorCpuMs, wallRatios, cpuRatios;
    std::vector<double> minimumMs, minimumCpuMs, minimumWallRatios, minimumCpuRatios;
};

// The shading cost table and the replays of the main pass as it is that
// its lines are paired with.
struct CostTable {
    std::vector<CostLine> lines;
    std::vector<GLuint> programs;  // the fragment variants, deleted at the end
    std::vector<double> mainReplayMs, mainReplayCpuMs;
};

// What one phase of the run hands on to the next, in the order they fill it.
// The world's steps: how many a measured frame ran, and a kept run of the
// level checked by driving it again (app/ReplayCheck).
struct StepFigures {
    std::vector<double> stepsPerFrame;
    long checkedSteps = 0;
    double checkMs = 0.0;
    bool verified = false;
};

struct Bench {
    Options options;
    const char* self = nullptr;  // this program, started again for the bare read
    GLFWwindow* window = nullptr;
    LoopState state;
    Clock::time_point sceneBuilt;
    double startUpMs = 0.0;
    double startUpCpuMs = 0.0;
    double firstFrameMs = 0.0;
    BareRead bareRead;
    alloccount::Counts allocs;
    long differing = 0;  // pixels of the floor's picture unlike the real frame's
    glrecord::Summary recorded;
    FrameSamples frames;
    CostTable cost;
    StepFigures steps;
};

// The window as the game opens it, but with a swap that never waits, and an
// allocation counter that is seen to count.
bool openWindow(Bench& bench) {
    // The game's files as the game finds them, from any working directory:
    // the bench is built one folder below the game.
    locateGameData(std::filesystem::path(executableFolder()).parent_path().string());
    WindowRequest request;
    request.width = bench.options.width;
    request.height = bench.options.height;
    // Figures are taken without it; QUILLMERE_GL_DEBUG=1 finds where a GL
    // error comes from.
    request.debugContext = glDebugRequested();
    // The swap must not wait for a display refresh.
    request.swapInterval = 0;
    const OpenedWindow opened = openGameWindow(request);
    if (!opened.window) {
        if (opened.failure == StartFailure::WindowSystem)
            std::fprintf(stderr, "quillmere-bench: GLFW does not initialise (no display? run under xvfb-run)\n");
        else if (opened.failure == StartFailure::Glew)
            std::fprintf(stderr, "quillmere-bench: GLEW does not initialise\n");
        else
            std::fprintf(stderr, "quillmere-bench: no %dx%d window\n", bench.options.width, bench.options.height);
        return false;
    }
    bench.window = opened.window;
    alloccount::init();
    // The counter must see an allocation of ours, or its zero means nothing.
    if (alloccount::available()) {
        alloccount::start();
        std::string probe(100, 'x');
        alloccount::stop();
        if (alloccount::counts().program < 1) {
            std::fprintf(stderr, "quillmere-bench: the allocation counter does not see allocations\n");
            return false;
        }
    }
    readbackWidth = windowWidth;
    readbackHeight = windowHeight;
    return true;
}

// Start-up up to the built level, timed part by part through the load hook.
bool buildLevel(Bench& bench) {
    warmFileCache();
    keyStateQuery = holdUp;
    loadPhaseHook = onLoadPhase;
    const Clock::time_point loadStart = Clock::now();
    const double loadStartCpu = processCpuMs();
    buildGame(bench.window);
    renderScale = rules::QualityLadder::fixed(bench.options.renderScale, bench.options.shadowFaces);
    if (bench.options.debugOverlay) debugDrawer->setDebugMode(1);
    loadPhaseHook = nullptr;
    if (!bench.options.ghost.empty() && !useRunFile(bench.options.ghost, RunFileUse::Ghost, std::cout)) return false;
    comforts.helpShown = bench.options.keyHelp;
    comforts.frameRateShown = bench.options.keyHelp;
    // The climb from the first frame, as before runs waited for the start
    // to settle: the measured frames show the same stretch of track.
    simulation->placeSettled();
    bench.sceneBuilt = Clock::now();
    // The first pass starts once the level is built; that is when the game
    // shows its first frame, and what loading costs.
    bench.startUpMs = msSince(loadStart, bench.sceneBuilt);
    bench.startUpCpuMs = processCpuMs() - loadStartCpu;
    return true;
}

// The first frame, and the bare read of the files the load read.
void showFirstFrame(Bench& bench) {
    // The player's sound, as the game starts it: with no device (this
    // machine) its line is the no-device path's cost; ALSOFT_DRIVERS=null
    // prices the whole path against OpenAL Soft's mixer.
    startSound(false);
    bench.state.fixedFrameTime = 1.0f / 60.0f;
    runFramePass(bench.window, bench.state);
    glFinish();
    bench.firstFrameMs = msSince(bench.sceneBuilt, Clock::now());
    bench.bareRead = bareReadInChild(bench.self, loadTimes.models, loadTimes.images);
}

// Warm-up: the particle pool fills (a particle lives 2 s). The depth passes
// already draw with the depth-only program, the least a depth pass can do;
// the main programs get the one-fetch stand-in in the minimal replays.
bool warmUp(Bench& bench) {
    const GLuint minimumProgram = buildMinimumShadingProgram(mainShader->vertexShader);
    if (minimumProgram == 0) return false;
    glrecord::substituteProgram(mainShader->program, minimumProgram);
    glrecord::substituteProgram(mainShader->unlitProgram, minimumProgram);

    for (int i = 0; i < bench.options.warmup; ++i) runFramePass(bench.window, bench.state);
    // The point-light program comes with the game's second pass.
    if (mainShader->pointLightProgram == 0) runFramePass(bench.window, bench.state);
    glFinish();
    if (mainShader->pointLightProgram != 0) glrecord::substituteProgram(mainShader->pointLightProgram, minimumProgram);
    return true;
}

// Allocations per frame in the steady state.
void countAllocations(Bench& bench) {
    if (!alloccount::available() || bench.options.allocFrames <= 0) return;
    alloccount::reportProgramStacks(bench.options.allocStacks);
    alloccount::reportDriverStacks(bench.options.driverStacks);
    alloccount::start();
    for (int i = 0; i < bench.options.allocFrames; ++i) runFramePass(bench.window, bench.state);
    glFinish();
    alloccount::stop();
    bench.allocs = alloccount::counts();
}

// The phase hook a recorded pass had before: the mark of the main pass
// goes in front of it.
void (*hookBeforeRecording)(FramePhase) = nullptr;

void markMainPassAndPassOn(FramePhase phase) {
    if (phase == FramePhase::Shadow2End) glrecord::markMainPass();
    if (hookBeforeRecording) hookBeforeRecording(phase);
}

// One pass of the game with its GL calls recorded for the replays. The
// main pass is marked where the game's own phase says it starts: below
// render scale 1 its last framebuffer bind is the upscale, not the pass.
void recordFrame(Bench& bench) {
    hookBeforeRecording = framePhaseHook;
    framePhaseHook = markMainPassAndPassOn;
    glrecord::beginRecording();
    runFramePass(bench.window, bench.state);
    glrecord::endRecording();
    framePhaseHook = hookBeforeRecording;
    glFinish();
}

// The floor's picture must be the real frame's: one frame recorded and read
// back, then replayed and read back again.
void compareFloorPicture(Bench& bench) {
    std::vector<unsigned char> realPixels, floorPixels;
    framePhaseHook = onDrawEndReadback;
    readbackTarget = &realPixels;
    recordFrame(bench);
    framePhaseHook = nullptr;
    readbackTarget = nullptr;
    glrecord::replay();
    readBack(floorPixels);
    glfwSwapBuffers(bench.window);
    glFinish();
    for (std::size_t p = 0; p + 3 < realPixels.size(); p += 4)
        if (std::memcmp(&realPixels[p], &floorPixels[p], 4) != 0) ++bench.differing;
    bench.recorded = glrecord::summary();
}

// Measurement: record, minimum-shading floor, floor, real, real in parts,
// taken in turn frame by frame.
void measureFrames(Bench& bench) {
    FrameSamples& f = bench.frames;
    // A replay of the recorded frame, presented.
    const auto timeReplay = [&](void (*replay)(), std::vector<double>& wallMs, std::vector<double>& cpuMs) {
        const Clock::time_point t0 = Clock::now();
        const double c0 = processCpuMs();
        replay();
        glfwSwapBuffers(bench.window);
        glFinish();
        wallMs.push_back(msSince(t0, Clock::now()));
        cpuMs.push_back(processCpuMs() - c0);
    };
    for (int i = 0; i < bench.options.frames; ++i) {
        recordFrame(bench);
        timeReplay(glrecord::replayMinimal, f.minimumMs, f.minimumCpuMs);
        timeReplay(glrecord::replay, f.floorMs, f.floorCpuMs);

        Clock::time_point t0 = Clock::now();
        const double c0 = processCpuMs();
        runFramePass(bench.window, bench.state);
        glFinish();
        f.realMs.push_back(msSince(t0, Clock::now()));
        f.realCpuMs.push_back(processCpuMs() - c0);
        // Neighbouring frames share the machine's load; their ratio is
        // steadier than the ratio of two medians.
        f.wallRatios.push_back(f.realMs.back() / f.floorMs.back());
        f.cpuRatios.push_back(f.realCpuMs.back() / f.floorCpuMs.back());
        f.minimumWallRatios.push_back(f.realMs.back() / f.minimumMs.back());
        f.minimumCpuRatios.push_back(f.realCpuMs.back() / f.minimumCpuMs.back());

        framePhaseHook = onFramePhase;
        t0 = Clock::now();
        runFramePass(bench.window, bench.state);
        glFinish();
        const Clock::time_point t1 = Clock::now();
        framePhaseHook = nullptr;
        auto at = [](FramePhase p) { return phaseTime[static_cast<int>(p)]; };
        std::vector<double>* partMs = f.partMs;
        partMs[Shadow0].push_back(msSince(at(FramePhase::DrawBegin), at(FramePhase::Shadow0End)));
        partMs[Shadow1].push_back(msSince(at(FramePhase::Shadow0End), at(FramePhase::Shadow1End)));
        partMs[Shadow2].push_back(msSince(at(FramePhase::Shadow1End), at(FramePhase::Shadow2End)));
        partMs[MainPass].push_back(msSince(at(FramePhase::Shadow2End), at(FramePhase::DrawEnd)));
        partMs[Overlay].push_back(msSince(at(FramePhase::DrawEnd), at(FramePhase::OverlayEnd)));
        partMs[WorldStep].push_back(msSince(at(FramePhase::WorldStepBegin), at(FramePhase::WorldStepEnd)));
        partMs[Particles].push_back(msSince(at(FramePhase::ParticlesBegin), at(FramePhase::ParticlesEnd)));
        partMs[RestOfUpdate].push_back(msSince(t0, at(FramePhase::WorldStepBegin)) +
                                       msSince(at(FramePhase::WorldStepEnd), at(FramePhase::ParticlesBegin)) +
                                       msSince(at(FramePhase::ParticlesEnd), at(FramePhase::DrawBegin)));
        partMs[Sound].push_back(msSince(at(FramePhase::SoundBegin), at(FramePhase::SoundEnd)));
        partMs[Present].push_back(msSince(at(FramePhase::SoundEnd), t1));
        auto cpu = [](FramePhase from, FramePhase to) {
            return phaseCpuMs[static_cast<int>(to)] - phaseCpuMs[static_cast<int>(from)];
        };
        f.partCpuMs[Shadow0].push_back(cpu(FramePhase::DrawBegin, FramePhase::Shadow0End));
        f.partCpuMs[Shadow1].push_back(cpu(FramePhase::Shadow0End, FramePhase::Shadow1End));
        f.partCpuMs[Shadow2].push_back(cpu(FramePhase::Shadow1End, FramePhase::Shadow2End));
        f.partCpuMs[MainPass].push_back(cpu(FramePhase::Shadow2End, FramePhase::DrawEnd));
        f.partCpuMs[Overlay].push_back(cpu(FramePhase::DrawEnd, FramePhase::OverlayEnd));
        bench.steps.stepsPerFrame.push_back(bench.state.stepsThisPass);
    }
}

// Up held from the settled start to the goal in a world of its own on the
// level's shapes, then the kept run checked as a replay given to the game
// would be.
void timeReplayCheck(Bench& bench) {
    sim::Simulation world;
    world.useSettledStart(simulation->settled());
    world.start(simulation->levelStart());
    world.placeSettled();
    sim::StepInput up;
    up.controls.held = replay::PushForward;
    up.controls.share[0] = replay::FullShare;
    for (int i = 0; i < 60 * 60 && !world.clock.finished(); ++i) world.step(up);
    if (!world.clock.finished()) return;
    const replay::Run run = world.recorder.take(world.clock.seconds(), "2026-12-18 12:00:00");
    const Clock::time_point t0 = Clock::now();
    const replaycheck::Verdict verdict = replaycheck::check(run, simulation->levelStart(), simulation->settled());
    bench.steps.checkMs = msSince(t0, Clock::now());
    bench.steps.checkedSteps = world.clock.steps();
    bench.steps.verified = verdict.verified;
}

// The lines of the table that replay the recorded frame with another
// program or with a light left out: each part of the fragment stage taken
// away, each define asked for, each light of the level.
bool prepareCostLines(Bench& bench) {
    CostTable& cost = bench.cost;
    const std::string fragmentSource = readText(gameData().shaders + "mult light blinn.frag");
    for (const auto& part : shadingParts) {
        const GLuint program = buildFragmentVariant(mainShader->vertexShader, fragmentSource, part[2]);
        if (program == 0) return false;
        cost.programs.push_back(program);
        glrecord::Variant v;
        v.program = mainShader->program;
        v.with = program;
        cost.lines.push_back({std::string("without ") + part[0], part[1], glrecord::prepareVariant(v), {}, {}, {}, {}});
    }
    for (const std::string& define : bench.options.tryDefines) {
        const GLuint program = buildFragmentVariant(mainShader->vertexShader, fragmentSource, define.c_str());
        if (program == 0) return false;
        cost.programs.push_back(program);
        glrecord::Variant v;
        v.program = mainShader->program;
        v.with = program;
        cost.lines.push_back({"with " + define, "with_" + define, glrecord::prepareVariant(v), {}, {}, {}, {}});
    }
    for (std::size_t i = 0; i < lights.size() && i < static_cast<std::size_t>(shaderif::MaxLights); ++i) {
        glrecord::Variant v;
        v.program = mainShader->program;
        v.listLocations = mainShader->drawLightsLoc;
        v.listLength = shaderif::MaxLights;
        v.countLocation = mainShader->drawLightCountLoc;
        v.singleLocation = mainShader->drawShapedLightLoc;
        v.leaveOut = static_cast<int>(i);
        const LightData& data = lights[i]->data;
        const char* kind = data.position.w == 0.0f ? "direction" : data.coneAngle < 360.0f ? "spot" : "point";
        cost.lines.push_back({"without light " + std::to_string(i) + " (" + kind + (i < 3 ? ", shadowed" : "") + ")",
                              "light_" + std::to_string(i),
                              glrecord::prepareVariant(v),
                              {},
                              {},
                              {},
                              {}});
    }
    return true;
}

// The shading cost table: each part of the main pass taken away in turn,
// each paired with a replay of the same recorded frame as it is.
bool priceShading(Bench& bench) {
    if (bench.options.costRounds <= 0) return true;
    if (!prepareCostLines(bench)) return false;
    CostTable& cost = bench.cost;
    // The depth pre-pass is the game's own switch: a frame recorded
    // without it against the next one recorded with it.
    CostLine prePass{"without the depth pre-pass", "depth_pre_pass", -1, {}, {}, {}, {}};
    // So is the unlit program of the sky and the particles.
    CostLine unlit{"without the unlit program (sky, particles)", "unlit_program", -1, {}, {}, {}, {}};
    // And the point-light program. The other lines take it out of the
    // frame: they stand in for the full program alone.
    CostLine pointLights{"without the point-light program", "point_light_program", -1, {}, {}, {}, {}};
    // A switch of the game priced: the main pass of a frame recorded
    // with it off, against the next one recorded with it on.
    auto priceSwitch = [&](bool& on, CostLine& line) {
        on = false;
        recordFrame(bench);
        const glrecord::PassTime without = glrecord::replayTimed(-1);
        on = true;
        recordFrame(bench);
        const glrecord::PassTime as = glrecord::replayTimed(-1);
        line.withoutMs.push_back(without.wallMs);
        line.withoutCpuMs.push_back(without.cpuMs);
        line.savedMs.push_back(as.wallMs - without.wallMs);
        line.savedCpuMs.push_back(as.cpuMs - without.cpuMs);
    };
    for (int round = 0; round < bench.options.costRounds; ++round) {
        priceSwitch(depthPrePass, prePass);
        priceSwitch(unlitDraws, unlit);
        priceSwitch(pointLightDraws, pointLights);
        pointLightDraws = false;
        recordFrame(bench);

        // llvmpipe compiles a program's code on its first draws.
        if (round == 0)
            for (const CostLine& line : cost.lines) glrecord::replayTimed(line.variant);
        for (CostLine& line : cost.lines) {
            const glrecord::PassTime as = glrecord::replayTimed(-1);
            const glrecord::PassTime without = glrecord::replayTimed(line.variant);
            cost.mainReplayMs.push_back(as.wallMs);
            cost.mainReplayCpuMs.push_back(as.cpuMs);
            line.withoutMs.push_back(without.wallMs);
            line.withoutCpuMs.push_back(without.cpuMs);
            line.savedMs.push_back(as.wallMs - without.wallMs);
            line.savedCpuMs.push_back(as.cpuMs - without.cpuMs);
        }
    }
    pointLightDraws = true;
    cost.lines.push_back(prePass);
    cost.lines.push_back(unlit);
    cost.lines.push_back(pointLights);
    glfwSwapBuffers(bench.window);
    return true;
}

// The figures both the printed summary and the JSON file give.
struct Figures {
    Stats real, floor, realCpu, floorCpu, minimum, minimumCpu;
    double frameRatio = 0, cpuRatio = 0, minimumRatio = 0, minimumCpuRatio = 0;
    double loadRatio = 0, loadCpuRatio = 0;
    double programPerFrame = 0, driverPerFrame = 0;
    double otherLoad = 0;  // start-up outside the timed load phases
};

Figures summarise(const Bench& bench) {
    const FrameSamples& f = bench.frames;
    const int allocFrames = bench.options.allocFrames;
    Figures s;
    s.real = stats(f.realMs);
    s.floor = stats(f.floorMs);
    s.frameRatio = stats(f.wallRatios).median;
    s.cpuRatio = stats(f.cpuRatios).median;
    s.minimum = stats(f.minimumMs);
    s.minimumCpu = stats(f.minimumCpuMs);
    s.minimumRatio = stats(f.minimumWallRatios).median;
    s.minimumCpuRatio = stats(f.minimumCpuRatios).median;
    s.realCpu = stats(f.realCpuMs);
    s.floorCpu = stats(f.floorCpuMs);
    s.loadRatio = bench.startUpMs / bench.bareRead.wallMs;
    s.loadCpuRatio = bench.startUpCpuMs / bench.bareRead.cpuMs;
    s.programPerFrame = allocFrames > 0 ? static_cast<double>(bench.allocs.program) / allocFrames : 0.0;
    s.driverPerFrame = allocFrames > 0 ? static_cast<double>(bench.allocs.driver) / allocFrames : 0.0;
    s.otherLoad = bench.startUpMs - loadTimes.ms[int(LoadPhase::ModelRead)] - loadTimes.ms[int(LoadPhase::Textures)] -
                  loadTimes.ms[int(LoadPhase::CollisionShapes)] - loadTimes.ms[int(LoadPhase::Meshes)] -
                  loadTimes.ms[int(LoadPhase::ShaderBuild)] - loadTimes.ms[int(LoadPhase::ShadowMaps)];
    return s;
}

void printSummary(const Bench& bench, const Figures& s) {
    const Options& options = bench.options;
    const FrameSamples& f = bench.frames;
    const glrecord::Summary& recorded = bench.recorded;
    std::printf(
        "quillmere-bench %dx%d: %d measured frames of each kind after %d warm-up frames, dt 1/60 s, Up held, render "
        "scale %.2f, shadow faces %d%s%s\n",
        windowWidth, windowHeight, options.frames, options.warmup, static_cast<double>(renderScale.scale()),
        renderScale.shadowFaces(), options.keyHelp ? ", key help shown" : "",
        options.debugOverlay ? ", debug overlay shown" : "");
    std::printf(
        "load: time to the first frame (initPhysics + initScene) %.1f ms = model reads %.1f + textures %.1f "
        "(of which image reads %.1f) + collision shapes %.1f + meshes %.1f + shader build %.1f + shadow maps %.1f + "
        "other %.1f\n",
        bench.startUpMs, loadTimes.ms[int(LoadPhase::ModelRead)], loadTimes.ms[int(LoadPhase::Textures)],
        loadTimes.ms[int(LoadPhase::ImageLoad)], loadTimes.ms[int(LoadPhase::CollisionShapes)],
        loadTimes.ms[int(LoadPhase::Meshes)], loadTimes.ms[int(LoadPhase::ShaderBuild)],
        loadTimes.ms[int(LoadPhase::ShadowMaps)], s.otherLoad);
    std::printf("load: bare read of the same files %.1f ms (%zu model reads, %zu image reads)\n", bench.bareRead.wallMs,
                loadTimes.models.size(), loadTimes.images.size());
    std::printf("load: CPU time: start-up %.1f ms, bare read %.1f ms\n", bench.startUpCpuMs, bench.bareRead.cpuMs);
    std::printf("load: first frame / bare read = %.2f wall clock, %.2f CPU time (target <= 1.5)\n", s.loadRatio,
                s.loadCpuRatio);
    std::printf("load: the first frame itself took %.1f ms (llvmpipe compiles its shader variants on first use)\n",
                bench.firstFrameMs);
    std::printf("frame: real  median %.2f ms, p95 %.2f (%.2f x the median), min %.2f, max %.2f\n", s.real.median,
                s.real.p95, s.real.median > 0 ? s.real.p95 / s.real.median : 0.0, s.real.min, s.real.max);
    std::printf(
        "frame: floor median %.2f ms, min %.2f, max %.2f (%zu draws, %zu clears, %zu uploads, "
        "%zu state calls replayed; %zu redundant calls dropped)\n",
        s.floor.median, s.floor.min, s.floor.max, recorded.draws, recorded.clears, recorded.uploads,
        recorded.stateCommands, recorded.droppedCalls);
    std::printf("frame: CPU time of the process per frame: real median %.2f ms, floor median %.2f ms\n",
                s.realCpu.median, s.floorCpu.median);
    std::printf(
        "frame: real / floor = %.3f wall clock, %.3f CPU time (medians of neighbouring pairs; "
        "target <= 1.10)\n",
        s.frameRatio, s.cpuRatio);
    std::printf(
        "frame: minimum-shading floor median %.2f ms, min %.2f, max %.2f; CPU time median %.2f ms "
        "(depth-only program in the depth passes, one texture fetch per fragment in the main pass, "
        "no blending)\n",
        s.minimum.median, s.minimum.min, s.minimum.max, s.minimumCpu.median);
    std::printf(
        "frame: real / minimum-shading floor = %.3f wall clock, %.3f CPU time (medians of neighbouring "
        "pairs; target <= 2.0)\n",
        s.minimumRatio, s.minimumCpuRatio);
    for (int p = 0; p < PartCount; ++p) {
        const Stats part = stats(f.partMs[p]);
        std::printf("part: %-40s median %7.2f ms, min %7.2f, max %7.2f", partNames[p], part.median, part.min, part.max);
        if (!f.partCpuMs[p].empty()) std::printf("; CPU time median %7.2f ms", stats(f.partCpuMs[p]).median);
        std::printf("\n");
    }
    const Stats stepsPerFrame = stats(bench.steps.stepsPerFrame);
    std::printf("steps: %.2f world steps of 1/60 s a frame (median; min %.0f, max %.0f), %.3f ms a step (median)\n",
                stepsPerFrame.median, stepsPerFrame.min, stepsPerFrame.max, stats(f.partMs[WorldStep]).median);
    if (bench.steps.checkedSteps > 0)
        std::printf(
            "steps: a kept run of %ld steps (%.2f s, Up held) driven again to check it in %.1f ms, %s; "
            "%.0f ms for a run of 20 s (target <= 1000)\n",
            bench.steps.checkedSteps, bench.steps.checkedSteps / 60.0, bench.steps.checkMs,
            bench.steps.verified ? "verified" : "NOT verified",
            bench.steps.checkMs * (20.0 * 60.0) / static_cast<double>(bench.steps.checkedSteps));
    std::vector<double> shadowMs(f.partMs[Shadow0].size());
    for (std::size_t i = 0; i < shadowMs.size(); ++i)
        shadowMs[i] = f.partMs[Shadow0][i] + f.partMs[Shadow1][i] + f.partMs[Shadow2][i];
    const Stats shadows = stats(shadowMs);
    std::printf("part: %-40s median %7.2f ms, min %7.2f, max %7.2f (target <= 2)\n", "shadow passes together",
                shadows.median, shadows.min, shadows.max);
    const CostTable& cost = bench.cost;
    if (!cost.lines.empty()) {
        const double mainPass = stats(cost.mainReplayMs).median;
        const double mainPassCpu = stats(cost.mainReplayCpuMs).median;
        std::printf(
            "cost: main pass of the replayed frame, median %.2f ms wall, %.2f ms CPU time (%d recorded frames, "
            "%zu replays); each line: the main pass without the part, and what it saves, medians of pairs\n",
            mainPass, mainPassCpu, options.costRounds, cost.mainReplayMs.size());
        for (const CostLine& line : cost.lines) {
            const double saved = stats(line.savedMs).median;
            const double savedCpu = stats(line.savedCpuMs).median;
            std::printf("cost: %-38s wall %7.2f ms, saves %6.2f (%5.1f %%); CPU %7.2f ms, saves %6.2f (%5.1f %%)\n",
                        line.name.c_str(), stats(line.withoutMs).median, saved,
                        mainPass > 0.0 ? 100.0 * saved / mainPass : 0.0, stats(line.withoutCpuMs).median, savedCpu,
                        mainPassCpu > 0.0 ? 100.0 * savedCpu / mainPassCpu : 0.0);
        }
    }
    if (alloccount::available())
        std::printf(
            "allocations per frame: %.1f in the program, %.1f in the GL driver and window system "
            "(over %d frames; target 0 in the program)\n",
            s.programPerFrame, s.driverPerFrame, options.allocFrames);
    else
        std::printf("allocations per frame: not counted in sanitizer builds\n");
    std::printf("floor picture: %ld of %d pixels differ from the real frame%s\n", bench.differing,
                readbackWidth * readbackHeight,
                recorded.unhandledCalls ? " (the frame made GL calls the recorder "
                                          "does not replay)"
                                        : "");
}

bool writeJson(const Bench& bench, const Figures& s) {
    const Options& options = bench.options;
    std::FILE* out = std::fopen(options.json.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "quillmere-bench: cannot write %s\n", options.json.c_str());
        return false;
    }
    std::fprintf(out, "{\n  \"width\": %d, \"height\": %d, \"frames\": %d, \"warmup\": %d,\n", windowWidth,
                 windowHeight, options.frames, options.warmup);
    std::fprintf(out,
                 "  \"load\": {\"start_up_ms\": %.3f, \"model_reads_ms\": %.3f, "
                 "\"textures_ms\": %.3f, \"image_reads_ms\": %.3f, \"collision_shapes_ms\": %.3f, "
                 "\"meshes_ms\": %.3f, \"shader_build_ms\": %.3f, \"shadow_maps_ms\": %.3f, \"first_frame_ms\": %.3f, "
                 "\"bare_read_ms\": %.3f, \"ratio\": %.4f, \"start_up_cpu_ms\": %.3f, \"bare_read_cpu_ms\": %.3f, "
                 "\"ratio_cpu\": %.4f},\n",
                 bench.startUpMs, loadTimes.ms[int(LoadPhase::ModelRead)], loadTimes.ms[int(LoadPhase::Textures)],
                 loadTimes.ms[int(LoadPhase::ImageLoad)], loadTimes.ms[int(LoadPhase::CollisionShapes)],
                 loadTimes.ms[int(LoadPhase::Meshes)], loadTimes.ms[int(LoadPhase::ShaderBuild)],
                 loadTimes.ms[int(LoadPhase::ShadowMaps)], bench.firstFrameMs, bench.bareRead.wallMs, s.loadRatio,
                 bench.startUpCpuMs, bench.bareRead.cpuMs, s.loadCpuRatio);
    std::fprintf(out, "  \"real\": %s,\n  \"floor\": %s,\n  \"real_over_floor\": %.4f,\n", jsonStats(s.real).c_str(),
                 jsonStats(s.floor).c_str(), s.frameRatio);
    std::fprintf(out, "  \"real_cpu\": %s,\n  \"floor_cpu\": %s,\n  \"real_over_floor_cpu\": %.4f,\n",
                 jsonStats(s.realCpu).c_str(), jsonStats(s.floorCpu).c_str(), s.cpuRatio);
    std::fprintf(out,
                 "  \"minimum_shading\": %s,\n  \"minimum_shading_cpu\": %s,\n"
                 "  \"real_over_minimum_shading\": %.4f,\n  \"real_over_minimum_shading_cpu\": %.4f,\n",
                 jsonStats(s.minimum).c_str(), jsonStats(s.minimumCpu).c_str(), s.minimumRatio, s.minimumCpuRatio);
    std::fprintf(out, "  \"parts\": {");
    for (int p = 0; p < PartCount; ++p)
        std::fprintf(out, "%s\n    \"%s\": %s", p ? "," : "", partKeys[p],
                     jsonStats(stats(bench.frames.partMs[p])).c_str());
    std::fprintf(out, "\n  },\n");
    const CostTable& cost = bench.cost;
    if (!cost.lines.empty()) {
        std::fprintf(out, "  \"shading_cost\": {\"main_pass\": %s, \"main_pass_cpu\": %s",
                     jsonStats(stats(cost.mainReplayMs)).c_str(), jsonStats(stats(cost.mainReplayCpuMs)).c_str());
        for (const CostLine& line : cost.lines)
            std::fprintf(out,
                         ",\n    \"%s\": {\"main_pass\": %s, \"saved\": %s, \"main_pass_cpu\": %s, "
                         "\"saved_cpu\": %s}",
                         line.key.c_str(), jsonStats(stats(line.withoutMs)).c_str(),
                         jsonStats(stats(line.savedMs)).c_str(), jsonStats(stats(line.withoutCpuMs)).c_str(),
                         jsonStats(stats(line.savedCpuMs)).c_str());
        std::fprintf(out, "\n  },\n");
    }
    std::fprintf(out, "  \"allocations_per_frame\": {\"counted\": %s, \"program\": %.2f, \"driver\": %.2f},\n",
                 alloccount::available() ? "true" : "false", s.programPerFrame, s.driverPerFrame);
    std::fprintf(out, "  \"floor_pixels_differing\": %ld\n}\n", bench.differing);
    std::fclose(out);
    return true;
}

// Releases what the run built; the floor is only meaningful when it draws
// the real frame's picture.
int finish(const Bench& bench) {
    for (GLuint program : bench.cost.programs) glDeleteProgram(program);
    cleanup();
    stopSound();
    stopWindowSystem();
    if (bench.differing != 0 || bench.recorded.unhandledCalls != 0) {
        std::fprintf(stderr, "quillmere-bench: the replayed floor is not the real frame\n");
        return 3;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Bench bench;
    if (!parseOptions(argc, argv, bench.options)) return 2;
    if (!bench.options.bareReadList.empty()) return bareReadMode(bench.options.bareReadList);
    bench.self = argv[0];

    if (!openWindow(bench) || !buildLevel(bench)) return 1;
    if (bench.options.loadOnly) {
        std::printf("load: level built in %.1f ms\n", bench.startUpMs);
        return 0;
    }
    showFirstFrame(bench);
    if (!warmUp(bench)) return 1;
    countAllocations(bench);
    compareFloorPicture(bench);
    measureFrames(bench);
    timeReplayCheck(bench);
    if (!priceShading(bench)) return 1;

    const Figures figures = summarise(bench);
    printSummary(bench, figures);
    if (!bench.options.json.empty() && !writeJson(bench, figures)) return 1;
    return finish(bench);
}
