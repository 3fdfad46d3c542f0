#pragma once
// Something other than a plain file where the game expects one, as a stray
// entry in the data folder would be, and the reason the file gate gives for
// it. Shared by the gate's own tests and the game's end-to-end ones.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/FileGate.h"

namespace oddentries {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

struct OddEntry {
    const char* name;
    void (*make)(const fs::path& at, FileKind kind);
    const char* reason;  // empty: the over-budget message, built from the budget
};

inline const OddEntry oddEntries[] = {
    {"NamedPipe", [](const fs::path& at, FileKind) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "not a regular file"},
    {"Folder", [](const fs::path& at, FileKind) { fs::create_directory(at); }, "not a regular file"},
    {"DanglingLink", [](const fs::path& at, FileKind) { fs::create_symlink("nothing-here", at); }, "dangling link"},
    {"LinkLoop",
     [](const fs::path& at, FileKind) {
         fs::create_symlink(at.filename().string() + ".other", at);
         fs::create_symlink(at.filename(), at.string() + ".other");
     },
     "link loop"},
    {"DevZeroByLink", [](const fs::path& at, FileKind) { fs::create_symlink("/dev/zero", at); }, "not a regular file"},
    {"OverBudget",
     [](const fs::path& at, FileKind kind) {
         writeFile(at, "v 0 0 0\n");
         fs::resize_file(at, fileBudget(kind) + 1);
     },
     ""},
    {"ZeroBytes", [](const fs::path& at, FileKind) { writeFile(at, ""); }, "empty file"},
};

inline void PrintTo(const OddEntry& e, std::ostream* os) { *os << e.name; }

// The reason the gate gives for `entry` in place of a file of `kind`.
inline std::string oddReason(const OddEntry& entry, FileKind kind) {
    if (*entry.reason) return entry.reason;
    return "too large: " + std::to_string(fileBudget(kind) + 1) + " bytes, limit " + std::to_string(fileBudget(kind));
}

}  // namespace oddentries
