// The JSON form of the packed-parameters part: one object per pack, one key per member.
#include "PluginBase/Parameters/ParameterPacker.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Misc/GlmJson.h"
#include "PluginBase/Misc/JsonMember.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

namespace qe {

namespace {

using Member = ParameterPacker::Member;
using MemberType = ParameterPacker::MemberType;

// Both kinds occupy a 4-byte integer in the packed bytes, so a Bool is read and written as int32_t
// and not as a one-byte bool.
bool IsIntegerType(MemberType type)
{
    return type == MemberType::Bool || type == MemberType::Int32;
}

// Copies through memcpy, so `data` needs no alignment for T. The caller must make sure that
// sizeof(T) bytes can be read there.
template <class T>
T ReadAt(const uint8_t* data)
{
    T value;
    std::memcpy(&value, data, sizeof(T));
    return value;
}

// The type of `value` alone decides how many bytes are written: 4 for int32_t or float, 16 for
// glm::vec4. Callers therefore convert to the exact packed type first.
template <class T>
void WriteAt(uint8_t* data, const T& value)
{
    std::memcpy(data, &value, sizeof(T));
}

// A member's value, made into `into` (null).
void ScalarToJson(const Member& member, const uint8_t* data, nlohmann::json& into)
{
    switch (member.mType) {
    case MemberType::Bool:
    // A Bool dumps as its stored integer, so a packed 1 appears as 1 and not as true; ReadInt32
    // takes either form back.
    case MemberType::Int32:
        into = ReadAt<int32_t>(data);
        return;
    case MemberType::Float32:
        into = static_cast<double>(ReadAt<float>(data));
        return;
    case MemberType::Vec2:
        into = ReadAt<glm::vec2>(data);
        return;
    case MemberType::Vec3:
        // Only the first 12 bytes are dumped. The zero float that ScalarFromJson puts behind a
        // Vec3 is padding and has no place in the JSON.
        into = ReadAt<glm::vec3>(data);
        return;
    case MemberType::Vec4:
        into = ReadAt<glm::vec4>(data);
        return;
    case MemberType::Mat4x4:
        into = ReadAt<glm::mat4>(data);
        return;
    }
    // Each listed type returns from the switch, so only a value outside them gets here.
    QE_THROW(kErrInternalStructDamaged, "Inexpected member type of {}", static_cast<int32_t>(member.mType));
}

// Whether every number of an array equals its first: integers exactly, floats within 1e-5
// (in single precision), so that a flat curve dumps as one number.
bool IsUniform(const uint8_t* data, size_t count, bool integers)
{
    // The loops start at 1, so a single number is uniform without a comparison. Number 0 is still
    // read in the float case, hence the caller must pass a count above zero.
    if (integers) {
        for (size_t i = 1; i < count; ++i)
            if (ReadAt<int32_t>(data + 4 * i) != ReadAt<int32_t>(data))
                return false;
        return true;
    }
    const float first = ReadAt<float>(data);
    // The negated comparison makes NaN count as different: a difference of NaN is not below 1e-5,
    // so the array is dumped in full. With a first value of 0.5, 0.500001 counts as equal and 0.6
    // does not.
    for (size_t i = 1; i < count; ++i)
        if (!(std::abs(ReadAt<float>(data + 4 * i) - first) < 1e-5f))
            return false;
    return true;
}

// The numbers of an array member in byte order, made into `into` (null) where it stands; the first
// number alone when all equal it.
void ArrayToJson(const Member& member, const uint8_t* data, nlohmann::json& into)
{
    // Counts single numbers, not elements: 8 elements of 4 values each give 32.
    const size_t count = static_cast<size_t>(member.mArraySize) * member.GetArrayElementValuesCount();
    const bool integers = IsIntegerType(member.mType);
    const auto number = [&](size_t i) -> nlohmann::json {
        if (integers)
            return ReadAt<int32_t>(data + 4 * i);
        return static_cast<double>(ReadAt<float>(data + 4 * i));
    };
    // The count test comes first because IsUniform reads number 0. An empty array thus falls
    // through and dumps as [].
    if (count > 0 && IsUniform(data, count, integers)) {
        into = number(0);
        return;
    }
    // The value has to become an array before get_ref can reach the underlying vector to reserve
    // room in it.
    into = nlohmann::json::array();
    into.get_ref<nlohmann::json::array_t&>().reserve(count);
    for (size_t i = 0; i < count; ++i)
        into.push_back(number(i));
}

// An integer member's value: a boolean gives 0 or 1; numbers must be whole enough to fit, since
// a value outside the int32 range cannot be what a dump wrote.
int32_t ReadInt32(const nlohmann::json& value, const Member& member, const std::string& pack)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // Unsigned values are compared as uint64_t, since a huge one read as int64_t would turn
        // negative: 18446744073709551615 would become -1 and pass the range test.
        if (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t{INT32_MAX}
                                       : (value.get<int64_t>() >= INT32_MIN && value.get<int64_t>() <= INT32_MAX))
            return static_cast<int32_t>(value.get<int64_t>());
    } else if (value.is_number_float()) {
        // Truncating before the range test lets 2147483647.5 through as 2147483647. NaN fails both
        // comparisons and so ends in the exception below.
        const double number = std::trunc(value.get<double>());
        if (number >= INT32_MIN && number <= INT32_MAX)
            return static_cast<int32_t>(number);
    } else {
        (void)value.get<int32_t>(); // the JSON library's type error
    }
    QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} holds {}, outside the range of Int32", member.mName,
             pack, value.dump());
}

