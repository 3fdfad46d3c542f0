#pragma once
// Counts C++ heap allocations while armed, to show that a piece of per-frame
// work allocates nothing. Include it in one file of a test executable only:
// it replaces the global operator new and delete.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> countAllocations{false};
std::atomic<int> allocations{0};
}  // namespace

// new and delete are replaced as a pair (malloc and free); GCC cannot tell
// that they belong together. Sanitizer builds keep their own pair, which
// libraries loaded before this one already use.
#ifndef __SANITIZE_ADDRESS__
#define QUILLMERE_COUNT_ALLOCATIONS 1
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (countAllocations) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif
