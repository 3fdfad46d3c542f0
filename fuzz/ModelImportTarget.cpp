#include <cstdio>
#include <fstream>
#include <string>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "fuzz/FuzzTargets.h"
#include "scene/ModelFiles.h"
#include "scene/ModelImport.h"
#include "scene/SceneObject.h"

namespace fuzz {

namespace {

// What the builders may rely on in any scene the importer hands over.
std::string sceneFault(const aiScene* scene) {
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (mesh == nullptr) return "a null mesh";
        if (mesh->mMaterialIndex >= scene->mNumMaterials) return "a mesh names a material past the end";
        if (mesh->mNumVertices > 0 && mesh->mVertices == nullptr) return "vertices counted but absent";
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            for (unsigned i = 0; i < mesh->mFaces[f].mNumIndices; ++i)
                if (mesh->mFaces[f].mIndices[i] >= mesh->mNumVertices) return "a face index past the vertices";
    }
    return "";
}

// The collision shape the game would give a body: one hull per mesh, a
// compound for several. Asked what a body asks of it (its box, its inertia
// for a mass), then freed with its hulls.
std::string collisionFault(const aiScene* scene) {
    btCollisionShape* shape = gx::scene::buildCollisionShape(scene);
    if ((shape == nullptr) != (scene->mNumMeshes == 0)) return "a shape for no meshes, or none for some";
    if (shape == nullptr) return "";
    btTransform identity;
    identity.setIdentity();
    btVector3 lo, hi, inertia;
    shape->getAabb(identity, lo, hi);
    shape->calculateLocalInertia(1.0f, inertia);
    if (shape->isCompound()) {
        auto* compound = static_cast<btCompoundShape*>(shape);
        if (static_cast<unsigned>(compound->getNumChildShapes()) != scene->mNumMeshes) return "a hull lost";
        for (int i = 0; i < compound->getNumChildShapes(); ++i) delete compound->getChildShape(i);
    }
    delete shape;
    return "";
}

std::string materialFault(const aiScene* scene) {
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMaterial* material = scene->mMaterials[scene->mMeshes[m]->mMaterialIndex];
        for (const GLuint texture : {0u, 7u}) {
            const gx::scene::SceneObject::MyMaterial block = gx::scene::buildMaterial(material, texture);
            if (block.texCount != (texture != 0 ? 1 : 0)) return "the texture flag does not follow the texture";
            if (block.ambient[0] != 0.001f || block.ambient[3] != 1.0f) return "the file's ambient colour taken";
        }
    }
    return "";
}

}  // namespace

std::string modelImport(const std::uint8_t* data, std::size_t size) {
    // The input is the model, then optionally its material library after a
    // line "#quillmere-mtl". The library is written beside the model's name
    // as model.mtl, so that the gate reads it from disk as in the game.
    const std::string& folder = scratchFolder("model");
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker = "#quillmere-mtl\n";
    const std::size_t split = input.find(marker);
    const std::string library = folder + "/model.mtl";
    std::remove(library.c_str());
    if (split != std::string::npos) std::ofstream(library, std::ios::binary) << input.substr(split + marker.size());

    // One importer for the run: making one registers every format and step,
    // which would cost more than most inputs.
    static Assimp::Importer importer;
    const std::string name = folder + "/model.obj";
    importer.SetIOHandler(new gx::scene::GatedIOSystem(name, input.substr(0, split)));
    const aiScene* scene = importer.ReadFile(name, gx::scene::ModelImportFlags);
    if (scene == nullptr) return "";
    std::string fault = sceneFault(scene);
    if (fault.empty()) fault = collisionFault(scene);
    if (fault.empty()) fault = materialFault(scene);
    return fault;
}

}  // namespace fuzz
