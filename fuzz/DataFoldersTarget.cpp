/*
 * Builds a small tree of folders, files, links and pipes from the fuzz bytes, runs the game's data
 * search inside it, and returns a description of a broken promise, or an empty string. The bytes
 * become entries first; then the search result is compared with a plain walk over the same
 * candidates, and the shaders and every entry path are read through the file gate. The working
 * directory and the game's data folder belong to the whole process, so they are saved before the
 * search and put back at the end. The scratch folders last for the whole run.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DataPaths.h"
#include "core/FileGate.h"
#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// The names the search cares about, and a few it does not.
const char* const names[] = {"resources",      "Shader",           "bin",      "share", "quillmere", "work",
                             VertexShaderFile, FragmentShaderFile, "textures", "x",     "..",        "."};
constexpr std::size_t nameCount = sizeof(names) / sizeof(names[0]);

// One scratch folder for the whole run, emptied before each input.
const fs::path& scratchRoot() {
    static const fs::path root = scratchFolder("folders");
    return root;
}

// Whether making `path` (below root) would go through a link or outside the
// root: the tree must never write anywhere else.
bool safeToMake(const fs::path& root, const fs::path& relative) {
    // The path grows one part at a time, so a link at any level is caught, the last part included.
    // Parts that do not exist yet are no links and pass.
    fs::path at = root;
    for (const fs::path& part : relative) {
        if (part == ".." || part == ".") return false;
        at /= part;
        std::error_code error;
        if (fs::is_symlink(fs::symlink_status(at, error))) return false;
    }
    return true;
}

// The first entry at a path wins: a later one with the same path is dropped, as is one whose
// parent turns out to be a file.
void makeEntry(const fs::path& root, std::uint8_t kind, const fs::path& relative, const fs::path& target) {
    if (!safeToMake(root, relative)) return;
    const fs::path at = root / relative;
    std::error_code error;
    fs::create_directories(at.parent_path(), error);
    // symlink_status does not follow links, so a dangling link counts as taken here.
    if (error || fs::symlink_status(at, error).type() != fs::file_type::not_found) return;
    // The remainder picks the entry: 13 % 7 = 6 gives a file one byte over the shader budget.
    switch (kind % 7) {
        case 0: fs::create_directory(at, error); break;
        case 1: std::ofstream(at) << "#version 330 core\nvoid main() {}\n"; break;
        case 2: fs::create_symlink(target, at, error); break;
        case 3: mkfifo(at.c_str(), 0600); break;
        case 4: std::ofstream{at}; break;
        case 5: fs::create_symlink("/dev/zero", at, error); break;
        case 6:
            // resize_file needs an existing file, so an empty one is created and closed first.
            std::ofstream{at};
            fs::resize_file(at, fileBudget(FileKind::Shader) + 1, error);
            break;
    }
}

// Takes up to three bytes, one name each, and stops early at 0xff. For example {0, 1, 6} gives
// resources/Shader/ and the vertex shader's name, while {0xff, ...} gives "x", so the path is
// never empty.
fs::path pathFrom(const std::uint8_t* bytes) {
    fs::path path;
    for (int i = 0; i < 3; ++i) {
        if (bytes[i] == 0xff) break;
        path /= names[bytes[i] % nameCount];
    }
    return path.empty() ? fs::path("x") : path;
}

// Reads a file the way the game would and says whether the gate kept its
// word: never blocking (a hang is the fuzzer's timeout), refusing with a
// reason, and reading only regular files.
std::string gateFault(const fs::path& file, FileKind kind) {
    const GatedFile read = readGatedFile(file.string(), kind);
    std::error_code error;
    // is_regular_file follows links, so a link to a regular file may be read, but one to /dev/zero
    // may not.
    if (read.ok && !fs::is_regular_file(file, error)) return "the gate read a non-regular file: " + file.string();
    if (read.ok && read.bytes.size() > fileBudget(kind)) return "the gate read past its budget: " + file.string();
    if (!read.ok && !read.missing && read.reason.empty()) return "a refusal without a reason: " + file.string();
    // The link itself is looked at here, so a dangling link reported as missing is a fault.
    if (read.missing && fs::symlink_status(file, error).type() != fs::file_type::not_found)
        return "an entry taken for missing: " + file.string();
    return "";
}

}  // namespace

const std::string& scratchFolder(const char* name) {
    struct Folder {
        explicit Folder(const char* name) {
            std::string pattern =
                (fs::temp_directory_path() / ("quillmere-fuzz-" + std::string(name) + "-XXXXXX")).string();
            // mkdtemp writes the final name over the X's in place, hence the mutable string.
            path = mkdtemp(pattern.data());
        }
        ~Folder() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        std::string path;
    };
    // Each name once; the list lives to the end of the process.
    static std::vector<std::unique_ptr<Folder>> folders;
    // names[i] belongs to folders[i], so the two lists must grow together.
    static std::vector<std::string> names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return folders[i]->path;
    names.push_back(name);
    // Each Folder sits on the heap, so references to its path handed out earlier stay valid when
    // the vector grows.
    folders.push_back(std::make_unique<Folder>(name));
    return folders.back()->path;
}

std::string dataFolders(const std::uint8_t* data, std::size_t size) {
    const fs::path& root = scratchRoot();
    std::error_code error;
    // remove_all deletes a link itself and leaves its target alone.
    for (const auto& entry : fs::directory_iterator(root, error)) fs::remove_all(entry.path(), error);

    // Seven bytes an entry: its kind, its path and where a link points.
    std::vector<fs::path> made;
    // A trailing part of an entry is ignored: 20 bytes make two entries and leave six unused.
    for (std::size_t at = 0; at + 7 <= size && made.size() < 32; at += 7) {
        const fs::path relative = pathFrom(data + at + 1);
        // Byte 4 serves twice: its low bit makes the target absolute, and it also picks the first
        // name. With twelve names an odd byte always picks an odd index, so an absolute target
        // never starts with "..".
        const fs::path target = (data[at + 4] & 1) ? root / pathFrom(data + at + 4) : pathFrom(data + at + 4);
        makeEntry(root, data[at], relative, target);
        // Recorded even if makeEntry refused it, so the gate is also asked about paths that were
        // never made.
        made.push_back(root / relative);
    }

    const fs::path before = fs::current_path(error);
    const DataFolder previous = gameData();
    fs::current_path(fs::is_directory(root / "work", error) ? root / "work" : root, error);

    std::string fault;
    const std::vector<DataFolder> candidates = dataFolderCandidates((root / "bin").string());
    DataFolder found;
    const bool any = findDataFolder(candidates, found);
    const std::string message = lostDataMessage(candidates);
    bool expected = false;
    for (const DataFolder& folder : candidates) {
        if (message.find(folder.place) == std::string::npos) fault = "the message leaves out " + folder.place;
        // Only the first complete candidate counts: if the second and third are both complete, the
        // search must return the second.
        if (!expected && missingData(folder).empty()) {
            expected = true;
            if (!any || found.place != folder.place) fault = "the search passed over " + folder.place;
        }
    }
    if (any != expected) fault = "the search found a place that lacks something";
    if (any && fault.empty()) {
        // shaderPath gets just a file name, so the found folder has to be in use before it is
        // called.
        useGameData(found);
        for (const char* file : {VertexShaderFile, FragmentShaderFile}) {
            const GatedFile shader = readGatedFile(shaderPath(file), FileKind::Shader);
            // gateFault accepts a path that is truly missing, but here the search has already
            // called the folder complete.
            if (shader.missing) fault = "the search saw a shader the gate calls missing";
            if (fault.empty()) fault = gateFault(shaderPath(file), FileKind::Shader);
        }
    }
    for (const fs::path& entry : made)
        if (fault.empty()) fault = gateFault(entry, FileKind::Image);

    // Faults are collected rather than returned at once, so no return skips this restoring.
    useGameData(previous);
    fs::current_path(before, error);
    return fault;
}

}  // namespace fuzz
