#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>

namespace qe {

enum class CameraType : int32_t { None = 0, Perspective = 1, Orthographic = 2 };

// The camera of one render.
struct CameraInfo {
    struct NukeParameters {
        float mHorizontalAperture = 0.0f;
        float mVerticalAperture = 0.0f;
    };

    glm::mat4 mView{0.0f}; // world to camera, column-major
    CameraType mCameraType = CameraType::None;
    float mFocalLength = 0.0f; // the camera's zoom, in pixels
    float mNear = 0.0f;
    float mFar = 0.0f;
    uint32_t mUseNukeParameters = 0; // 1: the apertures below describe the camera
    NukeParameters mNuke;
};

} // namespace qe
