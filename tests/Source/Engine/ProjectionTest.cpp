/*
 * Checks the matrices GetProjectionMatrix makes from an output and a camera, on the CPU alone. The
 * two helpers build a full frame of 1920 x 1080 and a camera of focal length 1000, and each test
 * varies the origin, tile, type or planes. Entries are read as m[column][row], the order of glm.
 */
#include "Render.h"

#include "PluginBase/AE/Exception.h"

#include <gtest/gtest.h>
#include <glm/vec4.hpp>

#include <cmath>
#include <limits>

namespace {

qe::OutputInfo FullHd(qe::NativeOrigin origin = qe::NativeOrigin::BottomLeft)
{
    return {1920, 1080, 1.0f, 1.0f, 0, 0, 1920, 1080, origin};
}

qe::CameraInfo Camera(qe::CameraType type, float nearPlane, float farPlane)
{
    qe::CameraInfo camera;
    camera.mCameraType = type;
    camera.mFocalLength = 1000.0f;
    camera.mNear = nearPlane;
    camera.mFar = farPlane;
    return camera;
}

// The frame's rectangle at the focal distance fills the clip square; native origin 1 flips y.
TEST(Projection, PerspectiveMapsTheFrameOntoTheClipSquare)
{
    const glm::mat4 m = GetProjectionMatrix(FullHd(), Camera(qe::CameraType::Perspective, 1.0f, 101.0f));
    // With focal length 1000, the frame's right edge (x = 960, z = 1000) gets clip x = 960 * 2000
    // / 1920 = 1000 and w = 1000, which is 1 after the division.
    EXPECT_FLOAT_EQ(m[0][0], 2000.0f / 1920.0f);
    EXPECT_FLOAT_EQ(m[1][1], 2000.0f / 1080.0f);
    EXPECT_FLOAT_EQ(m[2][0], 0.0f);
    EXPECT_FLOAT_EQ(m[2][1], 0.0f);
    // Clip w is the view z itself, with nothing added by m[3][3].
    EXPECT_FLOAT_EQ(m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(m[3][3], 0.0f);
    const glm::mat4 flipped = GetProjectionMatrix(FullHd(qe::NativeOrigin::TopLeft), Camera(qe::CameraType::Perspective, 1, 101));
    EXPECT_FLOAT_EQ(flipped[1][1], -2000.0f / 1080.0f);

    qe::OutputInfo tile = FullHd();
    tile.mPivotX = 960;
    tile.mPivotY = 540;
    tile.mOutputWidth = 960;
    tile.mOutputHeight = 540;
    const glm::mat4 quarter = GetProjectionMatrix(tile, Camera(qe::CameraType::Perspective, 1, 101));
    // The tile starts at the frame's centre, so the view axis falls on its corner: -1 * z divided
    // by w = z is -1 in x and y.
    EXPECT_FLOAT_EQ(quarter[2][0], -1.0f);
    EXPECT_FLOAT_EQ(quarter[2][1], -1.0f);

    // Half the resolution with half the output size shows the same picture, so the matrix must be
    // exactly equal.
    qe::OutputInfo half = {1920, 1080, 0.5f, 0.5f, 0, 0, 960, 540, qe::NativeOrigin::BottomLeft};
    EXPECT_EQ(GetProjectionMatrix(half, Camera(qe::CameraType::Perspective, 1, 101)), m);
}

// Clip depth runs from 0 at the near plane to w at the far plane for both camera types (the
// Metal and Direct3D 12 clip volume), so every splat between the planes is kept.
TEST(Projection, DepthRunsFromZeroAtNearToOneAtFar)
{
    for (qe::CameraType type : {qe::CameraType::Perspective, qe::CameraType::Orthographic}) {
        SCOPED_TRACE(static_cast<int>(type));
        const glm::mat4 m = GetProjectionMatrix(FullHd(), Camera(type, 10.0f, 1010.0f));
        // The -1 is no depth but a mark for "strictly between 0 and 1": at z = 510 the
        // orthographic depth is 0.5, while the perspective one is about 0.99, so no one value fits
        // both.
        for (const auto& [z, depth] : {std::pair{10.0f, 0.0f}, {510.0f, -1.0f}, {1010.0f, 1.0f}}) {
            const glm::vec4 clip = m * glm::vec4(0.0f, 0.0f, z, 1.0f);
            if (depth >= 0.0f) {
                EXPECT_NEAR(clip.z / clip.w, depth, 1e-5f);
            } else {
                EXPECT_GT(clip.z / clip.w, 0.0f);
                EXPECT_LT(clip.z / clip.w, 1.0f);
            }
        }
    }
    const glm::mat4 ortho = GetProjectionMatrix(FullHd(), Camera(qe::CameraType::Orthographic, 0.0f, 100.0f));
    // Depth is (z - near) / (far - near), here z / 100, and w stays 1 whatever z is.
    EXPECT_FLOAT_EQ(ortho[2][2], 0.01f);
    EXPECT_FLOAT_EQ(ortho[3][2], 0.0f);
    EXPECT_FLOAT_EQ(ortho[3][3], 1.0f);
    EXPECT_FLOAT_EQ(ortho[2][3], 0.0f);
}

// Near equal to far (or beyond it) gives a finite matrix.
TEST(Projection, EqualNearAndFarStayFinite)
{
    for (qe::CameraType type : {qe::CameraType::Perspective, qe::CameraType::Orthographic}) {
        // A far plane of 50 makes far - near 0, and 20 makes it -30.
        for (float farPlane : {50.0f, 20.0f}) {
            const glm::mat4 m = GetProjectionMatrix(FullHd(), Camera(type, 50.0f, farPlane));
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    EXPECT_TRUE(std::isfinite(m[c][r])) << c << ", " << r;
        }
    }
}

TEST(Projection, RefusesTheCentreOriginAndUnknownCameras)
{
    try {
        GetProjectionMatrix(FullHd(qe::NativeOrigin::Center), Camera(qe::CameraType::Orthographic, 1, 2));
        // Reached only if nothing was thrown; FAIL also leaves the test, so the camera case below
        // is then not tried.
        FAIL();
    } catch (const qe::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unsupported native origin qe::NativeOrigin::Center."), std::string::npos);
    }
    try {
        GetProjectionMatrix(FullHd(), Camera(static_cast<qe::CameraType>(3), 1, 2));
        FAIL();
    } catch (const qe::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown camera type of 3"), std::string::npos);
    }
}

} // namespace
