// Where the game finds resources/ and the shader pair: the places in their
// order, the first complete one winning, the message that names them all,
// and the paths the level's files resolve to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/DataPaths.h"

using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// resources/ in `base`, the shader pair in `shaders`.
void fill(const fs::path& base, const fs::path& shaders, bool resources = true, bool vertex = true,
          bool fragment = true) {
    if (resources) fs::create_directories(base / "resources");
    if (vertex) touch(shaders / VertexShaderFile);
    if (fragment) touch(shaders / FragmentShaderFile);
}

// A scratch tree: play/work/ is the working directory (its shaders would be
// in play/Shader/), tree/bin/ holds the executable as in a build folder (its
// shaders in tree/bin/Shader/), and tree/share/quillmere is the installed
// data folder next to bin/.
class Places : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillmere-places-XXXXXX").string();
        root = fs::canonical(mkdtemp(pattern.data()));
        for (const char* folder : {"play/work", "tree/bin", "tree/share/quillmere"})
            fs::create_directories(root / folder);
        saved = fs::current_path();
        fs::current_path(root / "play/work");
        useGameData({"the working directory", "", "../Shader/"});
    }
    void TearDown() override {
        useGameData({"the working directory", "", "../Shader/"});
        fs::current_path(saved);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    std::vector<DataFolder> candidates() const { return dataFolderCandidates((root / "tree/bin").string()); }

    fs::path root, saved;
};

TEST_F(Places, AreLookedAtInOrder) {
    const std::vector<DataFolder> c = candidates();
    ASSERT_GE(c.size(), 3u);
    ASSERT_LE(c.size(), 4u);
    // The level set-up's own relative paths come first and stay unchanged.
    EXPECT_EQ(c[0].place, "the working directory");
    EXPECT_EQ(c[0].resources, "");
    EXPECT_EQ(c[0].shaders, "../Shader/");
    EXPECT_EQ(c[1].place, "beside the executable");
    EXPECT_EQ(c[1].resources, (root / "tree/bin").string() + "/");
    EXPECT_EQ(fs::path(c[1].shaders).lexically_normal(), root / "tree/bin/Shader/");
    EXPECT_EQ(c[2].place, "the installed data folder");
    EXPECT_EQ(c[2].resources, (root / "tree/share/quillmere").string() + "/");
    EXPECT_EQ(c[2].shaders, (root / "tree/share/quillmere/Shader").string() + "/");
    if (c.size() == 4) {
        EXPECT_EQ(c[3].place, "the configured data folder");
        EXPECT_NE(c[3].resources, c[2].resources);
    }
}

// A package puts the program in <prefix>/games, a plain install in
// <prefix>/bin: from either the installed data folder is <prefix>/share/quillmere.
TEST_F(Places, TheInstalledDataFolderIsFoundFromBinAndFromGames) {
    fill(root / "tree/share/quillmere", root / "tree/share/quillmere/Shader");
    for (const char* programFolder : {"tree/bin", "tree/games"}) {
        fs::create_directories(root / programFolder);
        DataFolder found;
        ASSERT_TRUE(findDataFolder(dataFolderCandidates((root / programFolder).string()), found)) << programFolder;
        EXPECT_EQ(found.place, "the installed data folder") << programFolder;
        EXPECT_EQ(found.resources, (root / "tree/share/quillmere").string() + "/") << programFolder;
    }
}

struct Layout {
    const char* name;
    void (*make)(const fs::path& root);
    int expected;  // index of the place chosen, -1 for none
};

void fillWork(const fs::path& r) { fill(r / "play/work", r / "play/Shader"); }
void fillBuildTree(const fs::path& r) { fill(r / "tree/bin", r / "tree/bin/Shader"); }
void fillInstalled(const fs::path& r) { fill(r / "tree/share/quillmere", r / "tree/share/quillmere/Shader"); }

