// The generated models and textures, read with the importer's own flags:
// they hold what the game relies on. (content_test.cpp loads them through
// the game's code and plays the level.)
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <sndfile.h>

#include "Picture.h"
#include "core/SoundFiles.h"
#include "scene/ModelImport.h"
#include <unistd.h>

namespace {

const std::string resources = std::string(QUILLMERE_BINARY_DIR) + "/resources/";

// The files are read with the game's import flags: tangent space, joined
// vertices, triangulation, primitives sorted by type. No normals are
// generated, so the files bring their own.
constexpr unsigned ImportFlags = gx::scene::ModelImportFlags;
static_assert(ImportFlags == (aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                              aiProcess_SortByPType));

struct Model {
    std::unique_ptr<Assimp::Importer> importer = std::make_unique<Assimp::Importer>();
    const aiScene* scene = nullptr;
};

Model load(const std::string& file) {
    Model m;
    m.scene = m.importer->ReadFile(resources + file, ImportFlags);
    return m;
}

glm::vec3 toGlm(const aiVector3D& v) { return {v.x, v.y, v.z}; }

struct Box {
    glm::vec3 lo{1e30f}, hi{-1e30f};
    void add(const glm::vec3& p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
};

Box boundsOf(const aiMesh* mesh, const glm::mat4& transform = glm::mat4(1.0f)) {
    Box b;
    for (unsigned i = 0; i < mesh->mNumVertices; ++i)
        b.add(glm::vec3(transform * glm::vec4(toGlm(mesh->mVertices[i]), 1.0f)));
    return b;
}

// ------------------------------------------------------------------ files

struct ModelCase {
    const char* file;
    unsigned meshes;  // 0: checked elsewhere
    unsigned maxTriangles;
};

const ModelCase modelCases[] = {
    {"cube.obj", 1, 5000},  {"skybox.obj", 2, 5000},  {"sphere.obj", 1, 5000}, {"ausen.obj", 1, 5000},
    {"innen.obj", 1, 5000}, {"winText.obj", 1, 5000}, {"cloud.obj", 1, 5000},  {"New_gameDayFinWithCar.obj", 0, 40000},
};

class ModelFiles : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelFiles, LoadAsTexturedTriangleMeshesWithinBudget) {
    const ModelCase& c = GetParam();
    Model m = load(c.file);
    ASSERT_NE(m.scene, nullptr) << m.importer->GetErrorString();
    if (c.meshes) {
        EXPECT_EQ(m.scene->mNumMeshes, c.meshes);
    }
    unsigned triangles = 0;
    for (unsigned i = 0; i < m.scene->mNumMeshes; ++i) {
        const aiMesh* mesh = m.scene->mMeshes[i];
        SCOPED_TRACE(mesh->mName.C_Str());
        EXPECT_EQ(mesh->mPrimitiveTypes, static_cast<unsigned>(aiPrimitiveType_TRIANGLE));
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        triangles += mesh->mNumFaces;
        EXPECT_TRUE(mesh->HasNormals());
        // The material index 0 is the importer's own default material.
        ASSERT_GT(mesh->mMaterialIndex, 0u);
        const aiMaterial* material = m.scene->mMaterials[mesh->mMaterialIndex];
        aiString path;
        if (aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS) {
            ASSERT_TRUE(mesh->HasTextureCoords(0));
            // The game clamps textures to their edges: coordinates outside
            // [0, 1] would smear the border.
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D t = mesh->mTextureCoords[0][v];
                ASSERT_TRUE(t.x >= 0.0f && t.x <= 1.0f && t.y >= 0.0f && t.y <= 1.0f) << t.x << ", " << t.y;
            }
        }
        // Material colours must not make anything invisible.
        aiColor4D diffuse;
        if (aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &diffuse) == AI_SUCCESS) {
            EXPECT_EQ(diffuse.a, 1.0f);
        }
    }
    EXPECT_LE(triangles, c.maxTriangles);
}

