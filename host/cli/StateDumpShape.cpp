// The form of a render-state dump as the plug-in base reads it back: the plug-in state (camera,
// lights, packs and the effect's own parts), the draw's output and camera, and the image.
#include "StateDumpShape.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"

#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/ParameterPacker.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace brimlow::cli {

namespace {

using nlohmann::json;
using Member = qe::ParameterPacker::Member;
using MemberType = qe::ParameterPacker::MemberType;

// The effect's own parts of a state (PreDraw, Draw) are free JSON, which the reader writes out
// again as text by walking their nesting; the effect nests them two levels deep.
constexpr int kDeepestNesting = 64;

constexpr int64_t kInt32Lowest = std::numeric_limits<int32_t>::min();
constexpr uint64_t kInt32Highest = std::numeric_limits<int32_t>::max();
constexpr uint64_t kUInt32Highest = std::numeric_limits<uint32_t>::max();

[[noreturn]] void Refuse(const std::string& place, const std::string& reason)
{
    throw host::Error(
        fmt::format("not a render state dump: {}{}", place.empty() ? "" : place + ": ", reason));
}

[[noreturn]] void Expected(const std::string& place, const std::string& what, const json& value)
{
    Refuse(place, fmt::format("{} was expected, not {}", what, host::JsonExcerpt(value)));
}

// Numbers of packs as the packer reads them back: true and false stand for 1 and 0, and an integer
// member takes the whole part of a number within its range.
bool IsPackNumber(const json& value)
{
    return value.is_number() || value.is_boolean();
}

bool IsPackInteger(const json& value)
{
    if (value.is_number_float()) {
        const double whole = std::trunc(value.get<double>());
        return whole >= static_cast<double>(kInt32Lowest) && whole <= static_cast<double>(kInt32Highest);
    }
    return value.is_boolean() || qe::IsJsonInteger(value, kInt32Lowest, kInt32Highest);
}

bool IsArrayOf(const json& value, size_t size, bool (*isElement)(const json&))
{
    if (!value.is_array() || value.size() != size)
        return false;
    for (const json& element : value)
        if (!isElement(element))
            return false;
    return true;
}

bool IsNumber(const json& value)
{
    return value.is_number();
}

// An object of the dump at its place ("State.Camera"; empty: the whole dump), whose members are
// checked for the kinds the reader reads.
class Record {
public:
    Record(const json& value, std::string place) : mValue(value), mPlace(std::move(place))
    {
        if (!value.is_object())
            Expected(mPlace, "an object", value);
    }

    const json& Member(const char* key) const
    {
        const auto found = mValue.find(key);
        if (found == mValue.end())
            Refuse(mPlace, fmt::format("\"{}\" is missing", key));
        return *found;
    }

    std::string PlaceOf(const char* key) const { return mPlace.empty() ? key : mPlace + "." + key; }

    Record Object(const char* key) const { return {Member(key), PlaceOf(key)}; }

    // Members of any value: names that the reader takes as the first of their table when unknown.
    void Present(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys)
            static_cast<void>(Member(key));
    }

    void Numbers(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys)
            if (const json& value = Member(key); !value.is_number())
                Expected(PlaceOf(key), "a number", value);
    }

    void Integers(std::initializer_list<const char*> keys, int64_t lowest = kInt32Lowest,
                  uint64_t highest = kInt32Highest) const
    {
        for (const char* key : keys)
            if (const json& value = Member(key); !qe::IsJsonInteger(value, lowest, highest))
                Expected(PlaceOf(key), fmt::format("a whole number from {} to {}", lowest, highest), value);
    }

    // A vector or a matrix: its numbers in an array.
    void Vector(const char* key, size_t size) const
    {
        if (const json& value = Member(key); !IsArrayOf(value, size, &IsNumber))
            Expected(PlaceOf(key), fmt::format("an array of {} numbers", size), value);
    }

    // A switch: true, false or a count, where 0 is off. Answers whether it is on.
    bool Flag(const char* key) const
    {
        const json& value = Member(key);
        if (value.is_boolean())
            return value.get<bool>();
        if (!qe::IsJsonInteger(value, 0, kUInt32Highest))
            Expected(PlaceOf(key), fmt::format("true, false or a whole number from 0 to {}", kUInt32Highest), value);
        return value.get<double>() != 0.0;
    }

    void Nested(const char* key, int levels) const
    {
        if (const json& value = Member(key); qe::JsonNestsDeeperThan(value, levels))
            Expected(PlaceOf(key), fmt::format("a value nested at most {} levels deep", levels), value);
    }

    // An array of the records at `key`, each checked by `check`.
    template <class Check>
    void Records(const char* key, const char* what, Check check) const
    {
        const json& value = Member(key);
        if (!value.is_array())
            Expected(PlaceOf(key), fmt::format("an array of {}", what), value);
        for (size_t index = 0; index < value.size(); ++index)
            check(Record(value[index], fmt::format("{}[{}]", PlaceOf(key), index)));
    }

private:
    const json& mValue;
    std::string mPlace;
};

// Numbers a member of a pack holds when it is not an array.
size_t ScalarSize(MemberType type)
{
    switch (type) {
    case MemberType::Vec2: return 2;
    case MemberType::Vec3: return 3;
    case MemberType::Vec4: return 4;
    case MemberType::Mat4x4: return 16;
    case MemberType::Bool:
    case MemberType::Int32:
    case MemberType::Float32: return 1;
    }
    throw host::Error(fmt::format("the effect's packs have a member of type {}", static_cast<int32_t>(type)));
}

