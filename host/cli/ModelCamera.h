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

// A camera that frames a model's bounds (file coordinates): it looks at the centre of the placed
// bounds from the front and 30 degrees above, from where the sphere around them fits the field
// of view (the narrower of the vertical and the horizontal one).
CameraLayerValues FramingCamera(const glm::dmat4& sceneFromFile, const glm::dvec3& boundsMin,
                                const glm::dvec3& boundsMax, double fovDegrees, double width, double height);

} // namespace brimlow::cli