// Every pass culls GL_FRONT, so the side meant to be seen must be stored
// clockwise: the winding normal points against the vertex normals.
TEST_P(ModelFiles, VisibleSidesAreWoundClockwise) {
    Model m = load(GetParam().file);
    ASSERT_NE(m.scene, nullptr);
    for (unsigned i = 0; i < m.scene->mNumMeshes; ++i) {
        const aiMesh* mesh = m.scene->mMeshes[i];
        SCOPED_TRACE(mesh->mName.C_Str());
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned* idx = mesh->mFaces[f].mIndices;
            const glm::vec3 a = toGlm(mesh->mVertices[idx[0]]), b = toGlm(mesh->mVertices[idx[1]]),
                            c = toGlm(mesh->mVertices[idx[2]]);
            const glm::vec3 winding = glm::cross(b - a, c - a);
            const glm::vec3 n =
                toGlm(mesh->mNormals[idx[0]]) + toGlm(mesh->mNormals[idx[1]]) + toGlm(mesh->mNormals[idx[2]]);
            ASSERT_LT(glm::dot(winding, n), 0.0f) << "face " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, ModelFiles, ::testing::ValuesIn(modelCases), [](const auto& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
    return name;
});

TEST(TextureFiles, EveryTextureNamedByAMaterialLoadsWithDevIL) {
    std::set<std::string> paths;
    for (const ModelCase& c : modelCases) {
        Model m = load(c.file);
        ASSERT_NE(m.scene, nullptr) << c.file;
        for (unsigned i = 0; i < m.scene->mNumMaterials; ++i) {
            aiString path;
            for (unsigned t = 0;
                 aiGetMaterialTexture(m.scene->mMaterials[i], aiTextureType_DIFFUSE, t, &path) == AI_SUCCESS; ++t)
                paths.insert(path.C_Str());
        }
    }
    ASSERT_GE(paths.size(), 10u);
    // The game resolves texture paths against its working directory, the
    // build folder.
    for (const std::string& p : paths) {
        SCOPED_TRACE(p);
        EXPECT_EQ(p.find('\\'), std::string::npos);
        EXPECT_EQ(p.rfind("resources/textures/", 0), 0u);
        const testpic::Picture picture = testpic::loadPicture(std::string(QUILLMERE_BINARY_DIR) + "/" + p);
        ASSERT_FALSE(picture.empty());
        EXPECT_GE(picture.width, 16);
        EXPECT_GE(picture.height, 16);
    }
}

// Loaded like the game (origin lower left), the sky image has blue sky in
// its last rows and dark land in its first: the horizon is not upside down.
TEST(TextureFiles, ImagesAreStoredUpright) {
    const testpic::Picture sky = testpic::loadPicture(resources + "textures/sky.png", testpic::Rows::FromBottom, 4);
    ASSERT_FALSE(sky.empty());
    const unsigned char* bottom = sky.at(sky.width / 4, 0);
    const unsigned char* top = sky.at(sky.width / 4, sky.height - 1);
    EXPECT_GT(top[2], top[0] + 60);  // top row: deep blue
    EXPECT_LT(bottom[2], 120);       // bottom row: dark ground
}

TEST(ModelContent, CubeSpansMinusOneToOne) {
    Model m = load("cube.obj");
    ASSERT_NE(m.scene, nullptr);
    const Box b = boundsOf(m.scene->mMeshes[0]);
    EXPECT_EQ(b.lo, glm::vec3(-1.0f));
    EXPECT_EQ(b.hi, glm::vec3(1.0f));
}

// ------------------------------------------------------------------ level

class Level : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        level = new Model(load("New_gameDayFinWithCar.obj"));
        ASSERT_NE(level->scene, nullptr) << level->importer->GetErrorString();
    }
    static void TearDownTestSuite() {
        delete level;
        level = nullptr;
    }
    static Model* level;
};
Model* Level::level = nullptr;

