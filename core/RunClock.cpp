/*
 * Writes a time as text by splitting one whole number of hundredths, so rounding carries over:
 * 59.999 s becomes 6000 and shows as 01:00.00 or 60.00.
 */
#include "core/RunClock.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace rules {

// NaN fails the comparison just as a negative time does, and gives 0.
long runHundredths(double seconds) { return seconds >= 0.0 ? std::lround(seconds * 100.0) : 0; }

void formatRunTime(double seconds, char* out, int size) {
    const long hundredths = runHundredths(seconds);
    std::snprintf(out, static_cast<std::size_t>(size), "%02ld:%02ld.%02ld", hundredths / 6000, (hundredths / 100) % 60,
                  hundredths % 100);
}

void formatSeconds(double seconds, char* out, int size) {
    const long hundredths = runHundredths(seconds);
    std::snprintf(out, static_cast<std::size_t>(size), "%ld.%02ld", hundredths / 100, hundredths % 100);
}

}  // namespace rules
