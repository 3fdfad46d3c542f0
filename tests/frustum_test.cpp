// Frustum planes, corners and the sphere test, the largest scale of a
// transform (for bounding radii), and the debug lines it records.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/DebugDrawer.h"
#include "render/Frustum.h"

namespace {

// With 90 degrees and ratio 1 the half width and half height equal the depth, so expected values
// can be read off directly: at z = -50 the side planes stand at x = 50 and x = -50. Near is 1, far
// is 100.
Frustum lookingDownMinusZ() {
    Frustum f;
    f.setProjection(90.0f, 1.0f, 1.0f, 100.0f);
    f.setCamera(glm::vec3(0, 0, 0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    return f;
}

// The sphere test needs both setProjection and setCamera. Until both have run it answers Inside
// even for a sphere a million units away, so nothing disappears because of a half-built frustum.
TEST(Frustum, IncompleteFrustumCullsNothing) {
    Frustum none;
    EXPECT_EQ(none.sphereInFrustum(glm::vec3(0, 0, 1e6f), 1.0f), FrustumResult::Inside);

    Frustum projectionOnly;
    projectionOnly.setProjection(60.0f, 1.5f, 0.1f, 10.0f);
    EXPECT_EQ(projectionOnly.sphereInFrustum(glm::vec3(0, 0, 1e6f), 1.0f), FrustumResult::Inside);

    // A camera set before any projection still leaves the frustum half built.
    Frustum cameraOnly;
    cameraOnly.setCamera(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    EXPECT_EQ(cameraOnly.sphereInFrustum(glm::vec3(0, 0, 1e6f), 1.0f), FrustumResult::Inside);
}

TEST(Frustum, ClassifiesSpheres) {
    // The result follows from the signed distance to the planes against the radius. The centre
    // (60, 0, -50) is 10 / sqrt(2), about 7.07, outside the right plane, more than its radius of
    // 1, so it is Outside; (0, -60, -50) is as far below, which even radius 5 does not bridge. At
    // distance 0 a radius of 0 still counts as Inside.
    const Frustum f = lookingDownMinusZ();
    struct Case {
        glm::vec3 centre;
        float radius;
        FrustumResult expected;
        const char* what;
    } cases[] = {
        {{0, 0, -50}, 1.0f, FrustumResult::Inside, "well inside"},
        {{0, 0, 10}, 1.0f, FrustumResult::Outside, "behind the eye"},
        {{0, 0, -1}, 0.5f, FrustumResult::Intersect, "straddles the near plane"},
        {{0, 0, -100}, 2.0f, FrustumResult::Intersect, "straddles the far plane"},
        {{0, 0, -200}, 2.0f, FrustumResult::Outside, "beyond the far plane"},
        {{60, 0, -50}, 1.0f, FrustumResult::Outside, "right of the right plane"},
        {{50, 0, -50}, 1.0f, FrustumResult::Intersect, "on the right plane"},
        {{0, -60, -50}, 5.0f, FrustumResult::Outside, "below"},
        {{0, 0, -1}, 0.0f, FrustumResult::Inside, "centre on the near plane, radius 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.sphereInFrustum(c.centre, c.radius), c.expected) << c.what;
}

// The scale is the length of the longest of the transform's three axes. Rotation leaves these
// lengths alone and translation must not count. Nested scales multiply, as in 2 times 1.5 giving
// 3, and scales of 1, 3 and 2 give 3.
TEST(Frustum, LargestScaleIsTheLongestAxisOfTheTransform) {
    const glm::vec3 axis = glm::normalize(glm::vec3(1, 2, 3));
    struct Case {
        const char* what;
        glm::mat4 m;
        float scale;
    };
    const Case cases[] = {
        {"identity", glm::mat4(1.0f), 1.0f},
        {"translation", glm::translate(glm::mat4(1.0f), glm::vec3(5, -7, 300)), 1.0f},
        {"uniform 2", glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 2.0f},
        {"per axis", glm::scale(glm::mat4(1.0f), glm::vec3(1, 3, 2)), 3.0f},
        {"turned and scaled", glm::rotate(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)), 0.7f, axis), 2.0f},
        {"model 2 times mesh 1.5",
         glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)) * glm::rotate(glm::mat4(1.0f), 1.1f, axis) *
             glm::scale(glm::mat4(1.0f), glm::vec3(1.5f)),
         3.0f},
        {"skybox", glm::scale(glm::rotate(glm::mat4(1.0f), 3.14159265f, glm::vec3(0, 0, 1)), glm::vec3(700.0f)),
         700.0f},
    };
    // The tolerance grows with the expected value, as float rounding does: 0.000001 for a scale of
    // 1, 0.0007 for 700.
    for (const Case& c : cases) EXPECT_NEAR(largestScale(c.m), c.scale, c.scale * 1e-6f) << c.what;
}

TEST(Frustum, HalfExtentsAndPlanes) {
    Frustum f;
    // The angle is the full vertical one, so the half angle is 45 degrees and the near half height
    // is 1.2 * tan(45) = 1.2.
    f.setProjection(90.0f, 1.0f, 1.2f, 100.0f);
    EXPECT_NEAR(f.nearHalfWidth, 1.2f, 1e-5f);
    EXPECT_NEAR(f.nearHalfHeight, 1.2f, 1e-5f);
    EXPECT_NEAR(f.farHalfHeight, 100.0f, 1e-3f);
    EXPECT_NEAR(f.halfAngle, static_cast<float>(M_PI / 4), 1e-6f);

    // A second call replaces the first lens. The ratio widens the width only: the near half height
    // is 0.1 * tan(30), about 0.058, and the far half width 2 * 1000 * tan(30), about 1154.7.
    f.setProjection(60.0f, 2.0f, 0.1f, 1000.0f);
    EXPECT_NEAR(f.nearHalfHeight, 0.1f * std::tan(M_PI / 6), 1e-6);
    EXPECT_NEAR(f.farHalfWidth, 2.0f * 1000.0f * std::tan(M_PI / 6), 1e-2);

    // Every plane faces inwards: a point on the view axis is inside all six.
    const Frustum g = lookingDownMinusZ();
    for (int i = 0; i < 6; ++i) {
        // Normals have to be of unit length, or distance() would not be in world units and could
        // not be compared with a sphere's radius.
        EXPECT_NEAR(glm::length(g.planes[i].normal), 1.0f, 1e-5f) << i;
        EXPECT_GT(g.planes[i].distance(glm::vec3(0, 0, -20)), 0.0f) << i;
    }
    EXPECT_NEAR(g.planes[Frustum::Near].distance(glm::vec3(0, 0, -1)), 0.0f, 1e-5f);
    EXPECT_NEAR(g.planes[Frustum::Far].distance(glm::vec3(0, 0, -100)), 0.0f, 1e-4f);
    // Corners: near top left is up and to the left of the axis.
    EXPECT_NEAR(g.nearTopLeft.x, -1.0f, 1e-5f);
    EXPECT_NEAR(g.nearTopLeft.y, 1.0f, 1e-5f);
    EXPECT_NEAR(g.nearTopLeft.z, -1.0f, 1e-5f);
    // The far corner is 100 units out at depth 100, to the right and below, so x is positive and y
    // negative.
    EXPECT_NEAR(g.farBottomRight.x, 100.0f, 1e-3f);
    EXPECT_NEAR(g.farBottomRight.y, -100.0f, 1e-3f);
}

// Records lines instead of drawing them, with no GL involved.
class RecordingDrawer : public DebugDrawer {
public:
    struct Line {
        glm::vec3 from, to, colour;
    };
    // Keeps the lines in the order of the calls, which the test below relies on. The colour is
    // stored as a glm vector so that it compares directly with the expected ones.
    void addLine(const glm::vec3& from, const glm::vec3& to, const btVector3& colour) override {
        lines.push_back({from, to, glm::vec3(colour.x(), colour.y(), colour.z())});
    }
    using DebugDrawer::addLine;
    std::vector<Line> lines;
};

TEST(Frustum, DebugLinesInOrderAndColour) {
    const Frustum f = lookingDownMinusZ();
    RecordingDrawer drawer;
    f.drawDebug(&drawer);
    // Twelve edges and then six normals. This has to be fatal, because the loops below index the
    // lines up to 17.
    ASSERT_EQ(drawer.lines.size(), 18u);

    const glm::vec3 nearColour(0.8f, 0.0f, 0.2f), leftColour(0.0f, 0.2f, 0.8f), rightColour(0.8f, 0.2f, 0.0f),
        normalColour(0.8f, 0.2f, 0.4f);
    // Four edges each for the near, left and right faces, with their direction, since from and to
    // are compared separately. Edges shared by two of these faces are listed twice: near top left
    // to near bottom left belongs to both the near and the left group.
    const std::pair<glm::vec3, glm::vec3> edges[12] = {
        {f.nearTopLeft, f.nearTopRight},     {f.nearTopLeft, f.nearBottomLeft},
        {f.nearBottomRight, f.nearTopRight}, {f.nearBottomLeft, f.nearBottomRight},
        {f.nearTopLeft, f.nearBottomLeft},   {f.nearTopLeft, f.farTopLeft},
        {f.farBottomLeft, f.farTopLeft},     {f.farBottomLeft, f.nearBottomLeft},
        {f.nearTopRight, f.nearBottomRight}, {f.nearTopRight, f.farTopRight},
        {f.farBottomRight, f.farTopRight},   {f.farBottomRight, f.nearBottomRight},
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(drawer.lines[i].from, edges[i].first) << i;
        EXPECT_EQ(drawer.lines[i].to, edges[i].second) << i;
        EXPECT_EQ(drawer.lines[i].colour, i < 4 ? nearColour : i < 8 ? leftColour : rightColour) << i;
    }
    // Normals of near, far, left, right, top, bottom from each face's centre.
    const int order[6] = {Frustum::Near, Frustum::Far, Frustum::Left, Frustum::Right, Frustum::Top, Frustum::Bottom};
    const glm::vec3 nearCentre(0, 0, -1), farCentre(0, 0, -100);
    for (int i = 0; i < 6; ++i) {
        const auto& line = drawer.lines[12 + i];
        EXPECT_EQ(line.colour, normalColour);
        // Each normal is drawn from its face's centre at its true length, so the difference of the
        // end points gives back the plane's normal.
        const glm::vec3 n = line.to - line.from;
        EXPECT_NEAR(glm::length(n - f.planes[order[i]].normal), 0.0f, 1e-5f) << i;
    }
    EXPECT_NEAR(glm::length(drawer.lines[12].from - nearCentre), 0.0f, 1e-5f);
    // The tolerance is looser than for the near face because float rounding is coarser at
    // coordinates around 100.
    EXPECT_NEAR(glm::length(drawer.lines[13].from - farCentre), 0.0f, 1e-3f);
    // The left face's centre lies left of the axis, the top face's above it.
    EXPECT_LT(drawer.lines[14].from.x, 0.0f);
    // Index 16 is 12 edges plus position 4 in the order above, the top plane; index 14 is the left
    // one.
    EXPECT_GT(drawer.lines[16].from.y, 0.0f);
}

}  // namespace