// Booleans become 1 or 0. Other values go through the JSON library's conversion, which throws its
// type error for strings, nulls, arrays and objects.
float ReadFloat(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0f : 0.0f;
    return value.get<float>();
}

// The reverse of ScalarToJson: converts by member type, then writes at `out`, which must have room
// for the packed form of that type.
void ScalarFromJson(const nlohmann::json& value, const Member& member, const std::string& pack, uint8_t* out)
{
    switch (member.mType) {
    case MemberType::Bool:
    case MemberType::Int32:
        return WriteAt(out, ReadInt32(value, member, pack));
    case MemberType::Float32:
        return WriteAt(out, ReadFloat(value));
    case MemberType::Vec2:
        return WriteAt(out, value.get<glm::vec2>());
    case MemberType::Vec3:
        // A Vec3 is written as 16 bytes with a zero fourth float, the same form that PackScalar
        // gives it on the script side, so the padding is defined whichever way a pack was filled.
        return WriteAt(out, glm::vec4(value.get<glm::vec3>(), 0.0f));
    case MemberType::Vec4:
        return WriteAt(out, value.get<glm::vec4>());
    case MemberType::Mat4x4:
        return WriteAt(out, value.get<glm::mat4>());
    }
    QE_THROW(kErrInternalStructDamaged, "Inexpected member type of {}", static_cast<int32_t>(member.mType));
}

void WriteArrayNumber(const nlohmann::json& value, const Member& member, const std::string& pack, uint8_t* out)
{
    if (IsIntegerType(member.mType))
        WriteAt(out, ReadInt32(value, member, pack));
    else
        WriteAt(out, ReadFloat(value));
}

// Takes both forms that ArrayToJson makes: a full list, or one number that stands for all.
void ArrayFromJson(const nlohmann::json& value, const Member& member, const std::string& pack, uint8_t* out)
{
    const size_t count = static_cast<size_t>(member.mArraySize) * member.GetArrayElementValuesCount();
    if (value.is_array()) {
        // The length must match exactly; a shorter list is neither padded nor repeated.
        if (value.size() != count) {
            QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be of size {} but not of {}).", member.mName,
                     pack, count, value.size());
        }
        for (size_t i = 0; i < count; ++i) {
            const nlohmann::json& element = value[i];
            if (!element.is_number() && !element.is_boolean())
                (void)element.get<double>(); // the JSON library's type error
            WriteArrayNumber(element, member, pack, out + 4 * i);
        }
        return;
    }
    // A lone boolean is refused here, although one inside a list is taken as 0 or 1.
    if (!value.is_number())
        QE_THROW(kErrInternalStructDamaged, "Member {} of struct {} must be an array or number.", member.mName, pack);
    // The number is converted once and its 4 bytes are repeated: 0.5 for a count of 3 writes 0.5
    // three times.
    uint8_t first[4];
    WriteArrayNumber(value, member, pack, first);
    for (size_t i = 0; i < count; ++i)
        std::memcpy(out + 4 * i, first, 4);
}

} // namespace

void ParameterPacker::DumpToJson(const PackedParameters& packed, nlohmann::json& into) const
{
    into = nlohmann::json::object();
    for (const std::string& name : mPackNames) {
        const PackedStructDesc& desc = mPacks.at(name);
        const PackedParameters::PackedStruct data = packed.GetStructInfoByName(name);
        // Checked before the member loop, because the offsets below come from the description and
        // are applied to the data without further tests.
        PackedParameters::CheckStructSize(static_cast<uint64_t>(desc.mSizeInBytes), data.mSize);
        nlohmann::json& pack = into[name];
        pack = nlohmann::json::object();
        for (const Member& member : desc.mMembers) {
            const uint8_t* bytes = data.mData + member.mOffset;
            nlohmann::json& value = pack[member.mName];
            if (member.IsArray())
                ArrayToJson(member, bytes, value);
            else
                ScalarToJson(member, bytes, value);
        }
    }
}

// Packs are written after the header in the order of mPackNames, so the order of the keys in the
// JSON has no effect on the bytes.
void ParameterPacker::PackFromJson(PluginStatePacker& packer, const nlohmann::json& json) const
{
    PackHeader(packer);
    for (const std::string& name : mPackNames)
        ReadJsonMember(json, name.c_str(), [&](const nlohmann::json& pack) {
            PackStructFromJson(pack, name, mPacks.at(name), packer);
        });
}

void ParameterPacker::PackStructFromJson(const nlohmann::json& json, const std::string& name,
                                         const PackedStructDesc& desc, PluginStatePacker& packer) const
{
    // Member offsets are relative to this pack's own block. The packer is not grown again while
    // the pointer is in use; the next pack asks for a new one.
    uint8_t* bytes = packer.GetState().IncreaseLengthBy(static_cast<uint64_t>(desc.mSizeInBytes));
    for (const Member& member : desc.mMembers) {
        ReadJsonMember(json, member.mName.c_str(), [&](const nlohmann::json& value) {
            if (member.IsArray())
                ArrayFromJson(value, member, name, bytes + member.mOffset);
            else
                ScalarFromJson(value, member, name, bytes + member.mOffset);
        });
    }
}

} // namespace qe
