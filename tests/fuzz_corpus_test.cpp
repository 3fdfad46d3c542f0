// The fuzz targets' saved inputs as ordinary tests: the inputs that once
// found a fault (fuzz/corpus/<target>/) and the hand-made seeds
// (fuzz/seeds/<target>/), each run through its target in this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

namespace {

struct Target {
    const char* name;
    std::string (*run)(const std::uint8_t* data, std::size_t size);
};

// clang-format off
const Target targets[] = {
    {"modelImport", fuzz::modelImport},
    {"commandLine", fuzz::commandLine},
    {"dataFolders", fuzz::dataFolders},
    {"records", fuzz::records},
    {"replayReader", fuzz::replayReader},
    {"settingsFile", fuzz::settingsFile},
};
// clang-format on

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

class FuzzInputs : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzInputs, EverySavedInputPasses) {
    const Target& target = GetParam();
    int inputs = 0;
    for (const char* kind : {"corpus", "seeds"}) {
        const fs::path folder = fs::path(QUILLMERE_SOURCE_DIR) / "fuzz" / kind / target.name;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(file), {});
            EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "")
                << entry.path();
            ++inputs;
        }
    }
    // Every target keeps at least its seeds in the repo.
    EXPECT_GT(inputs, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzInputs, ::testing::ValuesIn(targets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
