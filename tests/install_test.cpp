// The game as users get it: installed into a prefix of its own with
// `cmake --install` and started from a folder that has nothing to do with it,
// its menu entry, icon and manual, and the Debian package that CPack makes
// from the same install rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "GameProcess.h"
#include "PrivateDisplay.h"
#include "core/SoundFiles.h"

using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

namespace {

const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

const int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const char* const models[] = {"skybox",  "cube", "New_gameDayFinWithCar", "sphere", "ausen", "innen",
                              "winText", "cloud"};

// Runs a shell command; its exit code, with standard output and error in `output`.
int run(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "quillmere-install-XXXXXX").string();
        root = fs::canonical(mkdtemp(pattern.data()));
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path root;
};

// Regular files under `folder`, relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// Width and height from a PNG's header; 0 x 0 when it is not a PNG.
std::pair<int, int> pngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!in || !std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR")
        return {0, 0};
    auto be = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    return {be(16), be(20)};
}

// Where each installed file may be: the executable, the data folder, the
// menu entry, the icons and the manual. Nothing else (no tests, no tools).
bool belongsToTheGame(const std::string& file) {
    for (const char* prefix : {"share/quillmere/", "share/icons/hicolor/"})
        if (file.rfind(prefix, 0) == 0) return file.find(".stamp") == std::string::npos;
    return file == "bin/quillmere" || file == "share/applications/quillmere.desktop" ||
           file == "share/man/man6/quillmere.6";
}

void expectInstalledTree(const fs::path& prefix) {
    EXPECT_NE(fs::status(prefix / "bin/quillmere").permissions() & fs::perms::owner_exec, fs::perms::none);
    for (const char* model : models)
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/quillmere/resources" / (std::string(model) + ".obj"))) << model;
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/quillmere/resources/textures/cube.png"));
    for (const soundfiles::SoundFile& sound : soundfiles::Files)
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/quillmere/resources" / sound.file)) << sound.file;
    for (const char* shader : {"mult light blinn.vert", "mult light blinn.frag"})
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/quillmere/Shader" / shader)) << shader;
    for (int size : iconSizes) {
        const std::string n = std::to_string(size);
        EXPECT_EQ(pngSize(prefix / "share/icons/hicolor" / (n + "x" + n) / "apps/quillmere.png"),
                  std::make_pair(size, size))
            << size;
    }
    for (const std::string& file : filesUnder(prefix)) EXPECT_TRUE(belongsToTheGame(file)) << file;
}

TEST(Install, TheInstalledGameHasItsEntryIconAndManualAndRunsFromAnyFolder) {
    Scratch scratch;
    const fs::path prefix = scratch.root / "prefix";
    std::string output;
    ASSERT_EQ(
        run(std::string(QUILLMERE_CMAKE) + " --install " + quoted(QUILLMERE_BINARY_DIR) + " --prefix " + quoted(prefix),
            output),
        0)
        << output;
    expectInstalledTree(prefix);

    // The menu entry: valid, and naming the installed command and icon.
    const fs::path desktop = prefix / "share/applications/quillmere.desktop";
    EXPECT_EQ(run("desktop-file-validate " + quoted(desktop), output), 0) << output;
    EXPECT_EQ(output, "");
    std::ifstream entryFile(desktop);
    const std::string entry((std::istreambuf_iterator<char>(entryFile)), {});
    for (const char* line :
         {"\nExec=quillmere\n", "\nIcon=quillmere\n", "\nCategories=Game;ActionGame;\n", "\nTerminal=false\n"})
        EXPECT_THAT(entry, HasSubstr(line));

    // The manual page formats without a warning and is the game's, section 6.
    const fs::path manual = prefix / "share/man/man6/quillmere.6";
    EXPECT_EQ(run("MANWIDTH=80 man --warnings -l " + quoted(manual) + " 2>&1 >/dev/null", output), 0);
    EXPECT_EQ(output, "");
    EXPECT_EQ(run("MANWIDTH=80 man -l " + quoted(manual), output), 0);
    EXPECT_THAT(output, HasSubstr("quillmere - push a cube"));
    EXPECT_THAT(output, HasSubstr(std::string("Quillmere ") + QUILLMERE_PROJECT_VERSION));

    // Started from an empty folder elsewhere: the whole level loads from the
    // installed data folder, the first frame is drawn, Escape ends it.
    const fs::path elsewhere = scratch.root / "elsewhere";
    fs::create_directories(elsewhere);
    GameProcess game((prefix / "bin/quillmere").string(), {"320", "180"}, elsewhere.string());
    ASSERT_NE(game.waitForWindow(60000), 0u) << "exit " << game.waitExit(0) << "\n" << game.err;
    ASSERT_TRUE(game.waitForOutput("wireframe: off\n", 60000)) << game.out << game.err;
    game.tapKey("Escape");
    const int code = game.waitExit(60000);
    EXPECT_EQ(code, 0) << game.err;
    EXPECT_EQ(game.err, "");
    EXPECT_THAT(game.out, Not(HasSubstr("Couldn't")));
    long objects = 0;
    for (size_t at = game.out.find("obj init"); at != std::string::npos; at = game.out.find("obj init", at + 1))
        ++objects;
    EXPECT_EQ(objects, 10) << game.out;
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The package names in a Depends field ("libc6 (>= 2.34), libglx0 | x").
std::set<std::string> packageNames(const std::string& field) {
    std::set<std::string> names;
    std::string name;
    bool inName = true;
    for (char c : field + ",") {
        if (c == ',' || c == '|') {
            if (!name.empty()) names.insert(name);
            name.clear();
            inName = true;
        } else if (c == ' ' || c == '(') {
            if (!name.empty()) inName = false;
        } else if (inName) {
            name += c;
        }
    }
    return names;
}

// The lines of `dpkg-deb -c` that are regular files, as paths below the
// package's root ("usr/bin/quillmere"); names may hold spaces.
std::set<std::string> packagedFiles(const std::string& listing) {
    std::set<std::string> files;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" ./");
        if (!line.empty() && line[0] == '-' && at != std::string::npos) files.insert(line.substr(at + 3));
    }
    return files;
}

