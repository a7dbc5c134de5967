/*
 * Turns a slot number into typed values: the pack's name is built from prefix and number, the view
 * is opened and its size checked, and members are then fetched by name. Both ModelCppPack::Read
 * and IsModelShown go through ModelPackView, so neither reads a pack whose size has not been
 * checked first.
 */
#include "ModelPacks.h"

#include "PluginBase/Parameters/PackedParameters.h"

#include <fmt/format.h>

namespace {

constexpr uint64_t kModelPackSize = 256;

} // namespace

std::string ModelPackName(const char* prefix, int32_t modelNumber)
{
    return fmt::format("{}{}", prefix, modelNumber);
}

PackView ModelPackView(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, const char* prefix,
                       int32_t modelNumber)
{
    PackView view(packer, packed, ModelPackName(prefix, modelNumber));
    qe::PackedParameters::CheckStructSize(kModelPackSize, view.GetSize());
    return view;
}

ModelCppPack ModelCppPack::Read(const qe::ParameterPacker& packer, const qe::PackedParameters& packed,
                                int32_t modelNumber)
{
    const PackView pack = ModelPackView(packer, packed, "ModelCpp", modelNumber);
    ModelCppPack values;
    values.mAnchorPoint = pack.GetVec3("align_anchorPoint");
    values.mAlignScale = pack.GetFloat("align_scale");
    values.mAlignRotation = pack.GetVec3("align_rotation");
    values.mPosition = pack.GetVec3("transform_position");
    values.mScale = pack.GetFloat("transform_scale");
    values.mUniformScale = pack.GetBool("transform_uniformScale");
    values.mAxisScales = {pack.GetFloat("transform_xScale"), pack.GetFloat("transform_yScale"),
                          pack.GetFloat("transform_zScale")};
    values.mRotation = pack.GetVec3("transform_rotation");
    return values;
}

glm::vec3 ModelCppPack::GetScaleVector() const
{
    // With mScale 2 and axis factors (1, 0.5, 3) the result is (2, 1, 6). While the uniform flag
    // is on the axis factors are ignored, whatever they hold, and the result is (2, 2, 2).
    return mUniformScale ? glm::vec3(mScale) : mScale * mAxisScales;
}

bool IsModelShown(const qe::ParameterPacker& packer, const qe::PackedParameters& packed, int32_t modelNumber)
{
    return ModelPackView(packer, packed, "ModelConstants", modelNumber).GetBool("model_showModel");
}
