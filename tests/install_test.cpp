// The game as users get it: installed into a prefix of its own with
// `cmake --install` and started from a folder that has nothing to do with it,
// its menu entry, software-centre listing, icon, manual and licence, and the
// Debian package that CPack makes from the same install rules, as Debian's
// own checker judges it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <regex>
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

const std::string appId = "org.quillmere.Quillmere";
const std::string desktopFile = "share/applications/" + appId + ".desktop";
const std::string metainfoFile = "share/metainfo/" + appId + ".metainfo.xml";

// Where each installed file may be: the executable (in `programFolder`), the
// data folder, the menu entry, the listing, the icons, the manual, the
// licence and the changelog. Nothing else (no tests, no tools).
bool belongsToTheGame(const std::string& file, const std::string& programFolder) {
    for (const char* prefix : {"share/quillmere/", "share/icons/hicolor/"})
        if (file.rfind(prefix, 0) == 0) return file.find(".stamp") == std::string::npos;
    return file == programFolder + "/quillmere" || file == desktopFile || file == metainfoFile ||
           file == "share/man/man6/quillmere.6.gz" || file == "share/doc/quillmere/copyright" ||
           file == "share/doc/quillmere/changelog.gz";
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The MIT licence's permission text in LICENSE, and the same paragraphs in
// the copyright file's licence stanza (one space of indent, "." for an empty
// line), each as plain lines.
std::string permissionText(const std::string& text, bool stanza) {
    std::string out;
    std::istringstream lines(text);
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        if (stanza && (line.empty() || line[0] != ' ')) {
            in = line == "License: Expat";
            continue;
        }
        if (stanza && in) line = line == " ." ? "" : line.substr(1);
        if (!stanza) in = in || line.rfind("Permission is hereby granted", 0) == 0;
        if (in) out += line + "\n";
    }
    return out;
}

// The checks of a tree that has the game's files under `prefix`: the
// licence and changelog, the listing, and each file where it belongs.
void expectInstalledTree(const fs::path& prefix, const std::string& programFolder) {
    EXPECT_NE(fs::status(prefix / programFolder / "quillmere").permissions() & fs::perms::owner_exec, fs::perms::none);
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
    for (const std::string& file : filesUnder(prefix)) EXPECT_TRUE(belongsToTheGame(file, programFolder)) << file;

    // The licence: the copyright file is in Debian's machine-readable format,
    // names the MIT (Expat) licence for every file and holds LICENSE's text.
    const std::string copyright = readFile(prefix / "share/doc/quillmere/copyright");
    EXPECT_THAT(copyright, HasSubstr("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    EXPECT_THAT(copyright, HasSubstr("\nFiles: *\nCopyright: 2026 the Quillmere developers\nLicense: Expat\n"));
    const std::string licence = permissionText(readFile(fs::path(QUILLMERE_SOURCE_DIR) / "LICENSE"), false);
    EXPECT_THAT(licence, HasSubstr("MERCHANTABILITY"));
    EXPECT_EQ(permissionText(copyright, true), licence);
}

// The top entry of a Debian changelog (gzip'd): its version and its date
// as YYYY-MM-DD.
std::pair<std::string, std::string> changelogTop(const fs::path& changelogGz, const fs::path& scratch) {
    const fs::path plain = scratch / "changelog";
    std::string output;
    EXPECT_EQ(
        run("gzip -dc " + quoted(changelogGz) + " > " + quoted(plain) + " && dpkg-parsechangelog -l " + quoted(plain) +
                " -S Version && date -u -d \"$(dpkg-parsechangelog -l " + quoted(plain) + " -S Date)\" +%F",
            output),
        0)
        << output;
    std::istringstream lines(output);
    std::pair<std::string, std::string> top;
    std::getline(lines, top.first);
    std::getline(lines, top.second);
    return top;
}

// Lines of a checker's output that start with one of `kinds` ("E: "),
// after any indent (appstreamcli validate-tree indents them under the
// file's name).
std::vector<std::string> linesOfKind(const std::string& output, std::initializer_list<const char*> kinds) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of(" \t"));
        for (const char* kind : kinds)
            if (line.rfind(kind, 0) == 0) found.push_back(line);
    }
    return found;
}