// Each mesh collides as its convex hull, so a mesh that is not convex
// would collide with space that is not drawn.
TEST_F(Level, EveryMeshIsConvex) {
    const aiScene* s = level->scene;
    EXPECT_GE(s->mNumMeshes, 40u);
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        const aiMesh* mesh = s->mMeshes[i];
        SCOPED_TRACE(mesh->mName.C_Str());
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const unsigned* idx = mesh->mFaces[f].mIndices;
            const glm::vec3 a = toGlm(mesh->mVertices[idx[0]]), b = toGlm(mesh->mVertices[idx[1]]),
                            c = toGlm(mesh->mVertices[idx[2]]);
            // Stored clockwise from outside: the winding normal points inwards.
            const glm::vec3 inward = glm::normalize(glm::cross(b - a, c - a));
            for (unsigned v = 0; v < mesh->mNumVertices; ++v)
                ASSERT_GT(glm::dot(inward, toGlm(mesh->mVertices[v]) - a), -1e-3f) << "face " << f << " vertex " << v;
        }
    }
}

// Highest top of any mesh under the point (x, z), below `ceiling`.
float surfaceBelow(const aiScene* s, float x, float z, float ceiling, std::string* name = nullptr) {
    float best = -1e30f;
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        const Box b = boundsOf(s->mMeshes[i]);
        if (x >= b.lo.x && x <= b.hi.x && z >= b.lo.z && z <= b.hi.z && b.hi.y < ceiling && b.hi.y > best) {
            best = b.hi.y;
            if (name) *name = s->mMeshes[i]->mName.C_Str();
        }
    }
    return best;
}

TEST_F(Level, StartPadLiesUnderTheStartAndTheLampStretchIsThirtyWide) {
    const aiScene* s = level->scene;
    EXPECT_NEAR(surfaceBelow(s, 0.0f, 0.0f, 15.0f), -2.0f, 0.05f);
    // The projected image falls on the pad a few units ahead of the start.
    EXPECT_NEAR(surfaceBelow(s, 0.0f, 8.0f, 15.0f), -2.0f, 0.05f);
    // The green and red lamps stand on its edges, 1.5 above the deck.
    EXPECT_NEAR(surfaceBelow(s, 16.7f, 43.8f, -1.0f), -2.0f, 0.05f);
    EXPECT_NEAR(surfaceBelow(s, -16.7f, 43.8f, -1.0f), -2.0f, 0.05f);
    EXPECT_LT(surfaceBelow(s, 17.5f, 30.0f, -1.0f), -40.0f);
}

TEST_F(Level, TrackStaysWithinTheFollowCameraLimitsAndPassesUnderTheGyroscope) {
    const aiScene* s = level->scene;
    for (float z = -20.0f; z <= 470.0f; z += 5.0f) {
        const float top = surfaceBelow(s, 0.0f, z, 10.0f);
        // The camera's eye sits 4 above the player and is clamped to [-20, 40].
        EXPECT_GT(top, -23.0f) << "z " << z;
        EXPECT_LT(top, 35.0f) << "z " << z;
    }
    // The deck under the rings fits inside the outer ring's opening
    // (radius 13.0 = 2 x 6.5 in the world) and outside the sphere the
    // tumbling inner ring sweeps (radius 6.4), player included.
    const float deck = surfaceBelow(s, 0.0f, 304.0f, 10.0f);
    EXPECT_LT(deck + 2.0f, -6.5f);
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        const Box b = boundsOf(s->mMeshes[i]);
        if (b.lo.z > 304.0f + 1.0f || b.hi.z < 304.0f - 1.0f) continue;
        const float far = glm::length(
            glm::vec2(std::max(std::fabs(b.lo.x), std::fabs(b.hi.x)), std::max(std::fabs(b.lo.y), std::fabs(b.hi.y))));
        EXPECT_LT(far, 13.0f) << s->mMeshes[i]->mName.C_Str();
    }
}

