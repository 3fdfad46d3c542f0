/*
 * Builds an ordered list of candidate folders, takes the first that holds both resources/ and the
 * two shader files, and turns the game's relative paths into paths inside it. The choice lives in
 * one file-level variable, which useGameData replaces and the path functions read, so a path built
 * before locateGameData runs refers to the working directory. When no candidate is complete, the
 * same list supplies the error text and the process ends.
 */
#include "core/DataPaths.h"

#include <filesystem>
#include <system_error>

#include "app/BuildInfo.h"
#include "core/Console.h"

namespace fs = std::filesystem;

const char* const VertexShaderFile = "mult light blinn.vert";
const char* const FragmentShaderFile = "mult light blinn.frag";

namespace {

DataFolder workingDirectoryLayout(const std::string& place, const std::string& base) {
    // The level set-up's own layout: resources/ in the folder, the shaders
    // one level up.
    const std::string prefix = base.empty() ? "" : base + "/";
    return {place, prefix, prefix + "../Shader/"};
}

// resources/ and Shader/ side by side in one folder: a build folder (which
// links Shader/ to the sources' wherever it lies) and the installed data
// folder.
DataFolder selfContainedLayout(const std::string& place, const std::string& folder) {
    return {place, folder + "/", folder + "/Shader/"};
}

// The resources field holds the parent of resources/, not that folder itself: with "/opt/g/" this
// gives "/opt/g/resources/".
std::string resourcesFolder(const DataFolder& folder) { return folder.resources + "resources/"; }

DataFolder current = workingDirectoryLayout("the working directory", "");

}  // namespace

std::string executableFolder() {
    std::error_code error;
    // On Linux this link leads to the running executable. If it cannot be read, the empty result
    // makes dataFolderCandidates leave out both places that depend on it.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error || exe.empty()) return "";
    return exe.parent_path().string();
}

std::vector<DataFolder> dataFolderCandidates(const std::string& exeFolder) {
    std::vector<DataFolder> candidates{workingDirectoryLayout("the working directory", "")};
    const std::string configured = shownFolder(QUILLMERE_INSTALLED_DATADIR);
    if (!exeFolder.empty()) {
        candidates.push_back(selfContainedLayout("beside the executable", exeFolder));
        const std::string installed = shownFolder((fs::path(exeFolder) / QUILLMERE_DATA_FROM_BINDIR).string());
        // Both sides went through shownFolder, so they compare as absolute, normalized text;
        // symbolic links are not resolved.
        candidates.push_back(selfContainedLayout("the installed data folder", installed));
        // Installed where the build was configured to go: one place, once.
        if (installed == configured) return candidates;
    }
    candidates.push_back(selfContainedLayout("the configured data folder", configured));
    return candidates;
}

std::string missingData(const DataFolder& folder) {
    std::string missing;
    auto note = [&missing](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
    std::error_code error;
    // The error_code overloads return false instead of throwing, so a folder that cannot be
    // examined counts as missing.
    if (!fs::is_directory(resourcesFolder(folder), error)) note("resources/");
    for (const char* file : {VertexShaderFile, FragmentShaderFile})
        if (!fs::is_regular_file(folder.shaders + file, error)) note(std::string("\"") + file + "\"");
    return missing;
}

bool findDataFolder(const std::vector<DataFolder>& candidates, DataFolder& found) {
    for (const DataFolder& folder : candidates) {
        // A place lacking even one shader is passed over whole, so models and shaders never come
        // from different places.
        if (missingData(folder).empty()) {
            found = folder;
            return true;
        }
    }
    return false;
}

std::string shownFolder(const std::string& folder) {
    std::error_code error;
    const fs::path absolute = fs::absolute(folder.empty() ? "." : folder, error);
    if (error) return shownName(folder);
    std::string shown = absolute.lexically_normal().string();
    // Normalizing "/home/a/." leaves "/home/a/", which becomes "/home/a"; the size test keeps the
    // root "/" intact. Callers add their own slash.
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    return shownName(shown);
}

std::string lostDataMessage(const std::vector<DataFolder>& candidates) {
    std::string message = std::string("ERROR: Could not find the game's files (resources/ and the shader pair \"") +
                          VertexShaderFile + "\", \"" + FragmentShaderFile + "\"); looked in:";
    for (const DataFolder& folder : candidates)
        message += "\n  " + folder.place + ": " + shownFolder(resourcesFolder(folder)) + "/ and " +
                   shownFolder(folder.shaders) + "/ (missing " + missingData(folder) + ")";
    return message;
}

void locateGameData() { locateGameData(executableFolder()); }

void locateGameData(const std::string& gameFolder) {
    const std::vector<DataFolder> candidates = dataFolderCandidates(gameFolder);
    DataFolder found;
    // fatalError does not return, so found is filled in whenever the next line runs.
    if (!findDataFolder(candidates, found)) fatalError(lostDataMessage(candidates));
    useGameData(found);
}

const DataFolder& gameData() { return current; }

// This overwrites the object gameData refers to, so references obtained earlier see the new place.
void useGameData(const DataFolder& folder) { current = folder; }

std::string dataPath(const std::string& path) {
    // With resources "/opt/g/", "resources/a.obj" becomes "/opt/g/resources/a.obj"; an empty path
    // stays empty rather than turning into the folder.
    if (current.resources.empty() || path.empty() || path.front() == '/') return path;
    return current.resources + path;
}

std::string shaderPath(const char* file) { return current.shaders + file; }
