// Long-run driver: builds the real game in a small window and runs the real
// frame pass for a given number of frames while a seeded random script holds
// and releases keys through the keyboard's key-state seam. It watches what a
// long session could wear down: OpenGL error lines, the player's body after
// every respawn, and resident memory. With QUILLMERE_GL_DEBUG=1 it runs on a
// GL debug context, as the game would, and counts the debug output's error
// lines too.
//
//   quillmere-soak [frames] [seed] [width] [height] [logic]
//
// With "logic" as the fifth argument every frame after the first is the
// game's pass without its draw step, at a fixed dt of 1/60 s: clear, keys,
// particles, world update, swap and the GL error check. On a software renderer a drawn frame
// costs a second or more, which puts tens of thousands of them out of reach;
// the logic pass carries the same rules, respawns and particle buffers.
//
// The game's files are found as the game finds them, from any working
// directory. Prints one "soak:" summary block at the end; exits 1 if any check
// failed, 0 otherwise.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <streambuf>
#include <string>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <btBulletDynamicsCommon.h>

#include "core/DataPaths.h"
#include "app/GlDebug.h"
#include "app/Globals.h"
#include "app/Keyboard.h"
#include "app/Loop.h"
#include "app/Simulation.h"
#include "app/Startup.h"
#include "scene/Player.h"

namespace {

// Counts the lines that start with a prefix while passing everything on to
// the stream's original buffer (the game's console output stays as it is).
class LineCounter : public std::streambuf {
public:
    LineCounter(std::streambuf* target, const char* prefix1, const char* prefix2 = nullptr)
        : target(target), prefix{prefix1, prefix2} {}

    long count[2] = {0, 0};

protected:
    int overflow(int c) override {
        if (c == EOF) return target->pubsync() == 0 ? 0 : EOF;
        const char ch = static_cast<char>(c);
        if (ch == '\n') {
            column = 0;
            alive[0] = alive[1] = true;
        } else {
            for (int i = 0; i < 2; ++i) {
                if (!prefix[i] || !alive[i]) continue;
                if (prefix[i][column] == ch) {
                    if (prefix[i][column + 1] == '\0') {
                        ++count[i];
                        alive[i] = false;
                    }
                } else {
                    alive[i] = false;
                }
            }
            ++column;
        }
        return target->sputc(ch);
    }
    int sync() override { return target->pubsync(); }

private:
    std::streambuf* target;
    const char* prefix[2];
    bool alive[2] = {true, true};
    int column = 0;
};

// Keys the script plays with. Holding lengths are in frames.
struct ScriptKey {
    int key;
    double startChance;  // per frame while the key is up
    int minHold, maxHold;
};

const ScriptKey scriptKeys[] = {
    {GLFW_KEY_UP, 0.05, 20, 400},
    {GLFW_KEY_DOWN, 0.02, 5, 120},
    {GLFW_KEY_LEFT, 0.03, 5, 150},
    {GLFW_KEY_RIGHT, 0.03, 5, 150},
    {GLFW_KEY_PAGE_UP, 0.005, 5, 60},
    {GLFW_KEY_PAGE_DOWN, 0.005, 5, 60},
    {GLFW_KEY_W, 0.01, 5, 100},
    {GLFW_KEY_S, 0.01, 5, 100},
    {GLFW_KEY_A, 0.01, 5, 60},
    {GLFW_KEY_D, 0.01, 5, 60},
    {GLFW_KEY_SPACE, 0.003, 1, 20},
    {GLFW_KEY_C, 0.005, 5, 60},
    {GLFW_KEY_K, 0.004, 1, 30},
    {GLFW_KEY_F3, 0.003, 1, 4},
    {GLFW_KEY_F4, 0.003, 1, 4},
    {GLFW_KEY_F8, 0.003, 1, 4},
    {GLFW_KEY_F9, 0.003, 1, 4},
    {GLFW_KEY_F10, 0.004, 1, 30},
    {GLFW_KEY_KP_ADD, 0.002, 1, 5},
    {GLFW_KEY_KP_SUBTRACT, 0.002, 1, 8},
    {GLFW_KEY_KP_MULTIPLY, 0.002, 1, 5},
    {GLFW_KEY_KP_DIVIDE, 0.002, 1, 8},
    {GLFW_KEY_I, 0.004, 10, 200},
    {GLFW_KEY_O, 0.004, 10, 200},
    // Key help, frame-rate readout and pause: their text is drawn over
    // the frame, and a pause holds the world for a while.
    {GLFW_KEY_F1, 0.002, 1, 10},
    {GLFW_KEY_F2, 0.002, 1, 10},
    {GLFW_KEY_P, 0.001, 1, 10},
    // Keys without an effect must stay without one.
    {GLFW_KEY_F5, 0.002, 1, 10},
    {GLFW_KEY_F7, 0.002, 1, 10},
};
constexpr int scriptKeyCount = sizeof scriptKeys / sizeof scriptKeys[0];

bool keyHeld[GLFW_KEY_LAST + 1] = {};
int holdLeft[scriptKeyCount] = {};

bool scriptedKeyState(GLFWwindow*, int key) { return key >= 0 && key <= GLFW_KEY_LAST && keyHeld[key]; }

void advanceScript(std::mt19937& random) {
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (int i = 0; i < scriptKeyCount; ++i) {
        const ScriptKey& k = scriptKeys[i];
        if (holdLeft[i] > 0) {
            if (--holdLeft[i] == 0) keyHeld[k.key] = false;
            continue;
        }
        if (chance(random) < k.startChance) {
            holdLeft[i] = std::uniform_int_distribution<int>(k.minHold, k.maxHold)(random);
            keyHeld[k.key] = true;
        }
    }
    // A level turned too far throws the player off at once, again and again;
    // bring it back now and then so that the runs between respawns stay long.
    if (std::fabs(simulation->levelAngle()) > 0.8) {
        const int back = simulation->levelAngle() > 0 ? GLFW_KEY_O : GLFW_KEY_I;
        const int away = simulation->levelAngle() > 0 ? GLFW_KEY_I : GLFW_KEY_O;
        keyHeld[back] = true;
        keyHeld[away] = false;
    }
}

long residentKb() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return -1;
    long size = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    if (read != 2) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// SIGINT or SIGTERM end the run early, with the summary of the frames done.
volatile sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// Marks a body as seen, so that a body without the mark is a new one.
constexpr int seenMark = 0x5eed;

}  // namespace

