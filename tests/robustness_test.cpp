// The real game started with broken surroundings: folders missing, models
// and textures missing or replaced by broken files, shaders that do not
// compile or link, and command lines the other tests leave out. Every case
// runs the binary in a scratch copy of resources/ and Shader/ and either
// expects the fatal message with exit code 1, or expects a game that starts,
// takes a few seconds of held keys and ends with exit code 0 on Escape.
//
// Each test process gets an X server of its own, so that the keys it sends
// cannot reach the window of a game that another test runs at the same time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "OddEntries.h"
#include "core/FileGate.h"
#include "PrivateDisplay.h"

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1920x1080x24"));

const char* const models[] = {"skybox",  "cube", "New_gameDayFinWithCar", "sphere", "ausen", "innen",
                              "winText", "cloud"};

// Every model the level loads, the particle cloud once per player instance.
constexpr int objectsBuilt = 10;

std::string modelPath(const std::string& model) { return ".\\resources\\" + model + ".obj"; }

// A scratch folder laid out as the game expects: game/ is the working
// directory with its resources/, and Shader/ sits beside it. mkdtemp's
// folder is made canonical, as the game shows the places it looks in.
class Sandbox {
public:
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-robust-XXXXXX").string();
        root = fs::canonical(mkdtemp(pattern.data()));
        fs::create_directories(root / "game");
        fs::copy(fs::path(QUILLMERE_BINARY_DIR) / "resources", resources(), fs::copy_options::recursive);
        fs::copy(fs::path(QUILLMERE_SOURCE_DIR) / "Shader", shaders(), fs::copy_options::recursive);
    }
    ~Sandbox() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path game() const { return root / "game"; }
    fs::path top() const { return root; }
    // The game's binary alone in the sandbox's bin/: no build tree beside it
    // and no data folder installed next to it, so only the working directory
    // can hold its files.
    std::string loneGame() const {
        const fs::path exe = root / "bin" / "quillmere";
        if (!fs::exists(exe)) {
            fs::create_directories(exe.parent_path());
            std::error_code linkFailed;
            fs::create_hard_link(QUILLMERE_EXE, exe, linkFailed);
            if (linkFailed) fs::copy_file(QUILLMERE_EXE, exe);
        }
        return exe.string();
    }
    fs::path resources() const { return root / "game" / "resources"; }
    fs::path shaders() const { return root / "Shader"; }
    fs::path model(const std::string& name) const { return resources() / (name + ".obj"); }

    static void write(const fs::path& path, const std::string& text) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    fs::path root;
};

long countLines(const std::string& text, const std::string& line) {
    long n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
}

// Starts the game in the sandbox, waits for its first frame, holds keys for
// a few seconds and ends it with Escape. Checks that it ran all along, that
// no frame left a GL error and that it ended with exit code 0.
void playAndQuit(const Sandbox& box, GameProcess& game) {
    ASSERT_NE(game.waitForWindow(60000), 0u) << "no window; exit " << game.waitExit(0) << "\n" << game.err;
    // "wireframe: off" is written by the first frame.
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.err;

    // The key help and the readout first, so that every later frame also
    // draws text over whatever the broken content left.
    const std::vector<std::vector<std::string>> chords = {
        {"F1", "F2"},
        {"Up", "Left", "i", "Prior"},
        {"Down", "Right", "o", "Next"},
        {"F10", "k", "w", "a", "space"},
        {"Up", "F3", "F8", "F4", "s", "d", "c"},
    };
    for (const auto& chord : chords) {
        for (const std::string& key : chord) game.keyDown(key);
        game.pump(400);
        for (const std::string& key : chord) game.keyUp(key);
        ASSERT_FALSE(game.exited) << "ended while playing; out:\n" << game.out << "\nerr:\n" << game.err;
    }
    game.tapKey("Escape");
    const int code = game.waitExit(60000);
    EXPECT_EQ(code, 0) << "status " << game.status << "\nerr:\n" << game.err;
    EXPECT_THAT(game.err, Not(HasSubstr("GL: ")));
    EXPECT_EQ(countLines(game.out, "obj init"), objectsBuilt) << game.out;
    (void)box;
}

GameProcess startGame(const Sandbox& box, const testgame::Environment& environment = {}) {
    return GameProcess(QUILLMERE_EXE, {"320", "180"}, box.game().string(), environment);
}

// ---------------------------------------------------------------- folders

// Started from a folder that lacks resources/, the built game takes both
// the resources and the shaders from its build tree: the broken shader
// pair at ../Shader/ must not be mixed in.
TEST(MissingFolder, TheBuiltGameTakesItsFilesFromItsBuildTree) {
    Sandbox box;
    fs::remove_all(box.resources());
    Sandbox::write(box.shaders() / "mult light blinn.vert", "this is not GLSL\n");
    GameProcess game(QUILLMERE_EXE, {"320", "180"}, box.game().string());
    playAndQuit(box, game);
    EXPECT_THAT(game.out, Not(HasSubstr("Couldn't open file")));
    EXPECT_THAT(game.out, Not(HasSubstr("Couldn't load Image")));
}

struct FatalCase {
    const char* name;
    void (*breakIt)(const Sandbox&);
    const char* stderrStart;  // the first line(s) of standard error; null: the lost-files message
    bool exact;               // nothing else on standard error
    const char* lacking;      // for the lost-files message: what the working directory lacks
};

void noResources(const Sandbox& box) { fs::remove_all(box.resources()); }
void noShaderFolder(const Sandbox& box) { fs::remove_all(box.shaders()); }
void noFragmentFile(const Sandbox& box) { fs::remove(box.shaders() / "mult light blinn.frag"); }
void vertexDoesNotCompile(const Sandbox& box) {
    Sandbox::write(box.shaders() / "mult light blinn.vert", "#version 330 core\nvoid main() { gl_Position = nope; }\n");
}
void fragmentDoesNotCompile(const Sandbox& box) {
    const fs::path frag = box.shaders() / "mult light blinn.frag";
    Sandbox::write(frag, Sandbox::read(frag) + "\nthis is not GLSL\n");
}
// Both stages compile; the vertex stage has no main, which only the link
// can tell.
void programDoesNotLink(const Sandbox& box) {
    Sandbox::write(box.shaders() / "mult light blinn.vert",
                   "#version 330 core\nlayout(location = 3) in vec3 position;\nvoid notMain() { gl_Position = "
                   "vec4(position, 1.0); }\n");
}

// The data-folder search already takes only regular files as the shaders.
void fragmentIsAPipe(const Sandbox& box) {
    const fs::path frag = box.shaders() / "mult light blinn.frag";
    fs::remove(frag);
    ASSERT_EQ(mkfifo(frag.c_str(), 0600), 0);
}
void vertexOverBudget(const Sandbox& box) {
    fs::resize_file(box.shaders() / "mult light blinn.vert", fileBudget(FileKind::Shader) + 1);
}

const FatalCase fatalCases[] = {
    {"NoResources", noResources, nullptr, true, "resources/"},
    {"NoShaderFolder", noShaderFolder, nullptr, true, "\"mult light blinn.vert\", \"mult light blinn.frag\""},
    {"NoFragmentFile", noFragmentFile, nullptr, true, "\"mult light blinn.frag\""},
    {"VertexDoesNotCompile", vertexDoesNotCompile, "Failed to compile shader\n", false, nullptr},
    {"FragmentDoesNotCompile", fragmentDoesNotCompile, "Failed to compile shader\n", false, nullptr},
    {"ProgramDoesNotLink", programDoesNotLink, "Failed to link shader program\n", false, nullptr},
    {"FragmentIsAPipe", fragmentIsAPipe, nullptr, true, "\"mult light blinn.frag\""},
    {"VertexOverBudget", vertexOverBudget,
     "Failed to open shader file: ../Shader/mult light blinn.vert: too large: ", false, nullptr},
};

