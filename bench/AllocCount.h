#pragma once
// Heap allocation counting for the benchmark. The benchmark executable
// defines malloc, calloc, realloc and the aligned variants itself, forwarding
// to the C library's allocator; the dynamic linker then routes every
// allocation of the process through them (operator new included, which
// allocates with malloc). While counting is on, each allocation is attributed
// by its call stack: to the GL driver when any frame lies in Mesa, LLVM or
// the GL/X libraries, else to the program (our code, Bullet, the C++ library).
#include <cstddef>

namespace alloccount {

// False in sanitizer builds, which bring their own allocator.
bool available();

// Resolves the address ranges of the driver libraries; call once after the GL
// context exists (the driver is loaded then).
void init();

void start();
void stop();

struct Counts {
    long program = 0;
    long driver = 0;
};
Counts counts();

// Call stacks of the first few program allocations since start(), written to
// standard error by stop() when `report` was set at start.
void reportProgramStacks(bool report);
// The same for the driver's allocations (to see what the GL work costs).
void reportDriverStacks(bool report);

}  // namespace alloccount
