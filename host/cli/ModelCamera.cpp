/*
 * Turns a view or a box given in file coordinates into camera layer values and clip planes. Points
 * go through the placement matrix first, so distances and radii are measured in composition
 * pixels, the unit of the zoom.
 */
#include "ModelCamera.h"

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace brimlow::cli {

namespace {

glm::dvec3 Place(const glm::dmat4& sceneFromFile, const glm::dvec3& point)
{
    return glm::dvec3(sceneFromFile * glm::dvec4(point, 1.0));
}

} // namespace

double ZoomForVerticalFov(double fovDegrees, double height)
{
    // Half the height over the tangent of half the angle: 90 degrees at 1080 pixels give 540 / 1 =
    // 540.
    return height / 2.0 / std::tan(glm::radians(fovDegrees) / 2.0);
}

CameraLayerValues CameraFromModelView(const glm::dmat4& sceneFromFile, const glm::dvec3& eye,
                                      const glm::dvec3& target, double fovDegrees, double height)
{
    return {Place(sceneFromFile, eye), Place(sceneFromFile, target), ZoomForVerticalFov(fovDegrees, height)};
}

ClipPlanes ClipPlanesFor(const CameraLayerValues& camera)
{
    const double distance = glm::length(camera.pointOfInterest - camera.position);
    const ClipPlanes defaults;
    // A distance of 500 gives a near plane of 50 and leaves the far one at 1000000.
    return {std::max(kLeastNearPlane, std::min(defaults.nearPlane, distance / 10.0)),
            std::max(defaults.farPlane, distance * 10.0)};
}

Framing FramingCamera(const glm::dmat4& sceneFromFile, const glm::dvec3& boundsMin, const glm::dvec3& boundsMax,
                      double fovDegrees, double width, double height)
{
    // The placed corners: their centre and the radius of the sphere through the farthest one.
    glm::dvec3 corners[8];
    glm::dvec3 centre(0.0);
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: 5 is binary 101, so maximum x, minimum y, maximum z.
        corners[i] = Place(sceneFromFile, {(i & 1) ? boundsMax.x : boundsMin.x, (i & 2) ? boundsMax.y : boundsMin.y,
                                           (i & 4) ? boundsMax.z : boundsMin.z});
        centre += corners[i] / 8.0;
    }
    double radius = 0.0;
    for (const glm::dvec3& corner : corners)
        radius = std::max(radius, glm::length(corner - centre));

    const double zoom = ZoomForVerticalFov(fovDegrees, height);
    const double halfAngle = std::atan(std::min(width, height) / 2.0 / zoom);
    // The sine, not the tangent, because the edge of the view has to touch the sphere, not cut it:
    // radius 100 and a half angle of 30 degrees give 200.
    const double distance = std::max(radius / std::sin(halfAngle), radius + 2.0 * kLeastNearPlane);
    // From the front and 30 degrees above (the composition's y axis points down).
    const glm::dvec3 towardsEye(0.0, -0.5, -std::sqrt(0.75));
    return {{centre + distance * towardsEye, centre, zoom},
            {std::max(kLeastNearPlane, (distance - radius) / 10.0), (distance + radius) * 10.0}};
}

} // namespace brimlow::cli