// The software-centre listing: AppStream's validator passes it with neither
// an error nor a warning, alone and with the tree it is installed in (the
// launchable's desktop file, the icon), and what it says agrees with the
// project: the id is the desktop file's name, the release is this version
// on the changelog's date, the binary it provides is the installed one.
void expectListing(const fs::path& prefix, const std::string& programFolder) {
    std::string output;
    const fs::path metainfo = prefix / metainfoFile;
    EXPECT_EQ(run("appstreamcli validate --no-net --explain " + quoted(metainfo), output), 0) << output;
    EXPECT_THAT(linesOfKind(output, {"E: ", "W: "}), ::testing::IsEmpty()) << output;
    EXPECT_EQ(run("appstreamcli validate-tree --no-net " + quoted(prefix), output), 0) << output;
    EXPECT_THAT(linesOfKind(output, {"E: ", "W: "}), ::testing::IsEmpty()) << output;

    const std::string listing = readFile(metainfo);
    for (const std::string& part :
         {std::string("<component type=\"desktop-application\">"), "<id>" + appId + "</id>",
          "<launchable type=\"desktop-id\">" + appId + ".desktop</launchable>",
          std::string("<binary>quillmere</binary>"), std::string("<content_rating type=\"oars-1.1\""),
          std::string("<project_license>MIT</project_license>")})
        EXPECT_THAT(listing, HasSubstr(part));
    EXPECT_TRUE(fs::is_regular_file(prefix / desktopFile));
    EXPECT_TRUE(fs::is_regular_file(prefix / programFolder / "quillmere"));
    // Every screenshot has a caption.
    const std::regex screenshot("<screenshot[ >]([\\s\\S]*?)</screenshot>");
    long screenshots = 0;
    for (auto it = std::sregex_iterator(listing.begin(), listing.end(), screenshot); it != std::sregex_iterator();
         ++it, ++screenshots)
        EXPECT_TRUE(std::regex_search((*it)[1].str(), std::regex("<caption>[^<]+</caption>"))) << (*it)[1].str();
    EXPECT_GE(screenshots, 1);

    Scratch scratch;
    const auto [version, date] = changelogTop(prefix / "share/doc/quillmere/changelog.gz", scratch.root);
    EXPECT_EQ(version, QUILLMERE_PROJECT_VERSION);
    EXPECT_THAT(listing, HasSubstr("<release version=\"" + version + "\" date=\"" + date + "\">"));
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
    expectInstalledTree(prefix, "bin");
    expectListing(prefix, "bin");

    // The menu entry: valid, and naming the installed command and icon.
    const fs::path desktop = prefix / desktopFile;
    EXPECT_EQ(run("desktop-file-validate " + quoted(desktop), output), 0) << output;
    EXPECT_EQ(output, "");
    std::ifstream entryFile(desktop);
    const std::string entry((std::istreambuf_iterator<char>(entryFile)), {});
    for (const char* line :
         {"\nExec=quillmere\n", "\nIcon=quillmere\n", "\nCategories=Game;ActionGame;\n", "\nTerminal=false\n"})
        EXPECT_THAT(entry, HasSubstr(line));

    // The manual page formats without a warning and is the game's, section 6.
    const fs::path manual = prefix / "share/man/man6/quillmere.6.gz";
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
// package's root ("usr/games/quillmere"); names may hold spaces.
std::set<std::string> packagedFiles(const std::string& listing) {
    std::set<std::string> files;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" ./");
        if (!line.empty() && line[0] == '-' && at != std::string::npos) files.insert(line.substr(at + 3));
    }
    return files;
}

// The package, made once for the tests below from the build's CPack rules.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new Scratch;
        std::string output;
        ASSERT_EQ(run("cd " + quoted(scratch->root) + " && " + QUILLMERE_CPACK + " -G DEB --config " +
                          quoted(fs::path(QUILLMERE_BINARY_DIR) / "CPackConfig.cmake") + " -B " +
                          quoted(scratch->root / "out"),
                      output),
                  0)
            << output;
        for (const auto& entry : fs::directory_iterator(scratch->root / "out"))
            if (entry.path().extension() == ".deb") deb = entry.path();
        ASSERT_FALSE(deb.empty()) << output;
    }
    static void TearDownTestSuite() {
        delete scratch;
        scratch = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(deb.empty()) << "no package was made"; }

    static Scratch* scratch;
    static fs::path deb;
};
Scratch* Package::scratch = nullptr;
fs::path Package::deb;

