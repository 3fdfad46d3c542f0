#include <cmath>
#include <string>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "fuzz/FuzzTargets.h"
#include "scene/ModelFiles.h"
#include "scene/ModelImport.h"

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

}  // namespace

std::string modelImport(const std::uint8_t* data, std::size_t size) {
    // A name no folder holds: the model comes from the input alone, and any
    // material library it names goes through the gate like the game's.
    const std::string name = "/nonexistent-quillmere-fuzz/model.obj";
    // One importer for the run: making one registers every format and step,
    // which would cost more than most inputs.
    static Assimp::Importer importer;
    importer.SetIOHandler(new gx::scene::GatedIOSystem(name, std::string(reinterpret_cast<const char*>(data), size)));
    const aiScene* scene = importer.ReadFile(name, gx::scene::ModelImportFlags);
    if (scene == nullptr) return "";
    return sceneFault(scene);
}

}  // namespace fuzz
