#pragma once
// Where the game's files are: the folder resources/ (models and textures)
// and the shader pair. They are taken together from the first place that
// has both: the working directory (resources/ there, the shaders in
// ../Shader/), the folder of the executable with resources/ and Shader/
// inside (a build folder, wherever it lies: the build links Shader/ there),
// then the installed data folder (<datadir>/quillmere, laid out the same
// way), found from the executable's own folder first so that an install
// under any prefix works, then the configured data folder, where the build
// was set up to install.
#include <string>
#include <vector>

struct DataFolder {
    std::string place;      // how the usage text and the error name it
    std::string resources;  // what relative model and texture paths resolve against; "" is the working directory
    std::string shaders;    // the folder of the shader pair, ending in '/'
};

// The two shader files every data folder must hold.
extern const char* const VertexShaderFile;
extern const char* const FragmentShaderFile;

// The folder of the running executable (no trailing '/'), "" when unknown.
std::string executableFolder();

// The places looked at, in order, for an executable in `exeFolder`.
std::vector<DataFolder> dataFolderCandidates(const std::string& exeFolder);

// What one place lacks, such as "no resources/" ("" when it has everything).
std::string missingData(const DataFolder& folder);

// The first place that has everything; false when none has.
bool findDataFolder(const std::vector<DataFolder>& candidates, DataFolder& found);

// The fatal message when no place has the files: it names every place
// looked at and what each one lacks.
std::string lostDataMessage(const std::vector<DataFolder>& candidates);

// A folder of a place as the usage text and messages show it: absolute.
std::string shownFolder(const std::string& folder);

// Looks for the files and makes the game use the first place that has
// them; a fatal error when none has. `gameFolder` stands for the folder of
// the game's executable: the tools, which live in folders of their own, pass
// the build folder they run in.
void locateGameData();
void locateGameData(const std::string& gameFolder);

// The place in use. Until locateGameData picks one it is the working
// directory, which is where tests and tools run from.
const DataFolder& gameData();
void useGameData(const DataFolder& folder);

// A model or texture path as the game opens it: relative paths resolve
// against the place in use, absolute ones stay as they are.
std::string dataPath(const std::string& path);

// One of the shader files in the place in use.
std::string shaderPath(const char* file);