TEST(Package, TheDebHoldsTheInstalledTreeUnderUsrAndNamesItsLibraries) {
    Scratch scratch;
    std::string output;
    ASSERT_EQ(
        run("cd " + quoted(scratch.root) + " && " + QUILLMERE_CPACK + " -G DEB --config " +
                quoted(fs::path(QUILLMERE_BINARY_DIR) / "CPackConfig.cmake") + " -B " + quoted(scratch.root / "out"),
            output),
        0)
        << output;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(scratch.root / "out"))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << output;
    EXPECT_EQ(deb.filename().string().rfind(std::string("quillmere_") + QUILLMERE_PROJECT_VERSION + "_", 0), 0u) << deb;

    ASSERT_EQ(run("dpkg-deb -f " + quoted(deb) + " Package Version Section Depends", output), 0) << output;
    EXPECT_THAT(output, HasSubstr("Package: quillmere\n"));
    EXPECT_THAT(output, HasSubstr(std::string("Version: ") + QUILLMERE_PROJECT_VERSION + "\n"));
    EXPECT_THAT(output, HasSubstr("Section: games\n"));
    const size_t depends = output.find("Depends: ");
    ASSERT_NE(depends, std::string::npos) << output;
    // Each run-time library by its Debian package: GLFW, GLEW, Bullet,
    // Assimp, DevIL, the GL loader (libOpenGL, and GLX that GLFW opens).
    const std::set<std::string> names =
        packageNames(output.substr(depends + 9, output.find('\n', depends) - depends - 9));
    for (const char* package : {"libglfw3", "libglew2.2", "libbullet3.24", "libassimp5", "libdevil1c2", "libopengl0",
                                "libglx0", "libstdc++6", "libc6"})
        // Debian 13 renamed some libraries for the 64-bit time transition
        // (libbullet3.24t64): either name is the same library.
        EXPECT_EQ(names.count(package) + names.count(std::string(package) + "t64"), 1u)
            << package << " missing in " << output;

    // The same files as an install, under /usr.
    ASSERT_EQ(run("dpkg-deb -c " + quoted(deb), output), 0) << output;
    const std::set<std::string> packaged = packagedFiles(output);
    std::set<std::string> expected;
    for (const char* file :
         {"bin/quillmere", "share/applications/quillmere.desktop", "share/man/man6/quillmere.6",
          "share/quillmere/Shader/mult light blinn.vert", "share/quillmere/Shader/mult light blinn.frag",
          "share/quillmere/resources/cube.obj", "share/quillmere/resources/textures/cube.png",
          "share/icons/hicolor/48x48/apps/quillmere.png"})
        EXPECT_EQ(packaged.count(std::string("usr/") + file), 1u) << file << "\n" << output;
    for (const std::string& file : packaged)
        EXPECT_TRUE(file.rfind("usr/", 0) == 0 && belongsToTheGame(file.substr(4))) << file;

    // Unpacked anywhere, the packaged game answers from its own folder.
    const fs::path unpacked = scratch.root / "unpacked";
    ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(unpacked), output), 0) << output;
    expectInstalledTree(unpacked / "usr");
    ASSERT_EQ(run(quoted(unpacked / "usr/bin/quillmere") + " --version", output), 0) << output;
    EXPECT_EQ(output, std::string("quillmere ") + QUILLMERE_PROJECT_VERSION + "\n");
    ASSERT_EQ(run("cd / && " + quoted(unpacked / "usr/bin/quillmere") + " --help", output), 0) << output;
    EXPECT_THAT(output,
                HasSubstr("the installed data folder: " + (unpacked / "usr/share/quillmere/resources").string()));
}

}  // namespace
