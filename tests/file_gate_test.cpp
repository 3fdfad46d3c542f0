// The gate every data file passes: odd entries in place of a file are
// refused with their reason and never block, regular files come back whole,
// and a model's material library that is an odd entry is named while the
// model still loads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "OddEntries.h"
#include "core/FileGate.h"
#include "scene/ModelFiles.h"
#include "scene/ModelImport.h"

using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Owns one temporary folder for its lifetime. A test that makes one inside a loop gives each pass
// an empty folder, so entries of the same name cannot clash.
class Scratch {
public:
    Scratch() {
        // mkdtemp overwrites the six X in place with a unique suffix, so the pattern has to be a
        // writable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "quillmere-gate-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Scratch() {
        // The overload taking an error code does not throw on a file system error, which keeps a
        // failed clean-up from ending the test program out of a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path operator/(const std::string& name) const { return root / name; }
    static void write(const fs::path& path, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file when write returns. Binary mode stores the bytes as given.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

private:
    fs::path root;
};

using oddentries::OddEntry;
using oddentries::oddEntries;
using oddentries::oddReason;

// The kinds the odd entry test loops over. The list is kept by hand: a kind added to FileKind is
// not covered there until it is added here.
const FileKind kinds[] = {FileKind::Model, FileKind::Material, FileKind::Image, FileKind::Shader,
                          FileKind::Sound, FileKind::Records,  FileKind::Replay};

class OddEntryTest : public ::testing::TestWithParam<OddEntry> {};

TEST_P(OddEntryTest, IsRefusedWithItsReasonForEveryKind) {
    const OddEntry& entry = GetParam();
    for (FileKind kind : kinds) {
        // Both the making of the entry and the expected reason take the kind, so the entry is
        // built afresh in a new folder for each one.
        Scratch scratch;
        const fs::path at = scratch / "entry";
        // Stops the test if making the entry fails fatally, since the gate would otherwise be
        // judged on an entry that is not there.
        ASSERT_NO_FATAL_FAILURE(entry.make(at, kind));
        // A gate that waited on the pipe or read /dev/zero would never come
        // back: the alarm ends the test instead of hanging it.
        alarm(20);
        const GatedFile file = readGatedFile(at.string(), kind);
        alarm(0);
        EXPECT_FALSE(file.ok);
        // Missing is kept for a name with nothing under it. An odd entry does exist, so it has to
        // come back as refused, with a reason.
        EXPECT_FALSE(file.missing);
        EXPECT_TRUE(file.bytes.empty());
        EXPECT_EQ(file.reason, oddReason(entry, kind)) << static_cast<int>(kind);
    }
}

INSTANTIATE_TEST_SUITE_P(InPlaceOfAFile, OddEntryTest, ::testing::ValuesIn(oddEntries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileGate, ReadsARegularFileWholeAlsoThroughALink) {
    Scratch scratch;
    std::string bytes = "v 0 0 0\n";
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would be empty. With the 8 bytes before and the 100000 after, the file holds 100011 bytes.
    bytes += std::string("\0\xff\x01", 3);
    bytes += std::string(100000, 'x');
    Scratch::write(scratch / "file", bytes);
    // The target is relative, so it is resolved from the link's own folder and not from the test's
    // working directory.
    fs::create_symlink("file", scratch / "link");
    for (const char* name : {"file", "link"}) {
        const GatedFile file = readGatedFile((scratch / name).string(), FileKind::Model);
        EXPECT_TRUE(file.ok) << name << ": " << file.reason;
        EXPECT_EQ(file.bytes, bytes) << name;
        EXPECT_EQ(file.reason, "");
    }
}

TEST(FileGate, AFileOfExactlyTheBudgetPasses) {
    Scratch scratch;
    const fs::path at = scratch / "shader";
    Scratch::write(at, "x");
    // Grows the one-byte file to the budget, filling with zero bytes. The limit is inclusive: a
    // size equal to the budget still passes, and all of it is returned.
    fs::resize_file(at, fileBudget(FileKind::Shader));
    const GatedFile file = readGatedFile(at.string(), FileKind::Shader);
    EXPECT_TRUE(file.ok) << file.reason;
    EXPECT_EQ(file.bytes.size(), fileBudget(FileKind::Shader));
}

TEST(FileGate, NothingUnderTheNameIsMissingNotRefused) {
    Scratch scratch;
    // An empty path counts as missing too, just like a name that does not exist.
    for (const std::string& path : {(scratch / "absent").string(), std::string()}) {
        const GatedFile file = readGatedFile(path, FileKind::Image);
        EXPECT_FALSE(file.ok);
        EXPECT_TRUE(file.missing) << path;
        EXPECT_EQ(file.reason, "");
    }
}

TEST(FileGate, AnUnreadableFileSaysWhy) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    Scratch scratch;
    const fs::path at = scratch / "locked";
    Scratch::write(at, "x");
    // Without any permission bits the open fails for an ordinary user. The folder can still be
    // removed afterwards, because deleting a file needs rights on its folder, not on the file.
    fs::permissions(at, fs::perms::none);
    const GatedFile file = readGatedFile(at.string(), FileKind::Records);
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.reason, "cannot open: Permission denied");
}

// ------------------------------------------------------ model and material

const char* const triangleObj = "mtllib tri.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// The library reaches Assimp through the gate, also when statements come
// before its first newmtl: texture statements there made Assimp write
// through a null material, and the game crashed on such a file.
TEST(ModelFiles, TheMaterialLibraryComesThroughTheGate) {
    // What comes before newmtl in each library. The empty lead is the plain case; the last one
    // sets green before any material exists, to show that it does not end up in red.
    const char* const leads[] = {
        "", "map_Kd a.png\n", "map_d a\n", "map_Ks a\n", "bump -bm 1 a\n", "map_Kd -clamp on a\n", "Kd 0 1 0\n"};
    for (const char* lead : leads) {
        SCOPED_TRACE(lead);
        Scratch scratch;
        Scratch::write(scratch / "tri.obj", triangleObj);
        Scratch::write(scratch / "tri.mtl", std::string(lead) + "newmtl red\nKd 1 0 0\n");
        Assimp::Importer importer;
        ::testing::internal::CaptureStdout();
        const aiScene* scene =
            gx::scene::readModel(importer, (scratch / "tri.obj").string(), "tri.obj", gx::scene::ModelImportFlags);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        // The mesh wears the material it names, untextured.
        const aiMaterial* material = scene->mMaterials[scene->mMeshes[0]->mMaterialIndex];
        aiColor4D diffuse;
        ASSERT_EQ(aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &diffuse), AI_SUCCESS);
        // Red's own Kd 1 0 0 has to win. Had the lead Kd 0 1 0 replaced it, r would be 0 and g
        // would be 1.
        EXPECT_EQ(diffuse.r, 1.0f);
        EXPECT_EQ(diffuse.g, 0.0f);
        EXPECT_EQ(material->GetTextureCount(aiTextureType_DIFFUSE), 0u);
    }
}

