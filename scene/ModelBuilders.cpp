// The model import's builders that need no GL: the collision shape, a
// mesh's arrays as the GPU takes them and its material block. The fuzz build
// takes this file without the GL upload (scene/ModelImport.cpp).
#include <algorithm>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "scene/SceneObject.h"

namespace gx::scene {

namespace {

constexpr float CollisionMargin = 0.01f;

void setColour(float out[4], float r, float g, float b, float a) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
    out[3] = a;
}

// The material's colour under the key, or the default when it has none.
void materialColour(const aiMaterial* material, const char* key, unsigned type, unsigned index, float out[4]) {
    aiColor4D colour;
    if (aiGetMaterialColor(material, key, type, index, &colour) == AI_SUCCESS)
        setColour(out, colour.r, colour.g, colour.b, colour.a);
}

// The longest edge of the mesh's triangles (`indices`, three per triangle),
// in model units; an index past the vertices is skipped.
float longestEdge(const aiMesh* mesh, const std::vector<unsigned>& indices) {
    float longest = 0.0f;
    if (!mesh->HasPositions()) return longest;
    for (std::size_t k = 0; k + 2 < indices.size(); k += 3)
        for (std::size_t e = 0; e < 3; ++e) {
            const unsigned from = indices[k + e];
            const unsigned to = indices[k + (e + 1) % 3];
            if (from < mesh->mNumVertices && to < mesh->mNumVertices)
                longest = std::max(longest, (mesh->mVertices[from] - mesh->mVertices[to]).Length());
        }
    return longest;
}

}  // namespace

float SceneObject::specularPeak(const MyMaterial& material) {
    if (material.shininess <= 0.0f) return 0.0f;
    return std::max(material.specular[0], std::max(material.specular[1], material.specular[2]));
}

btCollisionShape* buildCollisionShape(const aiScene* scene) {
    std::vector<btConvexHullShape*> hulls;
    hulls.reserve(scene->mNumMeshes);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        auto* hull = new btConvexHullShape(nullptr, 0, sizeof(btVector3));
        // Adding without the per-point box update and measuring once at the
        // end gives the same hull without the quadratic cost.
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            const aiVector3D& p = mesh->mVertices[v];
            hull->addPoint(btVector3(p.x, p.y, p.z), false);
        }
        hull->recalcLocalAabb();
        hulls.push_back(hull);
    }
    btCollisionShape* shape = nullptr;
    if (hulls.size() > 1) {
        auto* compound = new btCompoundShape(true, 0);
        btTransform identity;
        identity.setIdentity();
        for (btConvexHullShape* hull : hulls) compound->addChildShape(identity, hull);
        shape = compound;
    } else if (hulls.size() == 1) {
        shape = hulls.front();
    }
    if (shape != nullptr) shape->setMargin(CollisionMargin);
    return shape;
}

SceneObject::MyMaterial buildMaterial(const aiMaterial* material, GLuint texture) {
    SceneObject::MyMaterial block;
    block.texCount = texture != 0 ? 1 : 0;
    setColour(block.diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
    materialColour(material, AI_MATKEY_COLOR_DIFFUSE, block.diffuse);
    // The file's ambient colour is ignored on purpose: the lights' ambient
    // coefficients do that work.
    setColour(block.ambient, 0.001f, 0.001f, 0.001f, 1.0f);
    setColour(block.specular, 0.0f, 0.0f, 0.0f, 1.0f);
    materialColour(material, AI_MATKEY_COLOR_SPECULAR, block.specular);
    setColour(block.emissive, 0.0f, 0.0f, 0.0f, 1.0f);
    materialColour(material, AI_MATKEY_COLOR_EMISSIVE, block.emissive);
    block.shininess = 0.0f;
    unsigned maxValues = 1;
    aiGetMaterialFloatArray(material, AI_MATKEY_SHININESS, &block.shininess, &maxValues);
    return block;
}

std::string platformPath(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    std::string converted = path;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
#endif
}

void buildMeshArrays(const aiMesh* mesh, MeshArrays& arrays) {
    // Points and lines end up in meshes of their own; only triangles are
    // drawn, so any other face is left out rather than read past.
    arrays.indices.clear();
    arrays.indices.reserve(3 * mesh->mNumFaces);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) continue;
        arrays.indices.insert(arrays.indices.end(), face.mIndices, face.mIndices + 3);
    }
    arrays.longestEdge = longestEdge(mesh, arrays.indices);
    arrays.texCoords.clear();
    if (mesh->HasTextureCoords(0)) {
        arrays.texCoords.resize(2 * mesh->mNumVertices);
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
            arrays.texCoords[2 * v] = mesh->mTextureCoords[0][v].x;
            arrays.texCoords[2 * v + 1] = mesh->mTextureCoords[0][v].y;
        }
    }
}

}  // namespace gx::scene
