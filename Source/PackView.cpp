/*
 * Reads single values out of a pack's raw bytes. Each getter names a member and the type it
 * expects; Find looks it up in the layout, checks type and bounds, and returns the address to copy
 * from.
 */
#include "PackView.h"

#include "PluginBase/AE/Exception.h"

#include <cstring>

// The layout is held by reference and must outlive the view.
PackView::PackView(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, const std::string& name)
    : mName(name), mLayout(packer.GetPack(name)), mData(packed.GetStructInfoByName(name))
{
}

const uint8_t* PackView::Find(std::string_view member, qe::ParameterPacker::MemberType type, uint64_t size) const
{
    for (const qe::ParameterPacker::Member& candidate : mLayout.mMembers) {
        if (candidate.mName != member)
            continue;
        // The type must match exactly: an integer read as a float is refused, not converted.
        if (candidate.mType != type || candidate.IsArray())
            QE_THROW(512, "Pack member {}.{} is not of the type read", mName, member);
        // The sign is tested before the cast, which would turn a negative offset into a huge one.
        // In 256 bytes a float at 252 fits, while a 12-byte vector there would end at 264 and
        // throws.
        if (candidate.mOffset < 0 || static_cast<uint64_t>(candidate.mOffset) + size > mData.mSize)
            QE_THROW(512, "Pack member {}.{} lies outside the packed bytes", mName, member);
        return mData.mData + candidate.mOffset;
    }
    QE_THROW(512, "Pack {} has no member {}", mName, member);
}

bool PackView::GetBool(std::string_view member) const
{
    // Check boxes are packed as 32-bit values, on when not 0.
    int32_t value = 0;
    std::memcpy(&value, Find(member, qe::ParameterPacker::MemberType::Bool, sizeof(value)), sizeof(value));
    return value != 0;
}

int32_t PackView::GetInt(std::string_view member) const
{
    int32_t value = 0;
    std::memcpy(&value, Find(member, qe::ParameterPacker::MemberType::Int32, sizeof(value)), sizeof(value));
    return value;
}

float PackView::GetFloat(std::string_view member) const
{
    float value = 0.0f;
    std::memcpy(&value, Find(member, qe::ParameterPacker::MemberType::Float32, sizeof(value)), sizeof(value));
    return value;
}

glm::vec3 PackView::GetVec3(std::string_view member) const
{
    glm::vec3 value(0.0f);
    std::memcpy(&value, Find(member, qe::ParameterPacker::MemberType::Vec3, sizeof(value)), sizeof(value));
    return value;
}
