// The camera of a quick look at one model, placed through the model's placement.
#include "ModelCamera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using brimlow::cli::CameraFromModelView;
using brimlow::cli::CameraLayerValues;
using brimlow::cli::ClipPlanesFor;
using brimlow::cli::FramingCamera;
using brimlow::cli::kLeastNearPlane;
using brimlow::cli::ZoomForVerticalFov;

// A model placed at the centre of a 1920 x 1080 composition, 1000 pixels a file unit.
const glm::dmat4 kPlacement = glm::scale(glm::translate(glm::dmat4(1.0), glm::dvec3(960.0, 540.0, 0.0)), glm::dvec3(1000.0));

TEST(ModelCamera, AVerticalFieldOfViewGivesTheZoomOfHalfTheHeight)
{
    EXPECT_NEAR(ZoomForVerticalFov(90.0, 1080.0), 540.0, 1e-9);
    EXPECT_NEAR(ZoomForVerticalFov(60.0, 1080.0), 540.0 * std::sqrt(3.0), 1e-9);
}

TEST(ModelCamera, EyeAndTargetArePlacedLikeTheModel)
{
    const auto camera = CameraFromModelView(kPlacement, {0.0, 0.0, -2.0}, {0.5, 0.0, 0.0}, 90.0, 1080.0);
    EXPECT_EQ(camera.position, glm::dvec3(960.0, 540.0, -2000.0));
    EXPECT_EQ(camera.pointOfInterest, glm::dvec3(1460.0, 540.0, 0.0));
    EXPECT_NEAR(camera.zoom, 540.0, 1e-9);
}

TEST(ModelCamera, TheFramingCameraSeesTheWholeModelFromAbove)
{
    const auto camera = FramingCamera(kPlacement, {-1.0, -0.5, -0.25}, {1.0, 0.5, 0.25}, 50.0, 1920.0, 1080.0).camera;
    EXPECT_EQ(camera.pointOfInterest, glm::dvec3(960.0, 540.0, 0.0));
    const glm::dvec3 forward = glm::normalize(camera.pointOfInterest - camera.position);
    EXPECT_NEAR(forward.x, 0.0, 1e-12);
    EXPECT_LT(camera.position.y, 540.0); // above: the composition's y axis points down
    // Every corner lies inside the picture: its offset over its depth within half the size over the zoom.
    const glm::dvec3 right = glm::normalize(glm::cross(glm::dvec3(0.0, 1.0, 0.0), forward));
    const glm::dvec3 down = glm::cross(forward, right);
    for (int i = 0; i < 8; ++i) {
        const glm::dvec3 corner = glm::dvec3(960.0, 540.0, 0.0) +
                                  glm::dvec3(i & 1 ? 1000.0 : -1000.0, i & 2 ? 500.0 : -500.0, i & 4 ? 250.0 : -250.0);
        const glm::dvec3 view = corner - camera.position;
        const double depth = glm::dot(view, forward);
        EXPECT_LE(std::abs(glm::dot(view, right)) / depth, 960.0 / camera.zoom) << i;
        EXPECT_LE(std::abs(glm::dot(view, down)) / depth, 540.0 / camera.zoom) << i;
    }
}

// The framed sphere lies between the clip planes, for a model of any size: a single splat, a model
// of a hundredth of a file unit, one of 1,200 file units across. The near plane never goes below
// the least the effect takes.
TEST(ModelCamera, TheClipPlanesHoldTheFramedModel)
{
    const double sizes[] = {0.0, 1e-5, 0.02, 2.0, 1200.0}; // file units across
    for (const double size : sizes) {
        const glm::dvec3 half(size / 2.0);
        const auto [camera, clip] = FramingCamera(kPlacement, -half, half, 50.0, 1920.0, 1080.0);
        const double distance = glm::length(camera.pointOfInterest - camera.position);
        const double radius = glm::length(half) * 1000.0;
        EXPECT_GE(clip.nearPlane, kLeastNearPlane) << size;
        EXPECT_LT(clip.nearPlane, distance - radius) << size;
        EXPECT_GT(clip.farPlane, distance + radius) << size;
    }
}

TEST(ModelCamera, AGivenCameraWidensTheEffectsClipPlanesOnlyWhereItNeeds)
{
    const struct {
        double distance;
        double nearPlane, farPlane;
    } cases[] = {{6000.0, 100.0, 1e6}, {300.0, 30.0, 1e6}, {50.0, kLeastNearPlane, 1e6}, {5e5, 100.0, 5e6}};
    for (const auto& c : cases) {
        const auto clip = ClipPlanesFor(CameraLayerValues{{0.0, 0.0, -c.distance}, {0.0, 0.0, 0.0}, 1000.0});
        EXPECT_DOUBLE_EQ(clip.nearPlane, c.nearPlane) << c.distance;
        EXPECT_DOUBLE_EQ(clip.farPlane, c.farPlane) << c.distance;
    }
}

} // namespace
