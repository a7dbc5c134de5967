/*
 * Rebuilds a draw from a JSON state dump and refuses it when its values make no sense, before the
 * draw callback runs. Reading goes from the plug-in state to the output and camera and then to the
 * image, and the checks follow on the assembled result. A failed check throws with the offending
 * values in the message, so the callback sees only draws that passed them all.
 */
#include "CapturedStateChecks.h"

#include "ImageFootprint.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/DrawInfoJson.h"
#include "PluginBase/DrawInputs.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <utility>

namespace qe {

namespace {

// The largest frame a compositing host renders has 30000 pixels a side.
constexpr int32_t kLargestSide = 30000;

// Both ends are included: 1 and 30000 pass, 0 and 30001 fail.
bool IsSide(int32_t pixels)
{
    return pixels >= 1 && pixels <= kLargestSide;
}

// Zero, negative numbers, infinities and NaN all fail.
bool IsPositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

void CheckOutput(const OutputInfo& output)
{
    if (!IsSide(output.mFullWidth) || !IsSide(output.mFullHeight) || !IsSide(output.mOutputWidth) ||
        !IsSide(output.mOutputHeight))
        QE_THROW(kErrInternalStructDamaged,
                 "The captured output of {}x{} pixels (the layer {}x{}) has a side outside 1 to {} pixels",
                 output.mOutputWidth, output.mOutputHeight, output.mFullWidth, output.mFullHeight, kLargestSide);
    if (!IsPositive(output.mScaleX) || !IsPositive(output.mScaleY))
        QE_THROW(kErrInternalStructDamaged, "The captured output's scale {} x {} is not positive", output.mScaleX,
                 output.mScaleY);
    // Compared as a number, so that a value without an enumerator is caught too.
    const auto origin = static_cast<int32_t>(output.mNativeOrigin);
    if (origin < 0 || origin > 2)
        QE_THROW(kErrInternalStructDamaged, "The captured output's origin {} is none of 0, 1 and 2", origin);
}

// The matrix and clip plane checks apply to every camera type, including 0 (none); the focal
// length matters only for perspective.
void CheckCamera(const CameraInfo& camera)
{
    const auto type = static_cast<int32_t>(camera.mCameraType);
    if (type < 0 || type > 2)
        QE_THROW(kErrInternalStructDamaged,
                 "The captured camera's type {} is none of 0 (none), 1 (perspective) and 2 (orthographic)", type);
    for (int32_t column = 0; column < 4; ++column)
        for (int32_t row = 0; row < 4; ++row)
            if (!std::isfinite(camera.mView[column][row]))
                QE_THROW(kErrInternalStructDamaged, "The captured camera's view matrix holds {}",
                         camera.mView[column][row]);
    const bool perspective = camera.mCameraType == CameraType::Perspective;
    // The finite tests are needed because a comparison with NaN is false and would let it through.
    // An orthographic camera may have its near plane at 0 or behind it, such as -100 to 100, but a
    // perspective one needs near above 0.
    if (!std::isfinite(camera.mNear) || !std::isfinite(camera.mFar) || camera.mNear >= camera.mFar ||
        (perspective && camera.mNear <= 0.0f))
        QE_THROW(kErrInternalStructDamaged, "The captured camera's clip planes, near {} and far {}, hold no depth",
                 camera.mNear, camera.mFar);
    if (perspective && !IsPositive(camera.mFocalLength))
        QE_THROW(kErrInternalStructDamaged, "The captured camera's focal length {} is not positive",
                 camera.mFocalLength);
}

// Sides are checked first, so the footprint is computed only from sizes within the limit.
void CheckImage(const ImageInfo& image, const OutputInfo& output)
{
    if (!IsSide(image.mWidth) || !IsSide(image.mHeight))
        QE_THROW(kErrInternalStructDamaged, "The captured image of {}x{} pixels has a side outside 1 to {} pixels",
                 image.mWidth, image.mHeight, kLargestSide);
    // Other layouts are staged in the output target's layout, which need not fit the image's bytes.
    if (!GetImageFootprint(image, output))
        QE_THROW(kErrInternalStructDamaged, "The captured image's pixels are {}; only RGBA and ARGB images are replayed",
                 nlohmann::json(image.mPixelChannels).get<std::string>());
}

} // namespace

// The output goes first because the image check computes its footprint against that output.
void CheckCapturedDraw(const DrawInfo& drawInfo, const ImageInfo& image)
{
    CheckOutput(drawInfo.mOutputInfo);
    CheckCamera(drawInfo.mCameraInfo);
    CheckImage(image, drawInfo.mOutputInfo);
}

void ReadCapturedDraw(const nlohmann::json& dump, const ParameterPacker& packer,
                      const std::function<void(DrawInfo& drawInfo, const ImageInfo& image)>& draw)
{
    // The state is a local of this function, so what `draw` receives is valid only during the
    // call; the callback must not keep references to it.
    const PluginState state = ReadJsonMember(dump, "State", [&packer](const nlohmann::json& json) {
        return MakePluginStateFromJson(json, packer);
    });
    const PluginStateUnpacker unpacker = state.MakeUnpacker();
    const auto [output, camera] = ReadJsonMember(dump, "DrawInfo", [](const nlohmann::json& drawInfo) {
        return std::pair(GetJsonMember<OutputInfo>(drawInfo, "mOutputInfo"),
                         ReadJsonMember(drawInfo, "mCameraInfo", CameraInfoFromJson));
    });
    DrawInputs inputs(unpacker, output);
    // The captured camera replaces whatever DrawInputs set up from the state, so the replay uses
    // the view that was recorded.
    inputs.mDrawInfo.mCameraInfo = camera;

    const auto image = GetJsonMember<ImageInfo>(dump, "ImageInfo");
    CheckCapturedDraw(inputs.mDrawInfo, image); // before the image's memory is taken
    draw(inputs.mDrawInfo, image);
}

} // namespace qe
