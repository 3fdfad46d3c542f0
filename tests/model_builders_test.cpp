// The model import's builders that need no GL, on scenes made in memory: the
// collision shape (one hull per mesh, a compound for several, the margin),
// a mesh's material block (the file's colours or the defaults, the
// texture flag) and the arrays a mesh is uploaded from.
#include <memory>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "scene/SceneObject.h"

namespace {

using gx::scene::buildCollisionShape;
using gx::scene::buildMaterial;
using MyMaterial = gx::scene::SceneObject::MyMaterial;

// A mesh with the eight corners of the box from `lo` to `hi`.
aiMesh* boxMesh(const aiVector3D& lo, const aiVector3D& hi) {
    auto* mesh = new aiMesh();
    mesh->mNumVertices = 8;
    mesh->mVertices = new aiVector3D[8];
    for (unsigned i = 0; i < 8; ++i)
        mesh->mVertices[i] = aiVector3D(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    return mesh;
}

std::unique_ptr<aiScene> sceneOf(std::initializer_list<aiMesh*> meshes) {
    auto scene = std::make_unique<aiScene>();
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[meshes.size()];
    unsigned i = 0;
    for (aiMesh* mesh : meshes) scene->mMeshes[i++] = mesh;
    return scene;
}

// The hull's points span exactly the box from `lo` to `hi`.
void expectBox(const btCollisionShape* shape, const btVector3& lo, const btVector3& hi) {
    ASSERT_EQ(shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    const auto* hull = static_cast<const btConvexHullShape*>(shape);
    ASSERT_GT(hull->getNumPoints(), 0);
    btVector3 min = hull->getUnscaledPoints()[0], max = min;
    for (int i = 1; i < hull->getNumPoints(); ++i) {
        min.setMin(hull->getUnscaledPoints()[i]);
        max.setMax(hull->getUnscaledPoints()[i]);
    }
    EXPECT_EQ(min, lo);
    EXPECT_EQ(max, hi);
    // The cached box the broadphase reads covers the points.
    btTransform identity;
    identity.setIdentity();
    btVector3 aabbMin, aabbMax;
    hull->getAabb(identity, aabbMin, aabbMax);
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(aabbMin[a], lo[a]) << "axis " << a;
        EXPECT_GE(aabbMax[a], hi[a]) << "axis " << a;
    }
}

constexpr float Margin = 0.01f;

TEST(CollisionShapeBuilderTest, OneMeshIsOneHullOfItsOwnPoints) {
    const auto scene = sceneOf({boxMesh({-1, -2, -3}, {1, 2, 3})});
    std::unique_ptr<btCollisionShape> shape(buildCollisionShape(scene.get()));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    const auto* hull = static_cast<const btConvexHullShape*>(shape.get());
    EXPECT_EQ(hull->getNumPoints(), 8);
    EXPECT_FLOAT_EQ(hull->getMargin(), Margin);
    expectBox(hull, {-1, -2, -3}, {1, 2, 3});
}

TEST(CollisionShapeBuilderTest, SeveralMeshesAreACompoundOfTheirHullsInModelUnits) {
    const auto scene = sceneOf({boxMesh({0, 0, 0}, {1, 1, 1}), boxMesh({10, -1, 0}, {12, 0, 5})});
    std::unique_ptr<btCollisionShape> shape(buildCollisionShape(scene.get()));
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    auto* compound = static_cast<btCompoundShape*>(shape.get());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(compound->getMargin(), Margin);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(compound->getChildShape(i)->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
        EXPECT_EQ(compound->getChildTransform(i).getOrigin(), btVector3(0, 0, 0))
            << "hulls stay where the file has them";
    }
    expectBox(compound->getChildShape(0), {0, 0, 0}, {1, 1, 1});
    expectBox(compound->getChildShape(1), {10, -1, 0}, {12, 0, 5});
    for (int i = 0; i < 2; ++i) delete compound->getChildShape(i);
}

TEST(CollisionShapeBuilderTest, NoMeshesNoShape) {
    const auto scene = sceneOf({});
    EXPECT_EQ(buildCollisionShape(scene.get()), nullptr);
}

TEST(MaterialBuilderTest, TakesTheFilesColoursButNotItsAmbient) {
    aiMaterial material;
    const aiColor4D diffuse(0.25f, 0.5f, 0.75f, 1.0f), specular(1.0f, 0.5f, 0.0f, 1.0f),
        emissive(0.0f, 0.1f, 0.2f, 1.0f), ambient(0.9f, 0.9f, 0.9f, 1.0f);
    const float shininess = 32.0f;
    material.AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    material.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    material.AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    material.AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    material.AddProperty(&shininess, 1, AI_MATKEY_SHININESS);

    const MyMaterial block = buildMaterial(&material, 7);
    const float expected[][4] = {
        {0.25f, 0.5f, 0.75f, 1.0f}, {0.001f, 0.001f, 0.001f, 1.0f}, {1.0f, 0.5f, 0.0f, 1.0f}, {0.0f, 0.1f, 0.2f, 1.0f}};
    const float* got[] = {block.diffuse, block.ambient, block.specular, block.emissive};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[c][i], expected[c][i]) << "colour " << c << ", " << i;
    EXPECT_FLOAT_EQ(block.shininess, 32.0f);
    EXPECT_EQ(block.texCount, 1);
}

TEST(MaterialBuilderTest, AMaterialWithoutValuesGetsTheDefaults) {
    aiMaterial material;
    const MyMaterial block = buildMaterial(&material, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(block.diffuse[i], 0.8f);
        EXPECT_FLOAT_EQ(block.specular[i], 0.0f);
        EXPECT_FLOAT_EQ(block.emissive[i], 0.0f);
    }
    EXPECT_FLOAT_EQ(block.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(block.shininess, 0.0f);
    EXPECT_EQ(block.texCount, 0) << "no texture: the material colour is drawn";
}

// The arrays a mesh is uploaded from: triangles only (a line or point face
// would be read past), the first texture coordinates as pairs, and the
// longest triangle edge, an index past the vertices skipped; the arrays are
// reused from mesh to mesh without leftovers.
TEST(MeshArraysBuilderTest, TrianglesOnlyTheirLongestEdgeAndTheTextureCoordinates) {
    std::unique_ptr<aiMesh> mesh(boxMesh({0, 0, 0}, {3, 4, 12}));
    const unsigned faces[][3] = {{0, 1, 2}, {0, 7, 1}, {0, 1, 99}};  // the third names a vertex it has not
    mesh->mNumFaces = 5;
    mesh->mFaces = new aiFace[5];
    for (unsigned f = 0; f < 3; ++f) {
        mesh->mFaces[f].mNumIndices = 3;
        mesh->mFaces[f].mIndices = new unsigned[3]{faces[f][0], faces[f][1], faces[f][2]};
    }
    mesh->mFaces[3].mNumIndices = 2;  // a line
    mesh->mFaces[3].mIndices = new unsigned[2]{2, 3};
    mesh->mFaces[4].mNumIndices = 1;  // a point
    mesh->mFaces[4].mIndices = new unsigned[1]{5};
    mesh->mTextureCoords[0] = new aiVector3D[8];
    mesh->mNumUVComponents[0] = 2;
    for (unsigned v = 0; v < 8; ++v) mesh->mTextureCoords[0][v] = aiVector3D(0.5f * v, 1.0f - 0.125f * v, 9.0f);

    gx::scene::MeshArrays arrays;
    arrays.indices = {42};  // left from another mesh
    arrays.texCoords = {42.0f};
    gx::scene::buildMeshArrays(mesh.get(), arrays);
    EXPECT_EQ(arrays.indices, (std::vector<unsigned>{0, 1, 2, 0, 7, 1, 0, 1, 99}));
    // Corner 7 is (3, 4, 12), 13 from corner 0; the edge to vertex 99 is skipped.
    EXPECT_FLOAT_EQ(arrays.longestEdge, 13.0f);
    ASSERT_EQ(arrays.texCoords.size(), 16u);
    for (unsigned v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(arrays.texCoords[2 * v], 0.5f * v);
        EXPECT_FLOAT_EQ(arrays.texCoords[2 * v + 1], 1.0f - 0.125f * v);
    }

    std::unique_ptr<aiMesh> bare(boxMesh({0, 0, 0}, {1, 1, 1}));
    gx::scene::buildMeshArrays(bare.get(), arrays);
    EXPECT_TRUE(arrays.indices.empty());
    EXPECT_TRUE(arrays.texCoords.empty()) << "no coordinates, none kept from the mesh before";
    EXPECT_FLOAT_EQ(arrays.longestEdge, 0.0f);
}

}  // namespace
