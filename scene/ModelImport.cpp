// Model import: textures, GPU meshes, material blocks, bounding spheres and
// the collision shape of one model file, run once by the SceneObject
// constructor.
#include <algorithm>
#include <iostream>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "core/DataPaths.h"
#include "core/PhaseHooks.h"
#include "render/Shader.h"
#include "render/TextureLoader.h"
#include "scene/ModelFiles.h"
#include "scene/ModelImport.h"
#include "render/ShaderInterface.h"
#include "scene/SceneObject.h"

namespace gx::scene {

namespace {

static_assert(ModelImportFlags == (aiProcess_CalcTangentSpace | aiProcess_JoinIdenticalVertices |
                                   aiProcess_Triangulate | aiProcess_SortByPType),
              "import flags");

// Every object binds its "Material" block here; the point only has to lie
// below GL_MAX_UNIFORM_BUFFER_BINDINGS (at least 36 in GL 3.3), which a buffer
// name would not guarantee.
constexpr GLuint MaterialBindingPoint = 1;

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

GLuint uploadArray(GLenum target, GLsizeiptr bytes, const void* data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(target, buffer);
    glBufferData(target, bytes, data, GL_STATIC_DRAW);
    return buffer;
}

void pointAttribute(GLint location, GLint components) {
    // An attribute the program does not use has location -1; GL would only
    // reject the calls.
    if (location < 0) return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE, 0, nullptr);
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

void SceneObject::importModel(const std::string& path) {
    Assimp::Importer importer;
    // Relative paths are the level's own (".\\resources\\cube.obj"); they
    // resolve against the folder the game found its files in.
    const std::string filePath = dataPath(platformPath(path));

    loadPhase(LoadPhase::ModelRead, true, filePath.c_str());
    const aiScene* scene = readModel(importer, filePath, path, ModelImportFlags);
    loadPhase(LoadPhase::ModelRead, false, filePath.c_str());
    if (scene == nullptr) return;
    loadPhase(LoadPhase::Textures, true);
    loadTextures(scene);
    loadPhase(LoadPhase::Textures, false);
    buildMeshes(scene);
}

void SceneObject::loadTextures(const aiScene* scene) {
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        aiString path;
        for (unsigned t = 0; aiGetMaterialTexture(scene->mMaterials[m], aiTextureType_DIFFUSE, t, &path) == AI_SUCCESS;
             ++t) {
            textureIdMap.emplace(path.C_Str(), 0u);
            std::cout << "TEX FOUND" << path.C_Str() << std::endl;
        }
    }

    const std::size_t count = textureIdMap.size();
    if (count == 0) return;
    std::vector<GLuint> textures(count);
    glGenTextures(static_cast<GLsizei>(count), textures.data());

    // Names are handed out in the map's order, i.e. sorted by path.
    std::size_t i = 0;
    for (auto& [texturePath, textureName] : textureIdMap) {
        textureName = textures[i++];
        // A texture that cannot be made gives its name back, which leaves its
        // meshes untextured (their material colour) rather than black.
        if (!loadTexture(textureName, dataPath(platformPath(texturePath)), texturePath, GL_LINEAR)) {
            glDeleteTextures(1, &textureName);
            textureName = 0;
        }
    }
}

void SceneObject::buildMeshes(const aiScene* scene) {
    // Pass 1: the collision shape.
    loadPhase(LoadPhase::CollisionShapes, true);
    collisionShape = buildCollisionShape(scene);
    loadPhase(LoadPhase::CollisionShapes, false);
    loadPhase(LoadPhase::Meshes, true);

    // Pass 2: GPU meshes with their materials.
    const GLint normalLoc = glGetAttribLocation(shader->program, "normal");
    const GLint texCoordLoc = glGetAttribLocation(shader->program, "texCoord");
    std::vector<unsigned> indices;
    std::vector<float> texCoords;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        MyMesh myMesh;
        myMesh.transform = glm::mat4(1.0f);
        myMesh.texIndex = 0;
        myMesh.center = glm::vec3(0.0f);
        computeBoundingSphere(mesh, myMesh);

        const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        aiString materialName;
        aiGetMaterialString(material, AI_MATKEY_NAME, &materialName);

        // Points and lines end up in meshes of their own; only triangles are
        // drawn, so any other face is left out rather than read past.
        indices.clear();
        indices.reserve(3 * mesh->mNumFaces);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            indices.insert(indices.end(), face.mIndices, face.mIndices + 3);
        }
        myMesh.numFaces = static_cast<int>(indices.size() / 3);
        myMesh.longestEdge = longestEdge(mesh, indices);

