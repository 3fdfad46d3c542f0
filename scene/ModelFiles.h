#pragma once
// How the model import reads its files: the model and every file it names
// (an OBJ's material library) pass the file gate and reach Assimp from
// memory, so no library ever opens a path of the game's data folder itself.
#include <set>
#include <string>

#include <assimp/IOSystem.hpp>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace gx::scene {

// Serves Assimp's opens from bytes the gate has read. The file named
// `modelFile` is read once, as a model; every other path as a material.
// A path the gate refuses for a reason other than being absent is named on
// standard output once, "Couldn't open file: <path>: <reason>", and Assimp
// carries on as for a missing file.
class GatedIOSystem : public Assimp::IOSystem {
public:
    GatedIOSystem(std::string modelFile, std::string modelBytes);

    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

private:
    std::string modelFile;
    std::string modelBytes;
    std::set<std::string> namedRefusals;
};

// Reads the model at `file` (`shownPath` as the level names it) through the
// gate and hands it to `importer` with `flags`. A missing file prints
// "Couldn't open file: <shownPath>" and the importer's (empty) error line,
// a refused one "Couldn't open file: <shownPath>: <reason>". Returns the
// importer's scene, or null.
const aiScene* readModel(Assimp::Importer& importer, const std::string& file, const std::string& shownPath,
                         unsigned flags);

}  // namespace gx::scene
