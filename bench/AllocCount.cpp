/*
 * Puts counting versions of the C allocation functions in front of glibc's and sorts each counted
 * call by its call stack. note() runs before the forwarded allocation and raises driverCount or
 * programCount, depending on whether a return address falls in a range that init() collected. Call
 * init() once the driver is loaded, then start() and stop() around the stretch to measure, and
 * read counts() afterwards. With AddressSanitizer the stubs at the end take over.
 */
#include "AllocCount.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#ifndef __SANITIZE_ADDRESS__

extern "C" {
// The replacements below must forward to these names: a call to plain malloc would come straight
// back to them.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> programCount{0};
std::atomic<long> driverCount{0};
bool reportStacks = false;
bool reportDriverStacks = false;
constexpr int MaxReportedStacks = 8;
constexpr int MaxReportedDriverStacks = 4000;
// Restarted by start(); both kinds of report draw on it.
std::atomic<int> reportedStacks{0};

struct Range {
    std::uintptr_t begin;
    std::uintptr_t end;
};
constexpr int MaxRanges = 256;
Range driverRanges[MaxRanges];
int driverRangeCount = 0;

// Set while this thread is inside note(), so an allocation made by backtrace itself is neither
// counted nor sent round again. Other threads keep counting.
thread_local bool inHook = false;

// Mesa, LLVM, the GL dispatch and the X client libraries that swapping uses.
bool isDriverLibrary(const char* name) {
    // Looked for anywhere in the library's path, so a directory such as /dri/ matches too. The dot
    // keeps "libz." from matching libzip.
    static const char* const parts[] = {"dri",    "gallium",      "LLVM",    "libGL",    "glapi",     "libX",
                                        "libxcb", "libxshmfence", "libdrm",  "libexpat", "libz.",     "libzstd",
                                        "libelf", "libffi",       "libedit", "libtinfo", "libsensors"};
    for (const char* part : parts)
        if (std::strstr(name, part)) return true;
    return false;
}

// Returning 0 tells dl_iterate_phdr to go on to the next library.
int collectRanges(dl_phdr_info* info, std::size_t, void*) {
    if (info->dlpi_name == nullptr || !isDriverLibrary(info->dlpi_name)) return 0;
    for (int i = 0; i < info->dlpi_phnum && driverRangeCount < MaxRanges; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // Return addresses lie in executable segments, so the others are left out.
        if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        driverRanges[driverRangeCount++] = {begin, begin + header.p_memsz};
    }
    return 0;
}

bool inDriver(void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    for (int i = 0; i < driverRangeCount; ++i)
        if (a >= driverRanges[i].begin && a < driverRanges[i].end) return true;
    return false;
}

void note() {
    if (!counting.load(std::memory_order_relaxed) || inHook) return;
    inHook = true;
    void* frames[48];
    const int depth = backtrace(frames, 48);
    bool driver = false;
    // Frame 0 is note() itself. One driver frame at any depth is enough, so a library called by
    // the driver counts as driver.
    for (int i = 1; i < depth && !driver; ++i) driver = inDriver(frames[i]);
    if (driver) {
        ++driverCount;
        if (reportDriverStacks && reportedStacks.fetch_add(1) < MaxReportedDriverStacks) {
            // A static text, write and backtrace_symbols_fd report without allocating.
            static const char header[] = "--- driver allocation:\n";
            [[maybe_unused]] ssize_t written = write(2, header, sizeof header - 1);
            backtrace_symbols_fd(frames, depth, 2);
        }
    } else {
        ++programCount;
        if (reportStacks && reportedStacks.fetch_add(1) < MaxReportedStacks) {
            static const char header[] = "--- program allocation in a counted frame:\n";
            [[maybe_unused]] ssize_t written = write(2, header, sizeof header - 1);
            backtrace_symbols_fd(frames, depth, 2);
        }
    }
    inHook = false;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    note();
    return __libc_realloc(pointer, size);
}

// Not noted: the counts are of allocations alone.
void free(void* pointer) { __libc_free(pointer); }

void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    // With 8-byte pointers 8 and 16 pass; 4 is no multiple of 8, and 24 is no power of two (24 &
    // 23 is 16).
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    note();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

namespace alloccount {

bool available() { return true; }

void init() {
    driverRangeCount = 0;
    dl_iterate_phdr(collectRanges, nullptr);
    // The first backtrace loads the unwinder, which allocates.
    void* frames[4];
    backtrace(frames, 4);
}

void start() {
    programCount = 0;
    driverCount = 0;
    reportedStacks = 0;
    // Switched on last, after the counters are back at zero.
    counting = true;
}

void stop() { counting = false; }

Counts counts() { return {programCount.load(), driverCount.load()}; }

void reportProgramStacks(bool report) { reportStacks = report; }

// The leading :: reaches the flag, which this function's name hides here.
void reportDriverStacks(bool report) { ::reportDriverStacks = report; }

}  // namespace alloccount

#else  // sanitizer builds keep their own allocator

namespace alloccount {
bool available() { return false; }
void init() {}
void start() {}
void stop() {}
Counts counts() { return {}; }
void reportProgramStacks(bool) {}
void reportDriverStacks(bool) {}
}  // namespace alloccount

#endif
