// How a run's time is written on screen (mm:ss.cc), and that it agrees with
// the console's line (seconds with two decimals) for the same run.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/Runs.h"

namespace {

std::string shown(double seconds) {
    char text[32];
    rules::formatRunTime(seconds, text, sizeof text);
    return text;
}

TEST(RunTime, WrittenAsMinutesSecondsAndHundredths) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "00:00.00"},  {0.004, "00:00.00"},   {12.344, "00:12.34"},  {22.358, "00:22.36"}, {59.996, "01:00.00"},
        {61.5, "01:01.50"}, {3599.99, "59:59.99"}, {6000.0, "100:00.00"}, {-3.0, "00:00.00"},   {NAN, "00:00.00"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(shown(seconds), text) << seconds;
}

TEST(RunTime, TheScreenAndTheConsoleShowTheSameHundredths) {
    // Steps that land on many halves of a hundredth, where rounding twice
    // in two ways would differ (9.225 is 9.22499... as a double).
    for (int i = 0; i < 6000; ++i) {
        const double seconds = i * 0.0097 + 0.0003;
        char console[32];
        rules::formatSeconds(seconds, console, sizeof console);
        const std::string expected = std::string(std::strlen(console) == 4 ? "00:0" : "00:") + console;
        ASSERT_EQ(shown(seconds), expected) << seconds;
    }
    char console[32];
    rules::formatSeconds(9.225, console, sizeof console);
    EXPECT_EQ("00:0" + std::string(console), shown(9.225));
    rules::formatSeconds(61.5, console, sizeof console);
    EXPECT_EQ(std::string(console), "61.50");
}

}  // namespace
