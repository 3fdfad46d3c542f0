/*
 * Builds the six inward-facing planes of a perspective view volume and tests spheres against them.
 * Data runs in one direction: setProjection turns the angle and distances into half sizes of the
 * near and far rectangles, setCamera places these in the world as eight corners and derives the
 * planes from them, and sphereInFrustum and drawDebug only read the result. So setProjection has
 * to come before setCamera, and a later change of projection reaches the corners and planes only
 * with the next setCamera.
 */
#include "render/Frustum.h"

#include <cmath>

#include "render/DebugDrawer.h"

// The middle point q2 is the shared corner, and the order of the three decides which side the
// normal faces. The points must not lie on one line, or the cross product has no direction to
// normalise.
void Plane::setPoints(const glm::vec3& q1, const glm::vec3& q2, const glm::vec3& q3) {
    const glm::vec3 u = glm::normalize(q1 - q2);
    const glm::vec3 w = glm::normalize(q3 - q2);
    normal = glm::normalize(glm::cross(w, u));
    // Makes distance() zero on the plane and positive on the side the normal points to.
    d = -glm::dot(normal, q2);
}

void Plane::setNormalAndPoint(const glm::vec3& n, const glm::vec3& p) {
    normal = glm::normalize(n);
    d = -glm::dot(normal, p);
}

void Frustum::setProjection(float angleDegrees, float ratio_, float nearDist_, float farDist_) {
    ratio = ratio_;
    nearDist = nearDist_;
    farDist = farDist_;
    // pi / 360: half of the full vertical angle, in radians.
    halfAngle = static_cast<float>(static_cast<double>(angleDegrees) * 0.008726646259971648);
    tanHalfAngle = std::tan(halfAngle);
    // With a 90 degree angle the tangent is 1, so a near distance of 1.2 gives a half height of
    // 1.2.
    nearHalfHeight = nearDist * tanHalfAngle;
    nearHalfWidth = nearHalfHeight * ratio;
    farHalfHeight = farDist * tanHalfAngle;
    farHalfWidth = farHalfHeight * ratio;
    projectionSet = true;
}

void Frustum::setCamera(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
    // Z points backwards, from target to eye, hence the minus signs below. The eye must differ
    // from the target, and up must not be parallel to the line of sight.
    const glm::vec3 Z = glm::normalize(eye - target);
    const glm::vec3 X = glm::normalize(glm::cross(up, Z));
    const glm::vec3 Y = glm::cross(Z, X);

    const glm::vec3 nc = eye - Z * nearDist;
    const glm::vec3 fc = eye - Z * farDist;

    nearTopLeft = nc + Y * nearHalfHeight - X * nearHalfWidth;
    nearTopRight = nc + Y * nearHalfHeight + X * nearHalfWidth;
    nearBottomLeft = nc - Y * nearHalfHeight - X * nearHalfWidth;
    nearBottomRight = nc - Y * nearHalfHeight + X * nearHalfWidth;
    farTopLeft = fc + Y * farHalfHeight - X * farHalfWidth;
    farTopRight = fc + Y * farHalfHeight + X * farHalfWidth;
    farBottomLeft = fc - Y * farHalfHeight - X * farHalfWidth;
    farBottomRight = fc - Y * farHalfHeight + X * farHalfWidth;

    // Each side's corners are ordered so that its normal points into the volume; swapping the
    // first and third would turn it outwards.
    planes[Top].setPoints(nearTopRight, nearTopLeft, farTopLeft);
    planes[Bottom].setPoints(nearBottomLeft, nearBottomRight, farBottomRight);
    planes[Left].setPoints(nearTopLeft, nearBottomLeft, farBottomLeft);
    planes[Right].setPoints(nearBottomRight, nearTopRight, farBottomRight);
    planes[Near].setNormalAndPoint(-Z, nc);
    planes[Far].setNormalAndPoint(Z, fc);
    cameraSet = true;
}

FrustumResult Frustum::sphereInFrustum(const glm::vec3& centre, float radius) const {
    if (!cameraSet || !projectionSet) return FrustumResult::Inside;
    FrustumResult result = FrustumResult::Inside;
    for (const Plane& plane : planes) {
        const float dist = plane.distance(centre);
        if (dist < -radius) return FrustumResult::Outside;
        // No early return here, as a later plane may still reject the sphere. With radius 2, a
        // distance of -3 is Outside, 1 is Intersect and 5 leaves the result alone.
        if (dist < radius) result = FrustumResult::Intersect;
    }
    return result;
}

void Frustum::drawDebug(DebugDrawer* drawer) const {
    const glm::vec3 nearColour(0.8f, 0.0f, 0.2f);
    const glm::vec3 leftColour(0.0f, 0.2f, 0.8f);
    const glm::vec3 rightColour(0.8f, 0.2f, 0.0f);
    const glm::vec3 normalColour(0.8f, 0.2f, 0.4f);

    drawer->addLine(nearTopLeft, nearTopRight, nearColour);
    drawer->addLine(nearTopLeft, nearBottomLeft, nearColour);
    drawer->addLine(nearBottomRight, nearTopRight, nearColour);
    drawer->addLine(nearBottomLeft, nearBottomRight, nearColour);

    drawer->addLine(nearTopLeft, nearBottomLeft, leftColour);
    drawer->addLine(nearTopLeft, farTopLeft, leftColour);
    drawer->addLine(farBottomLeft, farTopLeft, leftColour);
    drawer->addLine(farBottomLeft, nearBottomLeft, leftColour);

    drawer->addLine(nearTopRight, nearBottomRight, rightColour);
    drawer->addLine(nearTopRight, farTopRight, rightColour);
    drawer->addLine(farBottomRight, farTopRight, rightColour);
    drawer->addLine(farBottomRight, nearBottomRight, rightColour);

    // Starts at the average of the face's four corners, so their order does not matter, and runs
    // one unit inwards.
    auto faceNormal = [&](const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, const glm::vec3& e,
                          const Plane& plane) {
        const glm::vec3 centre = 0.25f * (a + b + c + e);
        drawer->addLine(centre, centre + plane.normal, normalColour);
    };
    faceNormal(nearTopLeft, nearTopRight, nearBottomLeft, nearBottomRight, planes[Near]);
    faceNormal(farTopLeft, farTopRight, farBottomLeft, farBottomRight, planes[Far]);
    faceNormal(nearTopLeft, nearBottomLeft, farTopLeft, farBottomLeft, planes[Left]);
    faceNormal(nearTopRight, nearBottomRight, farTopRight, farBottomRight, planes[Right]);
    faceNormal(nearTopLeft, nearTopRight, farTopLeft, farTopRight, planes[Top]);
    faceNormal(nearBottomLeft, nearBottomRight, farBottomLeft, farBottomRight, planes[Bottom]);
}
