#include "PluginBase/DrawInfoJson.h"

#include "PluginBase/Misc/GlmJson.h"

#include <array>
#include <string_view>

namespace qe {

namespace {

// Writes the name of value, or the first name for a value outside the table.
template <class Enum, size_t N>
void WriteName(nlohmann::json& json, Enum value, const std::array<std::string_view, N>& names)
{
    const auto index = static_cast<uint32_t>(value);
    json = std::string(names[index < N ? index : 0]);
}

// Reads a name; a name outside the table (or a value that is not a name) gives the first value.
template <class Enum, size_t N>
Enum ReadName(const nlohmann::json& json, const std::array<std::string_view, N>& names)
{
    if (json.is_string())
        for (size_t i = 0; i < N; ++i)
            if (json.get_ref<const std::string&>() == names[i])
                return static_cast<Enum>(i);
    return static_cast<Enum>(0);
}

constexpr std::array<std::string_view, 4> kPixelChannels = {"RGBA", "RGB", "Alpha", "ARGB"};
constexpr std::array<std::string_view, 5> kChannelFormats = {"U8", "U16", "I16", "F16", "F32"};
constexpr std::array<std::string_view, 3> kPreMultiplications = {"Opaque", "PreMultiplied", "UnPreMultiplied"};

} // namespace

void to_json(nlohmann::json& json, PixelChannels channels)
{
    WriteName(json, channels, kPixelChannels);
}

void from_json(const nlohmann::json& json, PixelChannels& channels)
{
    channels = ReadName<PixelChannels>(json, kPixelChannels);
}

void to_json(nlohmann::json& json, ChannelFormat format)
{
    WriteName(json, format, kChannelFormats);
}

void from_json(const nlohmann::json& json, ChannelFormat& format)
{
    format = ReadName<ChannelFormat>(json, kChannelFormats);
}

void to_json(nlohmann::json& json, PreMultiplication preMultiplication)
{
    WriteName(json, preMultiplication, kPreMultiplications);
}

void from_json(const nlohmann::json& json, PreMultiplication& preMultiplication)
{
    preMultiplication = ReadName<PreMultiplication>(json, kPreMultiplications);
}

void to_json(nlohmann::json& json, NativeOrigin origin)
{
    json = static_cast<int32_t>(origin);
}

void from_json(const nlohmann::json& json, NativeOrigin& origin)
{
    origin = static_cast<NativeOrigin>(json.get<int32_t>());
}

void to_json(nlohmann::json& json, const OutputInfo& output)
{
    json = {{"mFullWidth", output.mFullWidth},     {"mFullHeight", output.mFullHeight},
            {"mScaleX", output.mScaleX},           {"mScaleY", output.mScaleY},
            {"mPivotX", output.mPivotX},           {"mPivotY", output.mPivotY},
            {"mOutputWidth", output.mOutputWidth}, {"mOutputHeight", output.mOutputHeight},
            {"mNativeOrigin", output.mNativeOrigin}};
}

void from_json(const nlohmann::json& json, OutputInfo& output)
{
    output.mFullWidth = json.at("mFullWidth").get<int32_t>();
    output.mFullHeight = json.at("mFullHeight").get<int32_t>();
    output.mScaleX = json.at("mScaleX").get<float>();
    output.mScaleY = json.at("mScaleY").get<float>();
    output.mPivotX = json.at("mPivotX").get<int32_t>();
    output.mPivotY = json.at("mPivotY").get<int32_t>();
    output.mOutputWidth = json.at("mOutputWidth").get<int32_t>();
    output.mOutputHeight = json.at("mOutputHeight").get<int32_t>();
    output.mNativeOrigin = json.at("mNativeOrigin").get<NativeOrigin>();
}

void to_json(nlohmann::json& json, const CameraInfo::NukeParameters& nuke)
{
    json = {{"mHorizontalAperture", nuke.mHorizontalAperture}, {"mVerticalAperture", nuke.mVerticalAperture}};
}

void from_json(const nlohmann::json& json, CameraInfo::NukeParameters& nuke)
{
    nuke.mHorizontalAperture = json.at("mHorizontalAperture").get<float>();
    nuke.mVerticalAperture = json.at("mVerticalAperture").get<float>();
}

nlohmann::json CameraInfoToJson(const CameraInfo& camera)
{
    return {{"mView", camera.mView},
            {"mCameraType", static_cast<int32_t>(camera.mCameraType)},
            {"mFocalLength", camera.mFocalLength},
            {"mNear", camera.mNear},
            {"mFar", camera.mFar},
            {"mUseNukeParameters", camera.mUseNukeParameters},
            {"mNuke", camera.mNuke}};
}

CameraInfo CameraInfoFromJson(const nlohmann::json& json)
{
    CameraInfo camera;
    camera.mView = json.at("mView").get<glm::mat4>();
    camera.mCameraType = static_cast<CameraType>(json.at("mCameraType").get<int32_t>());
    camera.mFocalLength = json.at("mFocalLength").get<float>();
    camera.mNear = json.at("mNear").get<float>();
    camera.mFar = json.at("mFar").get<float>();
    camera.mUseNukeParameters = json.at("mUseNukeParameters").get<uint32_t>();
    camera.mNuke = json.at("mNuke").get<CameraInfo::NukeParameters>();
    return camera;
}

void to_json(nlohmann::json& json, const ImageInfo& image)
{
    json = {{"mOffsetX", image.mOffsetX},
            {"mOffsetY", image.mOffsetY},
            {"mWidth", image.mWidth},
            {"mHeight", image.mHeight},
            {"mRowBytes", image.mRowBytes},
            {"mPixelChannels", image.mPixelChannels},
            {"mChannelFormat", image.mChannelFormat},
            {"mPreMultiplication", image.mPreMultiplication}};
}

void from_json(const nlohmann::json& json, ImageInfo& image)
{
    image.mOffsetX = json.at("mOffsetX").get<int32_t>();
    image.mOffsetY = json.at("mOffsetY").get<int32_t>();
    image.mWidth = json.at("mWidth").get<int32_t>();
    image.mHeight = json.at("mHeight").get<int32_t>();
    image.mRowBytes = json.at("mRowBytes").get<int32_t>();
    image.mPixelChannels = json.at("mPixelChannels").get<PixelChannels>();
    image.mChannelFormat = json.at("mChannelFormat").get<ChannelFormat>();
    image.mPreMultiplication = json.at("mPreMultiplication").get<PreMultiplication>();
    image.mColorSpace = ColorSpace::Linear;
}

void to_json(nlohmann::json& json, const DrawInfo& drawInfo)
{
    json = {{"mOutputInfo", drawInfo.mOutputInfo}, {"mCameraInfo", CameraInfoToJson(drawInfo.mCameraInfo)}};
}

} // namespace qe

namespace qe::render {

void to_json(nlohmann::json& json, Format format)
{
    json = static_cast<int32_t>(format);
}

void from_json(const nlohmann::json& json, Format& format)
{
    format = static_cast<Format>(json.get<int32_t>() & 0xFF);
}

} // namespace qe::render
