#pragma once

#include "PluginBase/CameraInfo.h"
#include "PluginBase/LightInfo.h"
#include "PluginBase/PixelLayout.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>

namespace qe {

class PackedParameters;

// Where the host's image origin lies. The host side gives 1 in draws and 0 in UI events; the
// effect's projection refuses Center.
enum class NativeOrigin : int32_t { BottomLeft = 0, TopLeft = 1, Center = 2 };

// A CPU image: the host's output world, or the image a replay draws into.
struct ImageInfo {
    int32_t mOffsetX = 0; // position of the first pixel in the layer's coordinates
    int32_t mOffsetY = 0;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mRowBytes = 0; // bytes from one row to the next
    PixelChannels mPixelChannels = PixelChannels::RGBA;
    ChannelFormat mChannelFormat = ChannelFormat::U8;
    ColorSpace mColorSpace = ColorSpace::Linear;
    PreMultiplication mPreMultiplication = PreMultiplication::Opaque;
    void* mPixels = nullptr; // first byte of the first row; not owned
};

// The geometry of one draw: the layer's full-resolution size, the downsample factors, and the
// current target's first pixel (in downsampled layer pixels) and size.
struct OutputInfo {
    int32_t mFullWidth = 0;
    int32_t mFullHeight = 0;
    float mScaleX = 1.0f;
    float mScaleY = 1.0f;
    int32_t mPivotX = 0;
    int32_t mPivotY = 0;
    int32_t mOutputWidth = 0;
    int32_t mOutputHeight = 0;
    NativeOrigin mNativeOrigin = NativeOrigin::TopLeft;
};

// Everything one draw (one tile) receives. Owns nothing: every pointer refers into the frame's
// state, which outlives the draw.
struct DrawInfo {
    const PackedParameters* mPackedParameters = nullptr;
    const nlohmann::json* mDrawStateJson = nullptr;
    PluginStatePart mDrawStateBinary;
    OutputInfo mOutputInfo;
    CameraInfo mCameraInfo;
    std::span<const LightInfo> mLights;
};

} // namespace qe