        materialBindingPoint = MaterialBindingPoint;

        glGenVertexArrays(1, &myMesh.vao);
        glBindVertexArray(myMesh.vao);
        uploadArray(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)),
                    indices.data());

        if (mesh->HasPositions() && mesh->mNumVertices > 0) {
            uploadArray(GL_ARRAY_BUFFER, mesh->mNumVertices * 3 * sizeof(float), mesh->mVertices);
            pointAttribute(shaderif::PositionAttribute, 3);
        }
        if (mesh->HasNormals()) {
            uploadArray(GL_ARRAY_BUFFER, mesh->mNumVertices * 3 * sizeof(float), mesh->mNormals);
            pointAttribute(normalLoc, 3);
        }
        if (mesh->HasTextureCoords(0)) {
            texCoords.resize(2 * mesh->mNumVertices);
            for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
                texCoords[2 * v] = mesh->mTextureCoords[0][v].x;
                texCoords[2 * v + 1] = mesh->mTextureCoords[0][v].y;
            }
            uploadArray(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(texCoords.size() * sizeof(float)), texCoords.data());
            pointAttribute(texCoordLoc, 2);
        }

        glBindVertexArray(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        aiString texturePath;
        // 0 when the image could not be made into a texture.
        myMesh.texIndex = aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &texturePath) == AI_SUCCESS
                              ? textureIdMap[texturePath.C_Str()]
                              : 0;
        const MyMaterial block = buildMaterial(material, myMesh.texIndex);
        std::cout << "Material Name:  " << materialName.C_Str() << std::endl;
        std::cout << block.diffuse[0] << "-" << block.diffuse[1] << "-" << block.diffuse[2] << std::endl;

        myMesh.specularPeak = specularPeak(block);
        myMesh.uniformBlockIndex = uploadArray(GL_UNIFORM_BUFFER, sizeof(MyMaterial), &block);
        meshes.push_back(myMesh);
    }
    loadPhase(LoadPhase::Meshes, false);
}

void SceneObject::computeBoundingSphere(const aiMesh* mesh, MyMesh& myMesh) {
    if (mesh->mNumVertices == 0) {
        myMesh.center = glm::vec3(0.0f);
        myMesh.radius = 0.0f;
        return;
    }
    glm::vec3 lo(mesh->mVertices[0].x, mesh->mVertices[0].y, mesh->mVertices[0].z);
    glm::vec3 hi = lo;
    for (unsigned v = 1; v < mesh->mNumVertices; ++v) {
        const glm::vec3 p(mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }

    boundingCorners[0] = glm::vec3(lo.x, lo.y, lo.z);
    boundingCorners[1] = glm::vec3(hi.x, lo.y, lo.z);
    boundingCorners[2] = glm::vec3(lo.x, hi.y, lo.z);
    boundingCorners[3] = glm::vec3(hi.x, hi.y, lo.z);
    boundingCorners[4] = glm::vec3(lo.x, lo.y, hi.z);
    boundingCorners[5] = glm::vec3(hi.x, lo.y, hi.z);
    boundingCorners[6] = glm::vec3(lo.x, hi.y, hi.z);
    boundingCorners[7] = glm::vec3(hi.x, hi.y, hi.z);

    glm::vec3 sum(0.0f);
    for (const glm::vec3& corner : boundingCorners) sum += corner;
    myMesh.center = sum * 0.125f;
    myMesh.radius = glm::length(myMesh.center - boundingCorners[0]);
}

}  // namespace gx::scene