int main(int argc, char** argv) {
    const long frames = argc > 1 ? std::atol(argv[1]) : 20000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    const int width = argc > 3 ? std::atoi(argv[3]) : 320;
    const int height = argc > 4 ? std::atoi(argv[4]) : 180;
    const bool logicOnly = argc > 5 && std::string(argv[5]) == "logic";
    // Memory is measured from frame 1000 on; a short logic run starts after
    // its first fifth instead. A short drawn run is not measured: the software
    // renderer compiles a new shader variant for each render state it meets
    // (wireframe, blending, debug lines), which in the first few hundred
    // frames of random toggles adds megabytes that a long run sees level off.
    const long baselineFrame = frames >= 5000 ? 1000 : logicOnly ? std::max(1L, frames / 5) : frames + 1;
    constexpr long maxGrowthKb = 2048;

    LineCounter errLines(std::cerr.rdbuf(), "GL:", "GL debug: error");
    LineCounter outLines(std::cout.rdbuf(), "GameOver", "YOU WON !");
    std::streambuf* const originalErr = std::cerr.rdbuf(&errLines);
    std::streambuf* const originalOut = std::cout.rdbuf(&outLines);

    // The game's files as the game finds them, from any working directory:
    // the soak is built one folder below the game.
    locateGameData(std::filesystem::path(executableFolder()).parent_path().string());
    WindowRequest request;
    request.width = width;
    request.height = height;
    request.debugContext = glDebugRequested();
    const OpenedWindow opened = openGameWindow(request);
    if (!opened.window) {
        std::fprintf(stderr, "soak: could not open a window with a GL 3.3 core context\n");
        return 2;
    }
    GLFWwindow* window = opened.window;
    buildGame(window);
    const int bodiesAtStart = simulation->world()->getNumCollisionObjects();
    playerObject->getRigidBody()->setUserIndex3(seenMark);

    keyStateQuery = scriptedKeyState;
    std::mt19937 random(seed);

    const double loopStart = glfwGetTime();
    LoopState state;
    // A logic run steps 1/60 s from its first frame on: the first frame's
    // time since start-up would otherwise make each run's console output
    // its own, and one seed should give one output to compare.
    if (logicOnly) state.fixedFrameTime = 1.0f / 60.0f;
    long respawns = 0, badBodyFrames = 0;
    long baselineKb = -1, peakKb = 0;
    long frame = 0;
    signal(SIGINT, requestStop);
    signal(SIGTERM, requestStop);
    for (frame = 1; frame <= frames && !stopRequested; ++frame) {
        advanceScript(random);
        // Even without drawing, the first frame is a whole one, as in the game:
        // it sets the renderer up.
        if (logicOnly && frame > 1) {
            beginPass(window, state);
            controlStep(window, state);
            worldStep(state);
            presentStep(window, state);
        } else {
            runFramePass(window, state);
        }

        btRigidBody* body = playerObject->getRigidBody();
        if (body->getUserIndex3() != seenMark) {
            ++respawns;
            body->setUserIndex3(seenMark);
        }
        // One body per object: a respawn must take the old body out and put
        // exactly one new one in.
        const btCollisionObjectArray& objects = simulation->world()->getCollisionObjectArray();
        int playerBodies = 0;
        for (int i = 0; i < objects.size(); ++i)
            if (objects[i] == body) ++playerBodies;
        if (playerBodies != 1 || objects.size() != bodiesAtStart) {
            if (badBodyFrames++ < 5)
                std::fprintf(stderr, "soak: frame %ld: %d player bodies, %d bodies in the world\n", frame, playerBodies,
                             objects.size());
        }

        if (frame == baselineFrame) baselineKb = residentKb();
        if (frame >= baselineFrame) {
            const long kb = residentKb();
            if (kb > peakKb) peakKb = kb;
        }
        if (frame % 1000 == 0)
            std::fprintf(stderr, "soak progress: frame %ld, %.0f s, %ld kB resident, %ld respawns\n", frame,
                         glfwGetTime() - loopStart, residentKb(), respawns);
    }
    --frame;
    const long endKb = residentKb();
    const double seconds = glfwGetTime() - loopStart;

    cleanup();
    stopWindowSystem();

    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(originalOut);
    std::cerr.rdbuf(originalErr);

    const long growthKb = baselineKb >= 0 ? endKb - baselineKb : 0;
    const long peakGrowthKb = baselineKb >= 0 ? peakKb - baselineKb : 0;
    const long glErrors = errLines.count[0] + errLines.count[1];
    std::printf("soak: frames %ld (%s, %.1f s, %.1f frames/s), seed %u\n", frame,
                logicOnly ? "logic only, dt 1/60 s" : "drawn", seconds, seconds > 0 ? frame / seconds : 0.0, seed);
    std::printf("soak: GL errors %ld\n", glErrors);
    std::printf("soak: respawns %ld (GameOver lines %ld, YOU WON lines %ld), frames with a wrong body count %ld\n",
                respawns, outLines.count[0], outLines.count[1], badBodyFrames);
    if (baselineKb >= 0)
        std::printf("soak: resident memory at frame %ld %ld kB, at the end %ld kB, growth %ld kB (peak %ld kB)\n",
                    baselineFrame, baselineKb, endKb, growthKb, peakGrowthKb);
    else
        std::printf("soak: fewer than %ld frames, memory growth not measured\n", baselineFrame);

#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed blocks back (its quarantine) and pads
    // every one, so resident memory says nothing about the game here; this
    // build's run is for what the sanitizers report.
    const bool memoryJudged = false;
    std::printf("soak: memory growth not judged under AddressSanitizer\n");
#else
    const bool memoryJudged = true;
#endif
    const bool ok = glErrors == 0 && badBodyFrames == 0 && (!memoryJudged || growthKb < maxGrowthKb);
    std::printf("soak: %s\n", ok ? "PASS" : "FAIL");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
