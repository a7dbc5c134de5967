#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace brimlow::cli {

// A camera layer of the composition: where it stands, the point it looks at (its point of
// interest) and its zoom, in composition pixels.
struct CameraLayerValues {
    glm::dvec3 position{0.0};
    glm::dvec3 pointOfInterest{0.0};
    double zoom = 0.0;
};

// The zoom that gives a vertical field of view (degrees) in a composition `height` pixels tall.
double ZoomForVerticalFov(double fovDegrees, double height);

// A camera given as splat tools take it, in the model file's coordinates and units: the eye and
// the target placed into the composition through `sceneFromFile` (the model's placement).
CameraLayerValues CameraFromModelView(const glm::dmat4& sceneFromFile, const glm::dvec3& eye,
                                      const glm::dvec3& target, double fovDegrees, double height);

// The effect's clip planes ("Clip Plane Near" and "Clip Plane Far"): distances from the camera in
// composition pixels, between which the effect draws splats. Its defaults, and the least near
// plane it takes.
struct ClipPlanes {
    double nearPlane = 100.0;
    double farPlane = 1000000.0;
};
inline constexpr double kLeastNearPlane = 10.0;

// The clip planes for a camera given by the user: the effect's defaults, widened so that they
// hold at least the tenth to ten times the distance from the camera to the point it looks at.
ClipPlanes ClipPlanesFor(const CameraLayerValues& camera);

// A camera and the clip planes that show what it frames.
struct Framing {
    CameraLayerValues camera;
    ClipPlanes clip;
};

// A camera that frames a model's bounds (file coordinates): it looks at the centre of the placed
// bounds from the front and 30 degrees above, from where the sphere around them fits the field
// of view (the narrower of the vertical and the horizontal one), and at least the least near
// plane twice over in front of the sphere. The clip planes hold the sphere with room to spare:
// the near plane at a tenth of the distance to the sphere, the far one at ten times the distance
// to its far side.
Framing FramingCamera(const glm::dmat4& sceneFromFile, const glm::dvec3& boundsMin, const glm::dvec3& boundsMax,
                      double fovDegrees, double width, double height);

} // namespace brimlow::cli
