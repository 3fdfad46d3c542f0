// The follow camera's box, without a window: each side tried inside and
// outside, with the values the game is specified with (the frame test shows
// the culling takes the same eye).
#include <gtest/gtest.h>

#include "app/Frame.h"

namespace {

TEST(CameraClamp, TheEyeStaysInsideTheLevelsBoxOnEverySide) {
    struct Case {
        glm::vec3 eye, expected;
        const char* what;
    };
    const Case cases[] = {
        {{3.0f, 14.0f, 40.0f}, {3.0f, 14.0f, 40.0f}, "inside: unchanged"},
        {{1.0f, 40.0f, 90.0f}, {1.0f, 40.0f, 90.0f}, "on the ceiling"},
        {{1.0f, 50.0f, 90.0f}, {1.0f, 40.0f, 90.0f}, "above it"},
        {{2.0f, -20.0f, 90.0f}, {2.0f, -20.0f, 90.0f}, "on the floor"},
        {{2.0f, -124.0f, 90.0f}, {2.0f, -20.0f, 90.0f}, "below it, after a fall"},
        {{3.0f, 14.0f, -26.7f}, {3.0f, 14.0f, -26.7f}, "on the back wall"},
        {{3.0f, 14.0f, -40.0f}, {3.0f, 14.0f, -26.7f}, "behind it"},
        {{-500.0f, 60.0f, -100.0f}, {-500.0f, 40.0f, -26.7f}, "far off to the side: x is free"},
    };
    for (const Case& c : cases) EXPECT_EQ(clampFollowEye(c.eye), c.expected) << c.what;
}

}  // namespace
