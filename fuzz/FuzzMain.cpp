// One libFuzzer entry point per target: the build names the target's
// function in QUILLMERE_FUZZ_TARGET.
#include <cstdio>
#include <cstdlib>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = fuzz::QUILLMERE_FUZZ_TARGET(data, size);
    if (!fault.empty()) {
        // libFuzzer writes the input that got here to crash-<sha1>.
        std::fprintf(stderr, "fuzz fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
