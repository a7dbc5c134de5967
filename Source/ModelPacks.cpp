#include "ModelPacks.h"

#include "PluginBase/Parameters/PackedParameters.h"

#include <fmt/format.h>

#include <cstring>

namespace {

constexpr uint64_t kModelPackSize = 256;

template <class T>
T ReadAt(const qe::PackedParameters::PackedStruct& pack, uint64_t offset)
{
    T value;
    std::memcpy(&value, pack.mData + offset, sizeof(T));
    return value;
}

glm::vec3 ReadVec3(const qe::PackedParameters::PackedStruct& pack, uint64_t offset)
{
    return {ReadAt<float>(pack, offset), ReadAt<float>(pack, offset + 4), ReadAt<float>(pack, offset + 8)};
}

qe::PackedParameters::PackedStruct ModelPack(const qe::PackedParameters& packed, const char* prefix,
                                             int32_t modelNumber)
{
    const auto pack = packed.GetStructInfoByName(ModelPackName(prefix, modelNumber));
    qe::PackedParameters::CheckStructSize(kModelPackSize, pack.mSize);
    return pack;
}

} // namespace

std::string ModelPackName(const char* prefix, int32_t modelNumber)
{
    return fmt::format("{}{}", prefix, modelNumber);
}

ModelCppPack ModelCppPack::Read(const qe::PackedParameters& packed, int32_t modelNumber)
{
    const auto pack = ModelPack(packed, "ModelCpp", modelNumber);
    ModelCppPack values;
    values.mAnchorPoint = ReadVec3(pack, 16);
    values.mAlignScale = ReadAt<float>(pack, 32);
    values.mAlignRotation = ReadVec3(pack, 48);
    values.mPosition = ReadVec3(pack, 96);
    values.mScale = ReadAt<float>(pack, 112);
    values.mUniformScale = ReadAt<int32_t>(pack, 116) == 1;
    values.mAxisScales = ReadVec3(pack, 120);
    values.mRotation = ReadVec3(pack, 144);
    return values;
}

glm::vec3 ModelCppPack::GetScaleVector() const
{
    return mUniformScale ? glm::vec3(mScale) : mScale * mAxisScales;
}

bool IsModelShown(const qe::PackedParameters& packed, int32_t modelNumber)
{
    return ReadAt<int32_t>(ModelPack(packed, "ModelConstants", modelNumber), 64) != 0;
}
