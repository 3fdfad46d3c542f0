// Model import: one model file read, its textures made and its meshes
// uploaded to the GPU with their material blocks and bounding spheres, run
// once by the SceneObject constructor. What needs no GL is built in
// scene/ModelBuilders.cpp.
#include <algorithm>
#include <iostream>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "core/Console.h"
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

// The mesh's arrays into a new vertex array: the triangles' indices, the
// positions, normals and texture coordinates it has.
GLuint uploadMesh(const aiMesh* mesh, const MeshArrays& arrays, GLint normalLoc, GLint texCoordLoc) {
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    uploadArray(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(arrays.indices.size() * sizeof(unsigned)),
                arrays.indices.data());
    if (mesh->HasPositions() && mesh->mNumVertices > 0) {
        uploadArray(GL_ARRAY_BUFFER, mesh->mNumVertices * 3 * sizeof(float), mesh->mVertices);
        pointAttribute(shaderif::PositionAttribute, 3);
    }
    if (mesh->HasNormals()) {
        uploadArray(GL_ARRAY_BUFFER, mesh->mNumVertices * 3 * sizeof(float), mesh->mNormals);
        pointAttribute(normalLoc, 3);
    }
    if (mesh->HasTextureCoords(0)) {
        uploadArray(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(arrays.texCoords.size() * sizeof(float)),
                    arrays.texCoords.data());
        pointAttribute(texCoordLoc, 2);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return vao;
}

}  // namespace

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
            std::cout << "TEX FOUND" << shownName(path.C_Str()) << std::endl;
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
    MeshArrays arrays;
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

        buildMeshArrays(mesh, arrays);
        myMesh.numFaces = static_cast<int>(arrays.indices.size() / 3);
        myMesh.longestEdge = arrays.longestEdge;
        materialBindingPoint = MaterialBindingPoint;
        myMesh.vao = uploadMesh(mesh, arrays, normalLoc, texCoordLoc);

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
