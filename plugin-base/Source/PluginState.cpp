/*
 * Builds and reads a plug-in state kept as one block of bytes: a fixed header followed by the
 * parts. The header has a slot with offset and size for each part. PluginStatePacker fills a slot
 * while bytes are appended to the state, and PluginStateUnpacker checks the slot against the block
 * before handing out a view or a parsed document.
 */
#include "PluginBase/PluginState.h"

#include "PluginBase/AE/Exception.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <string_view>

namespace qe {

namespace {

// A template, so that the const and the mutable GetOffsetSize share one switch. The camera lies in
// the header itself and has no slot, so asking for it throws.
template <class Header>
auto& SlotOf(Header& header, PluginStatePart::Type type)
{
    switch (type) {
    case PluginStatePart::Type::Lights:
        return header.mLights;
    case PluginStatePart::Type::PackedParameters:
        return header.mPackedParameters;
    case PluginStatePart::Type::PreDraw:
        return header.mPreDraw;
    case PluginStatePart::Type::Draw:
        return header.mDraw;
    case PluginStatePart::Type::DrawBinary:
        return header.mDrawBinary;
    case PluginStatePart::Type::Camera:
        break;
    }
    QE_THROW(kErrInternalStructDamaged, "Unexpected plugin state part type of {}", static_cast<int32_t>(type));
}

// The JSON text of a part; "null" for an empty part.
std::string_view TextOf(const PluginStatePart& part)
{
    return part.mSize == 0 ? std::string_view("null")
                           : std::string_view(reinterpret_cast<const char*>(part.mData), part.mSize);
}

boundedjson::Document ParseTextPart(const PluginStatePart& part)
{
    return boundedjson::Document(TextOf(part));
}

} // namespace

PluginStatePartSlot& GetOffsetSize(PluginStateData& header, PluginStatePart::Type type)
{
    return SlotOf(header, type);
}

const PluginStatePartSlot& GetOffsetSize(const PluginStateData& header, PluginStatePart::Type type)
{
    return SlotOf(header, type);
}

// The zeroed header gives each slot a size of 0, which readers take as an empty part.
PluginState::PluginState() : mBytes(sizeof(PluginStateData), 0)
{
}

// `data` must not point into this state, since growing the buffer may move it.
void PluginState::AppendBytes(const void* data, uint64_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
}

// The new bytes are zero. The pointer returned is valid only until the state grows again.
uint8_t* PluginState::IncreaseLengthBy(uint64_t size)
{
    const size_t first = mBytes.size();
    mBytes.resize(first + size, 0);
    return mBytes.data() + first;
}

// Opens a part at the current end of the state. Only one packer may be open at a time, because
// everything appended until its destruction counts as its part: opened at 400 bytes and closed at
// 496, it records offset 400 and size 96.
PluginStatePacker::PluginStatePacker(PluginState& state, PluginStatePart::Type type)
    : mState(state), mType(type), mOffset(state.GetSize())
{
    PluginStatePartSlot& slot = GetOffsetSize(mState.GetHeader(), mType);
    slot.mOffset = mOffset;
    slot.mSize = 0;
}

PluginStatePacker::~PluginStatePacker()
{
    // The buffer may have moved while the part was written: look the slot up again.
    GetOffsetSize(mState.GetHeader(), mType).mSize = GetWrittenSize();
}

uint64_t PluginStatePacker::GetWrittenSize() const
{
    return mState.GetSize() - mOffset;
}

PluginStateUnpacker::PluginStateUnpacker(const uint8_t* data, uint64_t size) : mData(data), mSize(size)
{
    if (mSize < sizeof(PluginStateData))
        QE_THROW(kErrInternalStructDamaged, "Plugin state of {} bytes is shorter than its header", mSize);
}

PluginStatePart PluginStateUnpacker::MakePart(PluginStatePart::Type type) const
{
    const PluginStatePartSlot& slot = GetOffsetSize(GetHeader(), type);
    // The offset of an empty part is not looked at.
    if (slot.mSize == 0)
        return {type, mData + mSize, 0};
    // The offset is compared first, so that the subtraction cannot wrap, while adding offset and
    // size could overflow. In a state of 1000 bytes, offset 900 allows a size of up to 100.
    if (slot.mOffset < sizeof(PluginStateData) || slot.mOffset > mSize || slot.mSize > mSize - slot.mOffset) {
        QE_THROW(kErrInternalStructDamaged, "Plugin state part {} at {} of {} bytes lies outside the state of {} bytes",
                 static_cast<int32_t>(type), slot.mOffset, slot.mSize, mSize);
    }
    return {type, mData + slot.mOffset, slot.mSize};
}

// The span points into the state's bytes without copying, so it must not outlive them. Size and
// alignment are checked because the bytes are read in place as records.
std::span<const LightInfo> PluginStateUnpacker::GetLights() const
{
    const PluginStatePart part = MakePart(PluginStatePart::Type::Lights);
    if (part.mSize % sizeof(LightInfo) != 0) {
        QE_THROW(kErrInternalStructDamaged, "Lights part of {} bytes is not a whole number of {}-byte records",
                 part.mSize, sizeof(LightInfo));
    }
    if (part.mSize == 0)
        return {};
    if (reinterpret_cast<uintptr_t>(part.mData) % alignof(LightInfo) != 0)
        QE_THROW(kErrInternalStructDamaged, "Lights part is not aligned to its records");
    return {reinterpret_cast<const LightInfo*>(part.mData), part.mSize / sizeof(LightInfo)};
}

boundedjson::Document PluginStateUnpacker::GetPreDrawJson() const
{
    return ParseTextPart(MakePart(PluginStatePart::Type::PreDraw));
}

boundedjson::Document PluginStateUnpacker::GetDrawJson() const
{
    return ParseTextPart(MakePart(PluginStatePart::Type::Draw));
}

std::string_view PluginStateUnpacker::GetDrawText() const
{
    return TextOf(MakePart(PluginStatePart::Type::Draw));
}

} // namespace qe