TEST(ModelFiles, AnOddMaterialLibraryIsNamedOnceAndTheModelStillLoads) {
    Scratch scratch;
    Scratch::write(scratch / "tri.obj", triangleObj);
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so the
    // alarm below bounds the load.
    ASSERT_EQ(mkfifo((scratch / "tri.mtl").c_str(), 0600), 0);
    Assimp::Importer importer;
    ::testing::internal::CaptureStdout();
    alarm(20);
    const aiScene* scene =
        gx::scene::readModel(importer, (scratch / "tri.obj").string(), "tri.obj", gx::scene::ModelImportFlags);
    alarm(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    EXPECT_EQ(scene->mNumMeshes, 1u);
    EXPECT_THAT(out, HasSubstr("Couldn't open file: "));
    EXPECT_THAT(out, HasSubstr("tri.mtl: not a regular file\n"));
    // The first newline is also the last character, so there is exactly one line. Empty output
    // would pass this check as well, since npos equals size() - 1 at size 0; the two checks above
    // rule that out.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST(ModelFiles, AMissingModelKeepsItsTwoLinesAnOddOneGetsOneWithItsReason) {
    Scratch scratch;
    ASSERT_EQ(mkfifo((scratch / "pipe.obj").c_str(), 0600), 0);
    struct Case {
        std::string file;
        std::string out;
    };
    // Both lines show the name passed as the third argument of readModel, not the path that is
    // opened. The missing file's message ends in an empty line, the refused one's in its reason.
    const Case cases[] = {
        {(scratch / "absent.obj").string(), "Couldn't open file: .\\resources\\m.obj\n\n"},
        {(scratch / "pipe.obj").string(), "Couldn't open file: .\\resources\\m.obj: not a regular file\n"},
    };
    for (const Case& c : cases) {
        Assimp::Importer importer;
        ::testing::internal::CaptureStdout();
        alarm(20);
        const aiScene* scene =
            gx::scene::readModel(importer, c.file, ".\\resources\\m.obj", gx::scene::ModelImportFlags);
        alarm(0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(scene, nullptr);
    }
}

}  // namespace