// Every place the lone game looks in, each with what it lacks; the place
// the build was configured to install to is checked only for its presence.
void expectLostFiles(const Sandbox& box, const FatalCase& c, const std::string& err) {
    const std::string r = box.top().string();
    const std::string pair = "\"mult light blinn.vert\", \"mult light blinn.frag\"";
    EXPECT_EQ(err.rfind("ERROR: Could not find the game's files (resources/ and the shader pair " + pair +
                            "); looked in:\n  the working directory: " + r + "/game/resources/ and " + r +
                            "/Shader/ (missing " + c.lacking + ")\n  beside the executable: " + r +
                            "/bin/resources/ and " + r + "/bin/Shader/ (missing resources/, " + pair +
                            ")\n  the installed data folder: " + r + "/share/quillmere/resources/ and " + r +
                            "/share/quillmere/Shader/ (missing resources/, " + pair + ")\n",
                        0),
              0u)
        << err;
    EXPECT_EQ(err.back(), '\n');
}

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalStart : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalStart, EndsWithItsMessageAndExitCode1) {
    const FatalCase& c = GetParam();
    Sandbox box;
    c.breakIt(box);
    GameProcess game(box.loneGame(), {"320", "180"}, box.game().string());
    EXPECT_EQ(game.waitExit(60000), 1) << game.err;
    if (!c.stderrStart) {
        expectLostFiles(box, c, game.err);
    } else if (c.exact) {
        EXPECT_EQ(game.err, c.stderrStart);
    } else {
        EXPECT_EQ(game.err.rfind(c.stderrStart, 0), 0u) << game.err;
        // The compiler's or linker's own words follow the message.
        EXPECT_GT(game.err.size(), std::string(c.stderrStart).size() + 1) << game.err;
    }
    EXPECT_THAT(game.out, Not(HasSubstr("obj init")));
    EXPECT_THAT(game.out, Not(HasSubstr("Press any key")));
}

