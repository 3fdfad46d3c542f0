#pragma once
// The fuzz targets: code of ours that turns outside data into game state.
// Each takes one input and returns what went wrong, empty when nothing did;
// a crash or a sanitizer report is a fault as well. The fuzzers
// (fuzz/FuzzMain.cpp) abort on a non-empty answer, so libFuzzer keeps the
// input; the unit test fuzz_corpus_test runs the saved inputs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A scratch folder of its own for one target, removed when the process
// ends.
const std::string& scratchFolder(const char* name);

// The input as a model file (and, after a line "#quillmere-mtl", the
// material library model.mtl beside it): read through the game's gated IO
// system by Assimp with the game's import flags, then the import's builders
// that need no GL (collision shape, material blocks).
std::string modelImport(const std::uint8_t* data, std::size_t size);

// The input as the game's command line (arguments separated by zero bytes).
std::string commandLine(const std::uint8_t* data, std::size_t size);

// The input as a small folder tree (folders, files, links, pipes) in a
// scratch folder, searched for the game's data as the game does, the shader
// pair then read through the file gate.
std::string dataFolders(const std::uint8_t* data, std::size_t size);

// The input as the best-times file: parsed, written back and read again,
// then opened from a scratch folder, a run added and the file opened again.
std::string records(const std::uint8_t* data, std::size_t size);

// The input as the settings file, maybe edited by hand: read, then updated
// with no change (the same bytes) and with every value changed (read back
// as written, every other line as it was).
std::string settingsFile(const std::uint8_t* data, std::size_t size);

// The input as a replay file, maybe a friend's: read, and when taken,
// written back (the same bytes), watched at any time and speed and split.
std::string replayReader(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
