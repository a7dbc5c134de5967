/*
 * Converts the drawing descriptions (output, camera, image and their enums) to and from JSON.
 * Channel layouts, channel formats and premultiplication travel as names looked up in tables,
 * while the other enums travel as integers. The structures are written as objects keyed by member
 * name, and their readers ask for the same keys, so a key has to change on both sides at once.
 * DrawInfo is only written here, and only its output and camera parts.
 */
#include "PluginBase/DrawInfoJson.h"

#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/JsonMember.h"

#include <array>
#include <string_view>

namespace qe {

namespace {

// Writes the name of value, or the first name for a value outside the table.
template <class Enum, size_t N>
void WriteName(nlohmann::json& json, Enum value, const std::array<std::string_view, N>& names)
{
    // The unsigned cast turns a negative value into a large index, so one comparison catches both
    // ends: -1 becomes 4294967295, fails the test and is written as the first name.
    const auto index = static_cast<uint32_t>(value);
    json = std::string(names[index < N ? index : 0]);
}

// Reads a name; a name outside the table (or a value that is not a name) gives the first value.
template <class Enum, size_t N>
Enum ReadName(const nlohmann::json& json, const std::array<std::string_view, N>& names)
{
    // The type is checked first because get_ref throws when the JSON value is not a string. The
    // comparison is exact and case-sensitive: "ARGB" in kPixelChannels matches at index 3, while
    // "argb" matches nothing and gives value 0.
    if (json.is_string())
        for (size_t i = 0; i < N; ++i)
            if (json.get_ref<const std::string&>() == names[i])
                return static_cast<Enum>(i);
    return static_cast<Enum>(0);
}

// A name's position is the numeric value of its enumerator, in both directions. The order of these
// tables must follow the enums, and the first entry doubles as the fallback for unknown input.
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
    // Written as a number, so unlike the named enums a value without an enumerator survives the
    // round trip.
    json = static_cast<int32_t>(origin);
}

void from_json(const nlohmann::json& json, NativeOrigin& origin)
{
    origin = static_cast<NativeOrigin>(GetJsonInteger<int32_t>(json));
}

void to_json(nlohmann::json& json, const OutputInfo& output)
{
    // nlohmann::json makes an object of a braced list when each element is a pair starting with a
    // string. The origin goes through its own to_json overload and ends up as an integer.
    json = {{"mFullWidth", output.mFullWidth},     {"mFullHeight", output.mFullHeight},
            {"mScaleX", output.mScaleX},           {"mScaleY", output.mScaleY},
            {"mPivotX", output.mPivotX},           {"mPivotY", output.mPivotY},
            {"mOutputWidth", output.mOutputWidth}, {"mOutputHeight", output.mOutputHeight},
            {"mNativeOrigin", output.mNativeOrigin}};
}

void from_json(const nlohmann::json& json, OutputInfo& output)
{
    output.mFullWidth = GetJsonMember<int32_t>(json, "mFullWidth");
    output.mFullHeight = GetJsonMember<int32_t>(json, "mFullHeight");
    output.mScaleX = GetJsonMember<float>(json, "mScaleX");
    output.mScaleY = GetJsonMember<float>(json, "mScaleY");
    output.mPivotX = GetJsonMember<int32_t>(json, "mPivotX");
    output.mPivotY = GetJsonMember<int32_t>(json, "mPivotY");
    output.mOutputWidth = GetJsonMember<int32_t>(json, "mOutputWidth");
    output.mOutputHeight = GetJsonMember<int32_t>(json, "mOutputHeight");
    output.mNativeOrigin = GetJsonMember<NativeOrigin>(json, "mNativeOrigin");
}

void to_json(nlohmann::json& json, const CameraInfo::NukeParameters& nuke)
{
    json = {{"mHorizontalAperture", nuke.mHorizontalAperture}, {"mVerticalAperture", nuke.mVerticalAperture}};
}

void from_json(const nlohmann::json& json, CameraInfo::NukeParameters& nuke)
{
    nuke.mHorizontalAperture = GetJsonMember<float>(json, "mHorizontalAperture");
    nuke.mVerticalAperture = GetJsonMember<float>(json, "mVerticalAperture");
}

nlohmann::json CameraInfoToJson(const CameraInfo& camera)
{
    // The camera type is cast to an integer here and cast back in CameraInfoFromJson, so the
    // numeric values of CameraType are part of the stored form. The view matrix and the nested
    // mNuke object are converted by their own overloads.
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
    camera.mView = GetJsonMember<glm::mat4>(json, "mView");
    // The integer is cast without a range check, so code using the camera may meet a type that has
    // no enumerator.
    camera.mCameraType = static_cast<CameraType>(GetJsonMember<int32_t>(json, "mCameraType"));
    camera.mFocalLength = GetJsonMember<float>(json, "mFocalLength");
    camera.mNear = GetJsonMember<float>(json, "mNear");
    camera.mFar = GetJsonMember<float>(json, "mFar");
    camera.mUseNukeParameters = GetJsonMember<uint32_t>(json, "mUseNukeParameters");
    camera.mNuke = GetJsonMember<CameraInfo::NukeParameters>(json, "mNuke");
    return camera;
}

void to_json(nlohmann::json& json, const ImageInfo& image)
{
    // The pixel pointer and the colour space are left out, so the JSON describes the layout of an
    // image but not its contents.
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
    image.mOffsetX = GetJsonMember<int32_t>(json, "mOffsetX");
    image.mOffsetY = GetJsonMember<int32_t>(json, "mOffsetY");
    image.mWidth = GetJsonMember<int32_t>(json, "mWidth");
    image.mHeight = GetJsonMember<int32_t>(json, "mHeight");
    image.mRowBytes = GetJsonMember<int32_t>(json, "mRowBytes");
    image.mPixelChannels = GetJsonMember<PixelChannels>(json, "mPixelChannels");
    image.mChannelFormat = GetJsonMember<ChannelFormat>(json, "mChannelFormat");
    image.mPreMultiplication = GetJsonMember<PreMultiplication>(json, "mPreMultiplication");
    // The JSON carries no colour space, so it is set here to a fixed value; whatever the target
    // object held before is overwritten. The pixel pointer, by contrast, is not touched.
    image.mColorSpace = ColorSpace::Linear;
}

void to_json(nlohmann::json& json, const DrawInfo& drawInfo)
{
    // Parameters, draw state and lights are not written. The camera goes through the named
    // function CameraInfoToJson.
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
    // Only the low byte of the number is kept: 0x11C (284) becomes 0x1C (28). The result thus lies
    // between 0 and 255, also for negative input.
    format = static_cast<Format>(json.get<int32_t>() & 0xFF);
}

} // namespace qe::render
