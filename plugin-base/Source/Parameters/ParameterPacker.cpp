/*
 * Reads the layout of named packs from JSON and handles the binary part that carries their bytes.
 * The constructor checks each pack as it is read, so the size and header methods can rely on valid
 * sizes and unique names. A part holds the pack count, one PackEntry per pack, the names end to
 * end and then the data. PackHeader writes everything up to the data, which has to follow in the
 * order of mPackNames, and Unpack reads the result back into a PackedParameters.
 */
#include "PluginBase/Parameters/ParameterPacker.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/PluginState.h"
#include "PluginBase/Script/JSContext.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <string_view>
#include <unordered_set>

namespace qe {

namespace {

using MemberType = ParameterPacker::MemberType;

// One entry of the part header: where a pack's name and bytes lie, from the part's first byte.
struct PackEntry {
    uint64_t mNameOffset;
    uint64_t mNameSize;
    uint64_t mDataOffset;
    uint64_t mDataSize;
};
// Entries are copied to and from the part as raw memory, so padding or a changed field order would
// alter the stored format.
static_assert(sizeof(PackEntry) == 32, "the part header has 32 bytes per pack");

const std::unordered_map<std::string_view, MemberType>& MemberTypesByName()
{
    static const std::unordered_map<std::string_view, MemberType> types = {
        {"Bool", MemberType::Bool},   {"Int32", MemberType::Int32}, {"Float32", MemberType::Float32},
        {"Vec2", MemberType::Vec2},   {"Vec3", MemberType::Vec3},   {"Vec4", MemberType::Vec4},
        {"Mat4x4", MemberType::Mat4x4}};
    return types;
}

MemberType GetMemberType(const std::string& name)
{
    const auto& types = MemberTypesByName();
    const auto found = types.find(name);
    if (found == types.end())
        QE_THROW(kErrInternalStructDamaged, "Unknown member type of {}", name);
    return found->second;
}

// A JSON number with a fraction is cut to its whole part, and a string throws.
int32_t ReadInt(const nlohmann::json& value)
{
    return value.get<int32_t>();
}

} // namespace

// Counted in values of 4 bytes. A Vec3 takes four like a Vec4, the last being padding.
int ParameterPacker::Member::GetArrayElementValuesCount() const
{
    switch (mType) {
    case MemberType::Bool:
    case MemberType::Int32:
    case MemberType::Float32:
        return 1;
    case MemberType::Vec2:
        return 2;
    case MemberType::Vec3:
    case MemberType::Vec4:
        return 4;
    case MemberType::Mat4x4:
        return 16;
    }
    QE_THROW(kErrInternalStructDamaged, "Inexpected member type of {}", static_cast<int32_t>(mType));
}

// Worked out in 64 bits so that a large array size cannot overflow: an array of five Vec3 takes 5
// * 16 = 80 bytes.
int64_t ParameterPacker::Member::GetWrittenSize() const
{
    const int64_t element = int64_t{4} * GetArrayElementValuesCount();
    return IsArray() ? element * mArraySize : element;
}

// False without a source (-1), and also when the source's description has no parameter index
// assigned.
bool ParameterPacker::Member::UseSourceParameter(const ParameterCurrentValueGetter& getter) const
{
    return mSourceParameter != -1 && getter.GetDescriptions().GetDesc(mSourceParameter).mParameterIndex != -1;
}

ParameterPacker::ParameterPacker(const ParametersManagerBase&, const nlohmann::json& description,
                                 const TextFileLoader* loader)
    : mLoader(loader)
    , mContextsMutex(std::make_unique<std::mutex>())
    , mContexts(std::make_unique<std::unordered_map<std::thread::id, UniquePtr<JSContext>>>())
{
    // A description that is not an object, such as null, gives a packer without packs; both keys
    // read below are optional as well.
    if (!description.is_object())
        return;
    if (const auto files = description.find("packJSFilenames"); files != description.end())
        mScriptFileNames = files->get<std::vector<std::string>>();
    if (const auto packs = description.find("packs"); packs != description.end()) {
        for (const nlohmann::json& entry : *packs)
            ReadPack(entry);
    }
}

ParameterPacker::~ParameterPacker()
{
    // The contexts are stored per thread in one shared map, so it is emptied under its mutex.
    const std::lock_guard<std::mutex> lock(*mContextsMutex);
    mContexts->clear();
}

// Name, size and members must be present, as at() throws for a missing key. Members may be null
// for a pack without any, but another value that is no array throws in get_ref.
void ParameterPacker::ReadPack(const nlohmann::json& entry)
{
    const std::string name = entry.at("name").get<std::string>();
    PackedStructDesc desc;
    desc.mSizeInBytes = ReadInt(entry.at("sizeInBytes"));
    if (const auto function = entry.find("scriptFunction"); function != entry.end())
        desc.mScriptFunction = function->get<std::string>();
    const nlohmann::json& members = entry.at("members");
    if (!members.is_null()) {
        for (const nlohmann::json& item : members.get_ref<const nlohmann::json::array_t&>()) {
            Member member;
            member.mName = item.at("name").get<std::string>();
            member.mOffset = ReadInt(item.at("offset"));
            // Without the key, -1 marks a member that no parameter feeds.
            member.mSourceParameter = item.contains("sourceParameter") ? ReadInt(item.at("sourceParameter")) : -1;
            member.mType = GetMemberType(item.at("type").get<std::string>());
            member.mArraySize = item.contains("arraySize") ? ReadInt(item.at("arraySize")) : 0;
            desc.mMembers.push_back(std::move(member));
        }
    }
    // Checked before it is stored. The name joins mPackNames only after the map has accepted the
    // pack, so list and map hold the same packs, and the header's count from one matches its
    // entries from the other.
    CheckPack(name, desc);
    if (!mPacks.emplace(name, std::move(desc)).second)
        QE_THROW(kErrInternalStructDamaged, "Pack {} is described twice", name);
    mPackNames.push_back(name);
}

void ParameterPacker::CheckPack(const std::string& name, const PackedStructDesc& desc)
{
    if (desc.mSizeInBytes < 0)
        QE_THROW(kErrInternalStructDamaged, "Pack {} has the negative size {}", name, desc.mSizeInBytes);
    std::unordered_set<std::string_view> memberNames;
    for (const Member& member : desc.mMembers) {
        if (!memberNames.insert(member.mName).second)
            QE_THROW(kErrInternalStructDamaged, "Member {} of pack {} is described twice", member.mName, name);
        // The end is computed in 64 bits. A Vec3 at offset 8 ends at byte 24, so a pack of 20
        // bytes is refused even though three floats would fit.
        if (member.mOffset < 0 || member.mOffset + member.GetWrittenSize() > desc.mSizeInBytes) {
            QE_THROW(kErrInternalStructDamaged, "Member {} of pack {} ({} bytes at offset {}) lies outside the pack of {} bytes",
                     member.mName, name, member.GetWrittenSize(), member.mOffset, desc.mSizeInBytes);
        }
    }
}

// Must follow the layout written by PackHeader. Packs "a" and "bc" of 16 and 32 bytes need 8 + 64
// + 3 + 48 = 123 bytes.
uint64_t ParameterPacker::GetPartSize() const
{
    uint64_t size = sizeof(uint64_t) + sizeof(PackEntry) * mPackNames.size();
    for (const std::string& name : mPackNames)
        size += name.size() + static_cast<uint64_t>(mPacks.at(name).mSizeInBytes);
    return size;
}

// Offsets count from the part's first byte. For packs "a" and "bc" of 16 and 32 bytes the names
// lie at 72 and 73 and the data at 75 and 91; nothing is padded, so data can start at an odd byte.
void ParameterPacker::PackHeader(PluginStatePacker& packer) const
{
    PluginState& state = packer.GetState();
    const uint64_t count = mPacks.size();
    state.AppendBytes(&count, sizeof(count));
    uint64_t nameOffset = sizeof(uint64_t) + sizeof(PackEntry) * mPackNames.size();
    uint64_t dataOffset = nameOffset;
    // The data begins after the last name, so the names' total length must be known before the
    // first entry is written.
    for (const std::string& name : mPackNames)
        dataOffset += name.size();
    for (const std::string& name : mPackNames) {
        const uint64_t size = static_cast<uint64_t>(static_cast<int64_t>(mPacks.at(name).mSizeInBytes));
        const PackEntry entry{nameOffset, name.size(), dataOffset, size};
        state.AppendBytes(&entry, sizeof(entry));
        nameOffset += name.size();
        dataOffset += size;
    }
    // Same order as the entries above, or the name offsets would point at the wrong names.
    for (const std::string& name : mPackNames)
        state.AppendBytes(name.data(), name.size());
}

// Checks each size and offset against the part before using it and throws on the first that does
// not fit; packs added up to then stay in packed.
void ParameterPacker::Unpack(const PluginStatePart& part, PackedParameters& packed)
{
    uint64_t count = 0;
    if (part.mSize < sizeof(count))
        QE_THROW(kErrInternalStructDamaged, "Packed parameters part of {} bytes has no header", part.mSize);
    // Copied out instead of read through a cast pointer, as the part's bytes need not be aligned
    // for a uint64_t.
    std::memcpy(&count, part.mData, sizeof(count));
    // Dividing avoids the overflow that count * 32 could cause with a damaged count. A part of 72
    // bytes has room for (72 - 8) / 32 = 2 entries.
    if (count > (part.mSize - sizeof(count)) / sizeof(PackEntry))
        QE_THROW(kErrInternalStructDamaged, "Packed parameters part of {} bytes cannot hold {} packs", part.mSize, count);
    // The offset is tested first, so the subtraction cannot wrap below zero.
    const auto inside = [&part](uint64_t offset, uint64_t size) { return offset <= part.mSize && size <= part.mSize - offset; };
    for (uint64_t i = 0; i < count; ++i) {
        PackEntry entry;
        std::memcpy(&entry, part.mData + sizeof(count) + i * sizeof(PackEntry), sizeof(entry));
        if (!inside(entry.mNameOffset, entry.mNameSize) || !inside(entry.mDataOffset, entry.mDataSize))
            QE_THROW(kErrInternalStructDamaged, "Pack {} of the packed parameters part lies outside its {} bytes", i, part.mSize);
        // The name is not null-terminated, and both it and the data pointer refer to the part's
        // own memory; nothing is copied here.
        const std::string_view name(reinterpret_cast<const char*>(part.mData + entry.mNameOffset), entry.mNameSize);
        packed.AddStruct(name, {part.mData + entry.mDataOffset, entry.mDataSize});
    }
}

} // namespace qe
