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

// Where the host's image origin lies, for the effect's projection: this host's images start at
// their top-left corner (1), for which the projection flips its vertical extent.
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

// The geometry of one draw: the whole layer, the downsample factors and the current target.
struct OutputInfo {
    int32_t mFullWidth = 0; // the layer's size at full resolution
    int32_t mFullHeight = 0;
    float mScaleX = 1.0f; // downsample factors
    float mScaleY = 1.0f;
    int32_t mPivotX = 0; // position of the target's first pixel in the layer's coordinates
    int32_t mPivotY = 0;
    int32_t mOutputWidth = 0; // size of the target
    int32_t mOutputHeight = 0;
    NativeOrigin mNativeOrigin = NativeOrigin::TopLeft;
};

// Everything one draw receives. Nothing is owned: the pointers lead into the frame's plug-in
// state, which outlives the draw.
struct DrawInfo {
    const PackedParameters* mPackedParameters = nullptr;
    const nlohmann::json* mDrawStateJson = nullptr;
    PluginStatePart mDrawStateBinary;
    OutputInfo mOutputInfo;
    CameraInfo mCameraInfo;
    std::span<const LightInfo> mLights; // empty when the effect needs no lights
};

} // namespace qe
