#include "scene/ModelFiles.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include <sys/stat.h>

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include "core/Console.h"
#include "core/FileGate.h"

namespace gx::scene {

namespace {

// A read-only stream over bytes it owns.
class BytesStream : public Assimp::IOStream {
public:
    explicit BytesStream(std::string bytes) : bytes(std::move(bytes)) {}

    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || position >= bytes.size()) return 0;
        const size_t whole = std::min(count, (bytes.size() - position) / size);
        std::memcpy(buffer, bytes.data() + position, whole * size);
        position += whole * size;
        return whole;
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        size_t target = 0;
        switch (origin) {
            case aiOrigin_SET: target = offset; break;
            case aiOrigin_CUR: target = position + offset; break;
            case aiOrigin_END: target = bytes.size() - offset; break;
            default: return aiReturn_FAILURE;
        }
        // Offsets are unsigned: a seek before the start wraps past the end.
        if (target > bytes.size() || (origin == aiOrigin_END && offset > bytes.size())) return aiReturn_FAILURE;
        position = target;
        return aiReturn_SUCCESS;
    }
    size_t Tell() const override { return position; }
    size_t FileSize() const override { return bytes.size(); }
    void Flush() override {}

private:
    std::string bytes;
    size_t position = 0;
};

const char* const LeadingMaterial = "newmtl quillmere-before-the-first-material\n";

}  // namespace

GatedIOSystem::GatedIOSystem(std::string modelFile, std::string modelBytes)
    : modelFile(std::move(modelFile)), modelBytes(std::move(modelBytes)) {}

bool GatedIOSystem::Exists(const char* file) const {
    // Anything at all under the name: Open then says why it will not do.
    struct stat entry {};
    return file != nullptr && (modelFile == file || lstat(file, &entry) == 0);
}

Assimp::IOStream* GatedIOSystem::Open(const char* file, const char* mode) {
    if (file == nullptr || mode == nullptr || std::strchr(mode, 'w') || std::strchr(mode, 'a') ||
        std::strchr(mode, '+'))
        return nullptr;
    if (modelFile == file) return new BytesStream(modelBytes);
    GatedFile gated = readGatedFile(file, FileKind::Material);
    if (!gated.ok) {
        // Named once, however often the importer asks for the file.
        if (!gated.missing && namedRefusals.insert(file).second)
            std::cout << "Couldn't open file: " << shownName(file) << ": " << gated.reason << std::endl;
        return nullptr;
    }
    // Assimp 5.2 writes through a null material when a texture statement
    // (map_Kd, bump with options, ...) comes before the library's first
    // newmtl, which crashed the game on such a file. A material of our own
    // at the top gives those statements somewhere harmless to land; no mesh
    // uses it, since a mesh takes its material from usemtl.
    return new BytesStream(std::string(LeadingMaterial) + std::move(gated.bytes));
}

void GatedIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

const aiScene* readModel(Assimp::Importer& importer, const std::string& file, const std::string& shownPath,
                         unsigned flags) {
    GatedFile model = readGatedFile(file, FileKind::Model);
    if (model.missing) {
        std::cout << "Couldn't open file: " << shownName(shownPath) << std::endl;
        std::cout << importer.GetErrorString() << std::endl;
        return nullptr;
    }
    if (!model.ok) {
        std::cout << "Couldn't open file: " << shownName(shownPath) << ": " << model.reason << std::endl;
        return nullptr;
    }
    // The importer owns its IO system and deletes it.
    importer.SetIOHandler(new GatedIOSystem(file, std::move(model.bytes)));
    return importer.ReadFile(file, flags);
}

}  // namespace gx::scene
