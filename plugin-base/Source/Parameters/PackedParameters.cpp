/*
 * Gives access by position or name to the structs of a packed part. The constructor lets
 * ParameterPacker::Unpack read the part, which calls AddStruct once per pack, and the checks throw
 * when a read would exceed the stored size.
 */
#include "PluginBase/Parameters/PackedParameters.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/ParameterPacker.h"

namespace qe {

PackedParameters::PackedParameters(PluginStatePart part)
{
    ParameterPacker::Unpack(part, *this);
}

// A repeated name keeps its first data but still takes a second position, which then yields that
// same data.
void PackedParameters::AddStruct(std::string_view name, PackedStruct data)
{
    mNames.push_back(name);
    mStructs.emplace(name, data);
}

PackedParameters::PackedStruct PackedParameters::GetStructInfo(int32_t position) const
{
    // A negative position becomes a huge index, so at() throws for it too.
    return mStructs.at(mNames.at(static_cast<size_t>(position)));
}

PackedParameters::PackedStruct PackedParameters::GetStructInfoByName(std::string_view name) const
{
    const auto found = mStructs.find(name);
    if (found == mStructs.end())
        QE_THROW(kErrInternalStructDamaged, "Packed struct \"{}\" not found", name);
    return found->second;
}

PackedParameters::PackedStruct PackedParameters::GetStructInfoByName(std::string_view name, uint64_t readSize) const
{
    const PackedStruct pack = GetStructInfoByName(name);
    CheckStructSize(readSize, pack.mSize);
    return pack;
}

void PackedParameters::CheckStructSize(uint64_t readSize, uint64_t storedSize)
{
    if (storedSize < readSize)
        QE_THROW(kErrInternalStructDamaged, "Packed struct of {} bytes is read as {} bytes", storedSize, readSize);
}

void PackedParameters::CheckStructRange(uint64_t offset, uint64_t readSize, uint64_t storedSize)
{
    // Subtracting after the offset test avoids the overflow that offset + readSize could cause.
    if (offset > storedSize || storedSize - offset < readSize)
        QE_THROW(kErrInternalStructDamaged, "Packed struct of {} bytes is read at byte {} as {} bytes", storedSize,
                 offset, readSize);
}

} // namespace qe