TEST_F(Package, TheDebHoldsTheInstalledTreeUnderUsrWithTheGameInGamesAndNamesItsLibraries) {
    std::string output;
    EXPECT_EQ(deb.filename().string().rfind(std::string("quillmere_") + QUILLMERE_PROJECT_VERSION + "_", 0), 0u) << deb;

    ASSERT_EQ(run("dpkg-deb -f " + quoted(deb) + " Package Version Section Maintainer Depends", output), 0) << output;
    EXPECT_THAT(output, HasSubstr("Package: quillmere\n"));
    EXPECT_THAT(output, HasSubstr(std::string("Version: ") + QUILLMERE_PROJECT_VERSION + "\n"));
    EXPECT_THAT(output, HasSubstr("Section: games\n"));
    // The project answers for the package, not a person, at an address a
    // mail could reach.
    EXPECT_THAT(output, HasSubstr("Maintainer: Quillmere developers <"));
    EXPECT_THAT(output, Not(HasSubstr("localhost")));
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

    // The same files as an install, under /usr, with the program in games/.
    ASSERT_EQ(run("dpkg-deb -c " + quoted(deb), output), 0) << output;
    const std::set<std::string> packaged = packagedFiles(output);
    for (const std::string& file :
         {std::string("games/quillmere"), desktopFile, metainfoFile, std::string("share/man/man6/quillmere.6.gz"),
          std::string("share/doc/quillmere/copyright"), std::string("share/doc/quillmere/changelog.gz"),
          std::string("share/quillmere/Shader/mult light blinn.vert"),
          std::string("share/quillmere/Shader/mult light blinn.frag"),
          std::string("share/quillmere/resources/cube.obj"), std::string("share/quillmere/resources/textures/cube.png"),
          std::string("share/icons/hicolor/48x48/apps/quillmere.png")})
        EXPECT_EQ(packaged.count("usr/" + file), 1u) << file << "\n" << output;
    for (const std::string& file : packaged)
        EXPECT_TRUE(file.rfind("usr/", 0) == 0 && belongsToTheGame(file.substr(4), "games")) << file;
    EXPECT_THAT(output, Not(HasSubstr("./usr/bin/"))) << "an empty bin/ left in the package";

    // Unpacked anywhere, the packaged game answers from its own folder and
    // finds its files in share/ beside games/.
    const fs::path unpacked = scratch->root / "unpacked";
    ASSERT_EQ(run("dpkg-deb -x " + quoted(deb) + " " + quoted(unpacked), output), 0) << output;
    expectInstalledTree(unpacked / "usr", "games");
    expectListing(unpacked / "usr", "games");
    ASSERT_EQ(run(quoted(unpacked / "usr/games/quillmere") + " --version", output), 0) << output;
    EXPECT_EQ(output, std::string("quillmere ") + QUILLMERE_PROJECT_VERSION + "\n");
    ASSERT_EQ(run("cd / && " + quoted(unpacked / "usr/games/quillmere") + " --help", output), 0) << output;
    EXPECT_THAT(output,
                HasSubstr("the installed data folder: " + (unpacked / "usr/share/quillmere/resources").string()));
}

// The warnings packaging/lintian-warnings.txt explains: the first word of
// each line that is not a comment, with at least a word of reason after it.
std::set<std::string> explainedWarnings() {
    std::set<std::string> tags;
    std::istringstream lines(readFile(fs::path(QUILLMERE_SOURCE_DIR) / "packaging/lintian-warnings.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string tag, reason;
        if (!(words >> tag) || tag[0] == '#') continue;
        EXPECT_TRUE(static_cast<bool>(words >> reason)) << "no reason given for " << tag;
        tags.insert(tag);
    }
    return tags;
}

// Debian's own package checker, as a packager runs it: no error, and no
// warning that packaging/ does not explain. Its tags differ between the
// lintian of Debian 12 and 13, so the test judges by kind, not by a list.
TEST_F(Package, LintianFindsNoErrorAndNoUnexplainedWarning) {
    std::string output;
    const int code = run("lintian " + quoted(deb), output);
    EXPECT_THAT(linesOfKind(output, {"E: "}), ::testing::IsEmpty()) << output;
    const std::set<std::string> explained = explainedWarnings();
    for (const std::string& line : linesOfKind(output, {"W: "})) {
        // "W: quillmere: tag-name [context]"
        std::istringstream words(line);
        std::string kind, package, tag;
        words >> kind >> package >> tag;
        EXPECT_EQ(explained.count(tag), 1u) << "unexplained: " << line;
    }
    // 0: nothing at the level lintian fails on (errors); anything else is
    // lintian itself failing, such as a package it cannot read.
    EXPECT_EQ(code, 0) << output;
    EXPECT_THAT(output, Not(HasSubstr("internal error")));
}

}  // namespace