INSTANTIATE_TEST_SUITE_P(Shaders, FatalStart, ::testing::ValuesIn(fatalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------------- models

class MissingModel : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingModel, IsReportedAndTheGamePlays) {
    Sandbox box;
    fs::remove(box.model(GetParam()));
    GameProcess game = startGame(box);
    playAndQuit(box, game);
    EXPECT_THAT(game.out, HasSubstr("Couldn't open file: " + modelPath(GetParam()) + "\n\n"));
    // The cube is both the player and the loose cube; the cloud is loaded by
    // both player instances.
    const std::string model = GetParam();
    EXPECT_EQ(countLines(game.out, "Couldn't open file: "), model == "cloud" || model == "cube" ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(EachModel, MissingModel, ::testing::ValuesIn(models),
                         [](const auto& info) { return std::string(info.param); });

TEST(MissingTextures, EveryOneIsReportedAndTheGamePlays) {
    Sandbox box;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.resources() / "textures"))
        names.push_back(entry.path().filename());
    ASSERT_FALSE(names.empty());
    fs::remove_all(box.resources() / "textures");
    GameProcess game = startGame(box);
    playAndQuit(box, game);
    for (const std::string& name : names)
        EXPECT_THAT(game.out, HasSubstr("Couldn't load Image: resources/textures/" + name + "\n"));
}

// A broken replacement for a model file, made from the original.
struct Breakage {
    const char* name;
    std::string (*make)(const std::string& original, const std::string& model);
};

std::string emptyFile(const std::string&, const std::string&) { return ""; }

std::string truncatedObj(const std::string& original, const std::string&) {
    // Cut in the middle of a line, as an interrupted copy would.
    return original.substr(0, original.size() / 2 + 3);
}

std::string randomBytes(const std::string&, const std::string&) {
    std::mt19937 random(7);
    std::string bytes(4096, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    return bytes;
}

std::string faceIndexOutOfRange(const std::string&, const std::string&) {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 99\nf 4 -9 2\nf 2 3 4\n";
}

std::string nanCoordinates(const std::string&, const std::string&) {
    return "v nan nan nan\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 -nan\nf 1 2 3\nf 2 3 4\nf 3 4 5\nf 1 4 5\n";
}

std::string hugeCoordinates(const std::string&, const std::string&) {
    return "v 3e38 3e38 3e38\nv -3e38 0 0\nv 0 1e30 0\nv 0 0 1e39\nv 1 1 1\nf 1 2 3\nf 2 3 4\nf 3 4 5\nf 1 4 5\n";
}

std::string linesAndPointsOnly(const std::string&, const std::string&) {
    return "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nl 1 2 3\nl 3 4\np 1\np 4\n";
}

// The material names a folder as its texture.
std::string textureIsADirectory(const std::string&, const std::string& model) {
    Sandbox::write(model + "-folder.mtl", "newmtl folder\nKd 1 1 1\nmap_Kd resources/textures\n");
    const std::string mtl = fs::path(model).filename().string() + "-folder.mtl";
    return "mtllib " + mtl +
           "\nusemtl folder\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nvt 0 0\nvt 1 0\nvt 0 1\n"
           "f 1/1 2/2 3/3\nf 2/2 3/3 4/1\nf 1/1 3/3 4/1\n";
}

const Breakage breakages[] = {
    {"Empty", emptyFile},
    {"Truncated", truncatedObj},
    {"RandomBytes", randomBytes},
    {"FaceIndexOutOfRange", faceIndexOutOfRange},
    {"NanCoordinates", nanCoordinates},
    {"HugeCoordinates", hugeCoordinates},
    {"LinesAndPointsOnly", linesAndPointsOnly},
    {"TextureIsADirectory", textureIsADirectory},
};

void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

// Which models a case breaks: all eight at once, or only the player's cube
// or only the level, the two whose bodies meet all the others.
struct Target {
    const char* name;
    std::vector<std::string> models;
};

const Target targets[] = {
    {"AllModels", std::vector<std::string>(std::begin(models), std::end(models))},
    {"Cube", {"cube"}},
    {"Level", {"New_gameDayFinWithCar"}},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class BrokenModel : public ::testing::TestWithParam<std::tuple<Breakage, Target>> {};

TEST_P(BrokenModel, TheGameStillPlays) {
    const auto& [breakage, target] = GetParam();
    Sandbox box;
    for (const std::string& model : target.models) {
        const fs::path path = box.model(model);
        const std::string original = Sandbox::read(path);
        ASSERT_FALSE(original.empty()) << model;
        Sandbox::write(path, breakage.make(original, (box.resources() / model).string()));
    }
    GameProcess game = startGame(box);
    playAndQuit(box, game);
    if (std::string(breakage.name) == "TextureIsADirectory") {
        EXPECT_THAT(game.out, HasSubstr("Couldn't load Image: resources/textures: not a regular file\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, BrokenModel,
                         ::testing::Combine(::testing::ValuesIn(breakages), ::testing::ValuesIn(targets)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// ------------------------------------------------- odd entries for files

// Something other than a plain file where the game expects one, as a stray
// entry in the data folder would be: the game must not wait on it, read it
// without end or hand it to a library. Each case puts the entry in place of
// a model, a material library, a level texture and the font at once.
using oddentries::OddEntry;
using oddentries::oddEntries;
using oddentries::oddReason;

class OddEntryForAFile : public ::testing::TestWithParam<OddEntry> {};

TEST_P(OddEntryForAFile, IsNamedOnceAndTheGamePlays) {
    const OddEntry& entry = GetParam();
    Sandbox box;
    struct Replaced {
        fs::path at;
        FileKind kind;
        std::string line;  // what the game says about it, from the start of the line
    };
    const Replaced replaced[] = {
        {box.model("sphere"), FileKind::Model, "Couldn't open file: " + modelPath("sphere") + ": "},
        // Assimp names the library by the folder it read the model from.
        {box.resources() / "ausen.mtl", FileKind::Material, "resources/ausen.mtl: "},
        {box.resources() / "textures" / "car.png", FileKind::Image,
         "Couldn't load Image: resources/textures/car.png: "},
        {box.resources() / "textures" / "font.png", FileKind::Image,
         "Couldn't load Image: resources/textures/font.png: "},
    };
    for (const Replaced& r : replaced) {
        fs::remove(r.at);
        ASSERT_NO_FATAL_FAILURE(entry.make(r.at, r.kind));
    }
    GameProcess game = startGame(box);
    playAndQuit(box, game);
    for (const Replaced& r : replaced) {
        const std::string line = r.line + oddReason(entry, r.kind) + "\n";
        std::size_t times = 0;
        for (std::size_t at = game.out.find(line); at != std::string::npos; at = game.out.find(line, at + 1)) ++times;
        EXPECT_EQ(times, 1u) << line << "\nout:\n" << game.out;
    }
}

INSTANTIATE_TEST_SUITE_P(InPlaceOfFiles, OddEntryForAFile, ::testing::ValuesIn(oddEntries),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------- GL debug output

// A fragment stage with one more sampler, which the game gives no unit: it
// stays on unit 0 beside the diffuse texture's sampler of another type, so
// every draw of the main pass fails.
void addStraySampler(const Sandbox& box) {
    const fs::path frag = box.shaders() / "mult light blinn.frag";
    std::string text = Sandbox::read(frag);
    const std::string out = "out vec4 fragColour;";
    const std::string main = "void main()";
    ASSERT_NE(text.rfind(out), std::string::npos);
    ASSERT_NE(text.rfind(main), std::string::npos);
    const std::string end = "#endif";
    ASSERT_NE(text.rfind(end), std::string::npos);
    text.replace(text.rfind(main), main.size(), "void shadedMain()");
    // The shading variant is the last part of the file, closed by its #endif;
    // the depth-only and the unlit variants before it stay as they are (the
    // lit draws of the main pass use the shading variant).
    text.replace(text.rfind(end), end.size(),
                 "void main() {\n    shadedMain();\n    strayColour = fragColour + 1e-6 * texture(strayVolume, "
                 "vec3(0.5));\n}\n#endif");
    text.replace(text.rfind(out), out.size(),
                 "out vec4 strayColour;\nuniform sampler3D strayVolume;\nvec4 fragColour;");
    Sandbox::write(frag, text);
}

TEST(GlDebugOutput, NamesTheFailingPassOnceWhileTheFrameLineRepeats) {
    Sandbox box;
    ASSERT_NO_FATAL_FAILURE(addStraySampler(box));
    GameProcess game = startGame(box, {{"QUILLMERE_GL_DEBUG", "1"}});
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    const std::string frameLine = "GL: Operation illegal in current state.\n";
    for (int i = 0; i < 600 && !game.exited && countLines(game.err, frameLine) < 3; ++i) game.pump(100);
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(60000), 0) << game.err;

    EXPECT_THAT(game.out, HasSubstr("GL debug output: on\n"));
    EXPECT_GE(countLines(game.err, frameLine), 3) << game.err;
    EXPECT_GE(countLines(game.err, "GL debug: error in the main pass: source API, type error, id "), 1) << game.err;
    // Each of those lines once, however many frames failed the same way.
    std::istringstream lines(game.err);
    std::map<std::string, int> seen;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("GL debug: ", 0) == 0) ++seen[line];
    EXPECT_FALSE(seen.empty());
    for (const auto& [line, times] : seen) EXPECT_EQ(times, 1) << line;
}

// ----------------------------------------------------------- command line

TEST(CommandLine, NoArgumentsGiveTheDefaultWindowAndNoSizeLines) {
    Sandbox box;
    GameProcess game(QUILLMERE_EXE, {}, box.game().string());
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.err;
    EXPECT_THAT(game.out, Not(HasSubstr("you are executing")));
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(60000), 0) << game.err;
}

TEST(CommandLine, WidthWithTrailingTextStillReadsItsNumber) {
    Sandbox box;
    GameProcess game(QUILLMERE_EXE, {"400x300", "200"}, box.game().string());
    ASSERT_NE(game.waitForWindow(60000), 0u) << game.err;
    EXPECT_TRUE(game.waitForOutput("\n400 200\n", 10000)) << game.out;
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 200);
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(60000), 0) << game.err;
}

}  // namespace
