#include "scene/SceneObject.h"

namespace gx::scene {

void SceneObject::importModel(const std::string&) {}
void SceneObject::loadTextures(const aiScene*) {}
void SceneObject::buildMeshes(const aiScene*) {}
void SceneObject::computeBoundingSphere(const aiMesh*, MyMesh&) {}

std::string platformPath(const std::string& path) { return path; }

}  // namespace gx::scene