const Layout layouts[] = {
    {"EverythingEverywhere",
     [](const fs::path& r) {
         fillWork(r);
         fillBuildTree(r);
         fillInstalled(r);
     },
     0},
    // resources/ alone in the working directory is not enough, and the
    // shaders of another place are not mixed with them.
    {"WorkingDirectoryWithoutShaders",
     [](const fs::path& r) {
         fs::create_directories(r / "play/work/resources");
         fillBuildTree(r);
         fillInstalled(r);
     },
     1},
    {"WorkingDirectoryWithoutFragmentShader",
     [](const fs::path& r) {
         fill(r / "play/work", r / "play/Shader", true, true, false);
         fillInstalled(r);
     },
     2},
    // A build folder holds its own Shader/; the shaders of the folder above
    // it belong to a source tree that need not be its own.
    {"BuildTreeWithShadersOnlyOneLevelUp",
     [](const fs::path& r) {
         fill(r / "tree/bin", r / "tree/Shader");
         fillInstalled(r);
     },
     2},
    {"BuildTreeWithoutResources",
     [](const fs::path& r) {
         fill(r / "tree/bin", r / "tree/bin/Shader", false);
         fillInstalled(r);
     },
     2},
    {"OnlyInstalled", fillInstalled, 2},
    {"ResourcesIsAFile",
     [](const fs::path& r) {
         touch(r / "play/work/resources");
         fill(r / "play/work", r / "play/Shader", false);
     },
     -1},
    {"Nothing", [](const fs::path&) {}, -1},
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class Choice : public Places, public ::testing::WithParamInterface<Layout> {};

TEST_P(Choice, IsTheFirstPlaceWithEverything) {
    GetParam().make(root);
    const std::vector<DataFolder> c = candidates();
    DataFolder found;
    if (GetParam().expected < 0) {
        // Nothing installed under the configured prefix either is part of
        // the case; a machine with the game installed there picks that.
        if (c.size() == 4 && missingData(c[3]).empty()) GTEST_SKIP() << "the game is installed at " << c[3].resources;
        EXPECT_FALSE(findDataFolder(c, found));
        return;
    }
    ASSERT_TRUE(findDataFolder(c, found));
    EXPECT_EQ(found.place, c[static_cast<size_t>(GetParam().expected)].place);
    EXPECT_EQ(found.resources, c[static_cast<size_t>(GetParam().expected)].resources);
    EXPECT_EQ(found.shaders, c[static_cast<size_t>(GetParam().expected)].shaders);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Choice, ::testing::ValuesIn(layouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Places, TheLostFilesMessageNamesEveryPlaceAndWhatItLacks) {
    fill(root / "play/work", root / "play/Shader", true, true, false);
    fill(root / "tree/bin", root / "tree/bin/Shader", false, true, false);
    const std::vector<DataFolder> c = candidates();
    const std::string message = lostDataMessage(c);
    EXPECT_EQ(message.rfind("ERROR: Could not find the game's files (resources/ and the shader pair "
                            "\"mult light blinn.vert\", \"mult light blinn.frag\"); looked in:\n",
                            0),
              0u)
        << message;
    const std::string r = root.string();
    EXPECT_THAT(message, HasSubstr("\n  the working directory: " + r + "/play/work/resources/ and " + r +
                                   "/play/Shader/ (missing \"mult light blinn.frag\")\n"));
    EXPECT_THAT(message, HasSubstr("\n  beside the executable: " + r + "/tree/bin/resources/ and " + r +
                                   "/tree/bin/Shader/ (missing resources/, \"mult light blinn.frag\")\n"));
    EXPECT_THAT(message, HasSubstr("\n  the installed data folder: " + r + "/tree/share/quillmere/resources/ and " + r +
                                   "/tree/share/quillmere/Shader/ (missing resources/, \"mult light blinn.vert\", "
                                   "\"mult light blinn.frag\")"));
    // One line per place after the first.
    EXPECT_EQ(static_cast<size_t>(std::count(message.begin(), message.end(), '\n')), c.size()) << message;
}

TEST_F(Places, LevelPathsResolveAgainstThePlaceInUse) {
    // The working directory: every path as the level wrote it.
    EXPECT_EQ(dataPath("./resources/cube.obj"), "./resources/cube.obj");
    EXPECT_EQ(shaderPath(VertexShaderFile), "../Shader/mult light blinn.vert");

    fillInstalled(root);
    DataFolder found;
    ASSERT_TRUE(findDataFolder(candidates(), found));
    useGameData(found);
    const std::string data = (root / "tree/share/quillmere").string();
    EXPECT_EQ(dataPath("./resources/cube.obj"), data + "/./resources/cube.obj");
    EXPECT_EQ(dataPath("resources/textures/cube.png"), data + "/resources/textures/cube.png");
    EXPECT_EQ(dataPath("/abs/tex.png"), "/abs/tex.png");
    EXPECT_EQ(shaderPath(FragmentShaderFile), data + "/Shader/mult light blinn.frag");
    EXPECT_TRUE(fs::is_regular_file(shaderPath(VertexShaderFile)));
    EXPECT_TRUE(fs::is_directory(dataPath("./resources")));
}

}  // namespace
