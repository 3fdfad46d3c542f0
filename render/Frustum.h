#pragma once
// A perspective camera's viewing volume for culling bounding spheres. A
// frustum missing its projection or camera part culls nothing, which is how
// callers switch culling off.
#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

class DebugDrawer;

// The largest scale of a transform: the longest of its three axes. A bounding
// sphere's radius times this encloses the transformed sphere for every
// rotation, translation and (uniform or per-axis) scale, which is what the
// game's model and mesh matrices are made of.
inline float largestScale(const glm::mat4& m) {
    const float x = glm::dot(glm::vec3(m[0]), glm::vec3(m[0]));
    const float y = glm::dot(glm::vec3(m[1]), glm::vec3(m[1]));
    const float z = glm::dot(glm::vec3(m[2]), glm::vec3(m[2]));
    return std::sqrt(std::max({x, y, z}));
}

struct Plane {
    glm::vec3 normal{0.0f, 0.0f, 0.0f};  // unit length, pointing inside
    float d = 0.0f;

    void setPoints(const glm::vec3& q1, const glm::vec3& q2, const glm::vec3& q3);
    void setNormalAndPoint(const glm::vec3& n, const glm::vec3& p);
    float distance(const glm::vec3& p) const { return glm::dot(normal, p) + d; }
};

// Scoped: Bullet declares a global function named Intersect.
enum class FrustumResult { Outside = 0, Intersect = 1, Inside = 2 };

class Frustum {
public:
    enum PlaneIndex { Top = 0, Bottom, Left, Right, Near, Far };

    Frustum() = default;

    void setProjection(float angleDegrees, float ratio, float nearDist, float farDist);
    void setCamera(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up);
    FrustumResult sphereInFrustum(const glm::vec3& centre, float radius) const;
    void drawDebug(DebugDrawer* drawer) const;

    bool cameraSet = false;
    bool projectionSet = false;
    Plane planes[6];
    glm::vec3 nearTopLeft{0.0f}, nearTopRight{0.0f}, nearBottomLeft{0.0f}, nearBottomRight{0.0f};
    glm::vec3 farTopLeft{0.0f}, farTopRight{0.0f}, farBottomLeft{0.0f}, farBottomRight{0.0f};
    float nearDist = 0.0f, farDist = 0.0f;
    float ratio = 0.0f;
    float halfAngle = 0.0f;
    float tanHalfAngle = 0.0f;
    float nearHalfWidth = 0.0f, nearHalfHeight = 0.0f, farHalfWidth = 0.0f, farHalfHeight = 0.0f;
};
