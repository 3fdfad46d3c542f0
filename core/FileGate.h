#pragma once
// The one way the game reads a data file. Before any library sees a file
// the gate checks that the path names a regular file (links followed), that
// it opens, and that its size is within the budget of its kind; then it
// reads the bytes itself and the libraries get them from memory. A named
// pipe, a device, a folder or a file that keeps growing therefore can
// neither block the start nor make it read without end.
#include <cstddef>
#include <string>

enum class FileKind {
    Model,     // OBJ and the other formats Assimp reads
    Material,  // MTL and the other files a model names
    Image,     // texture images, as stored (PNG, ...)
    Shader,    // one GLSL source of the shader pair
    Sound,
    Records,
    Replay,    // a kept run, ours or a friend's (core/Replay)
    Settings,  // the player's settings.ini
};

// The largest file of each kind the game reads, in bytes. Each is far above
// what the game's own content needs (README "Files the game reads").
std::size_t fileBudget(FileKind kind);

// What the gate read, or why it refused.
struct GatedFile {
    bool ok = false;
    // The path names nothing at all (no entry, not even a dangling link):
    // the callers keep their long-standing messages for that case.
    bool missing = false;
    // The file is there but holds nothing ("empty file"): refused, yet for
    // the player's own files the same as none.
    bool empty = false;
    std::string bytes;
    // Why the file was refused, such as "not a regular file" or
    // "too large: 80000000 bytes, limit 67108864"; empty when ok or missing.
    std::string reason;
};

// Checks and reads one file. Never blocks on a pipe or device, never reads
// more than the budget plus one byte, follows symbolic links.
GatedFile readGatedFile(const std::string& path, FileKind kind);