// A pack member's value: its numbers, one alone or in an array; an array member may be given as
// one number for all of its elements.
void CheckMember(const Record& pack, const Member& member)
{
    const json& value = pack.Member(member.mName.c_str());
    const bool integers = member.mType == MemberType::Bool || member.mType == MemberType::Int32;
    const auto isNumber = integers ? &IsPackInteger : &IsPackNumber;
    const std::string range = integers ? fmt::format(" from {} to {}", kInt32Lowest, kInt32Highest) : "";
    if (member.IsArray()) {
        const size_t size = static_cast<size_t>(member.mArraySize) * static_cast<size_t>(member.GetArrayElementValuesCount());
        if (!(value.is_number() && isNumber(value)) && !IsArrayOf(value, size, isNumber))
            Expected(pack.PlaceOf(member.mName.c_str()),
                     fmt::format("an array of {} numbers{}, or one number for all", size, range), value);
        return;
    }
    const size_t size = ScalarSize(member.mType);
    if (size == 1 ? !isNumber(value) : !IsArrayOf(value, size, isNumber))
        Expected(pack.PlaceOf(member.mName.c_str()),
                 size == 1 ? "a number" + range : fmt::format("an array of {} numbers{}", size, range), value);
}

void CheckPacks(const Record& state, const qe::ParameterPacker& packer)
{
    const char* key = "PackedParameters";
    const json& value = state.Member(key);
    if (value.is_null())
        return; // a state without packed parameters
    if (!value.is_object())
        Expected(state.PlaceOf(key), "an object of packs, or null", value);
    const Record packs(value, state.PlaceOf(key));
    for (const std::string& name : packer.GetPackNames()) {
        const Record pack = packs.Object(name.c_str());
        for (const Member& member : packer.GetPack(name).mMembers)
            CheckMember(pack, member);
    }
}

void CheckStateCamera(const Record& camera)
{
    camera.Vector("View", 16);
    camera.Present({"CameraType"});
    camera.Numbers({"FocalLength", "Near", "Far"});
    if (camera.Flag("UseNukeParameters"))
        camera.Numbers({"HorizontalAperture", "VerticalAperture"});
}

void CheckLight(const Record& light)
{
    for (const char* key : {"mColor", "mPosition", "mDirection"})
        light.Vector(key, 4);
    light.Present({"mType", "mFalloffType"});
    light.Numbers({"mIntensity", "mConeAngle", "mConeFeather", "mFalloffStart", "mFalloffDistance",
                   "mConstantAttenuation", "mLinearAttenuation", "mQuadraticAttenuation"});
}

// The draw's binary part, written as the JSON library writes bytes: {"bytes": [...], ...}.
void CheckBytes(const Record& binary)
{
    const char* key = "bytes";
    const json& bytes = binary.Member(key);
    if (!bytes.is_array())
        Expected(binary.PlaceOf(key), "an array of bytes", bytes);
    for (size_t index = 0; index < bytes.size(); ++index)
        if (!bytes[index].is_number_unsigned() || bytes[index].get<uint64_t>() > 255)
            Expected(fmt::format("{}[{}]", binary.PlaceOf(key), index), "a whole number from 0 to 255", bytes[index]);
}

void CheckState(const Record& state, const qe::ParameterPacker& packer)
{
    if (state.Flag("NeedCamera"))
        CheckStateCamera(state.Object("Camera"));
    if (state.Flag("NeedLights"))
        state.Records("Lights", "lights", &CheckLight);
    CheckPacks(state, packer);
    state.Nested("PreDraw", kDeepestNesting);
    state.Nested("Draw", kDeepestNesting);
    CheckBytes(state.Object("DrawBinary"));
}

void CheckOutput(const Record& output)
{
    output.Integers({"mFullWidth", "mFullHeight", "mPivotX", "mPivotY", "mOutputWidth", "mOutputHeight",
                     "mNativeOrigin"});
    output.Numbers({"mScaleX", "mScaleY"});
}

void CheckDrawCamera(const Record& camera)
{
    camera.Vector("mView", 16);
    camera.Integers({"mCameraType"});
    camera.Numbers({"mFocalLength", "mNear", "mFar"});
    camera.Integers({"mUseNukeParameters"}, 0, kUInt32Highest);
    camera.Object("mNuke").Numbers({"mHorizontalAperture", "mVerticalAperture"});
}

void CheckImage(const Record& image)
{
    image.Integers({"mOffsetX", "mOffsetY", "mWidth", "mHeight", "mRowBytes"});
    image.Present({"mPixelChannels", "mChannelFormat", "mPreMultiplication"});
}

} // namespace

void CheckStateDumpShape(const nlohmann::json& dump, const qe::ParameterPacker& packer)
{
    const Record root(dump, "");
    CheckState(root.Object("State"), packer);
    const Record drawInfo = root.Object("DrawInfo");
    CheckOutput(drawInfo.Object("mOutputInfo"));
    CheckDrawCamera(drawInfo.Object("mCameraInfo"));
    CheckImage(root.Object("ImageInfo"));
}

} // namespace brimlow::cli
