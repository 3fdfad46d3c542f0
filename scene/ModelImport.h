#pragma once
// How every model file is read: the Assimp post-processing flags
// CalcTangentSpace | JoinIdenticalVertices | Triangulate | SortByPType
// (checked against Assimp's own names where the import is built). The
// benchmark's bare read uses the same flags.

namespace gx::scene {

inline constexpr unsigned ModelImportFlags = 0x800B;

}  // namespace gx::scene