TEST_F(Level, GoalGateSpansTheTrackAtZ450) {
    const aiScene* s = level->scene;
    bool banner = false;
    int posts = 0;
    const float deck = surfaceBelow(s, 0.0f, 450.0f, 0.0f);
    for (unsigned i = 0; i < s->mNumMeshes; ++i) {
        const Box b = boundsOf(s->mMeshes[i]);
        if (b.lo.z > 450.0f || b.hi.z < 450.0f) continue;
        // above the player and the follow camera, across the whole deck
        if (b.lo.y > deck + 6.0f && b.lo.x < -8.0f && b.hi.x > 8.0f) banner = true;
        if (b.lo.y <= deck && b.hi.y > deck + 6.0f) ++posts;
    }
    EXPECT_TRUE(banner);
    EXPECT_EQ(posts, 2);
}

}  // namespace

namespace {

// ------------------------------------------------------------------ sounds

struct Sound {
    int rate = 0, channels = 0;
    std::vector<short> samples;
};

// Read through libsndfile as the game reads them; empty when it cannot.
Sound readSound(const std::string& path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return sound;
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sound.samples.resize(static_cast<size_t>(sf_read_short(file, sound.samples.data(), info.frames * info.channels)));
    sf_close(file);
    return sound;
}

class SoundFiles : public ::testing::TestWithParam<soundfiles::SoundFile> {};

TEST_P(SoundFiles, OpenWithTheStatedRateAndLengthAndAreHeardWithoutClipping) {
    const soundfiles::SoundFile& f = GetParam();
    const Sound sound = readSound(resources + f.file);
    ASSERT_EQ(sound.rate, soundfiles::SampleRate) << f.file;
    EXPECT_EQ(sound.channels, 1) << f.file << ": mono, or OpenAL cannot place it";
    ASSERT_EQ(static_cast<int>(sound.samples.size()), f.frames) << f.file;

    int peak = 0;
    double energy = 0.0;
    for (short s : sound.samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        energy += static_cast<double>(s) * s;
    }
    const double rms = std::sqrt(energy / static_cast<double>(sound.samples.size())) / 32768.0;
    EXPECT_GT(rms, 0.05) << f.file << " is all but silent";
    // Full scale is where a sample clips; the generator stays well below.
    EXPECT_LT(peak, 32000) << f.file << " reaches full scale";

    // A loop's end runs on into its start without a jump much larger than
    // the steps within the sound; a one-shot starts and ends at rest.
    const int first = sound.samples.front(), last = sound.samples.back();
    if (f.loops) {
        double steps = 0.0;
        for (size_t i = 1; i < sound.samples.size(); ++i) steps += std::abs(sound.samples[i] - sound.samples[i - 1]);
        const double meanStep = steps / static_cast<double>(sound.samples.size() - 1);
        EXPECT_LT(std::abs(last - first), 4.0 * meanStep + 1.0) << f.file << " clicks where it loops";
    } else {
        EXPECT_LT(std::abs(first), 200) << f.file << " starts with a click";
        EXPECT_LT(std::abs(last), 200) << f.file << " ends with a click";
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, SoundFiles, ::testing::ValuesIn(soundfiles::Files),
                         [](const ::testing::TestParamInfo<soundfiles::SoundFile>& info) {
                             std::string name = info.param.file;
                             name = name.substr(name.find('/') + 1);
                             return name.substr(0, name.find('.'));
                         });

// Two runs of the generator give the same bytes: the build is reproducible
// and nothing depends on uninitialised memory or the clock.
TEST(Generator, WritesTheSameFilesAgain) {
    namespace fs = std::filesystem;
    const fs::path again = fs::temp_directory_path() / ("quillmere-assets-" + std::to_string(::getpid()));
    const std::string command = std::string(QUILLMERE_BINARY_DIR) + "/tools/quillmere-assetgen " + again.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(again)) {
        if (!entry.is_regular_file()) continue;
        const fs::path original = fs::path(resources) / fs::relative(entry.path(), again);
        std::ifstream a(entry.path(), std::ios::binary), b(original, std::ios::binary);
        const std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
        const std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(bytesA == bytesB) << original;
        ++compared;
    }
    EXPECT_GE(compared, 20);
    fs::remove_all(again);
}

}  // namespace
