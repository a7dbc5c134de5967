/*
 * Records root parameters in the order they are added and gives each one the indices its resource
 * has in Metal shaders. The Add methods describe a parameter and pass it to Append, which takes
 * indices from running counters kept per stage and per kind of resource. Since the indices come
 * from these counters, the order of the Add calls decides the bindings and must match what the
 * shaders expect. The getters look parameters up by position through At, which checks the range.
 */
#include "PluginBase/Render/General/RootSignatureGeneral.h"

#include "PluginBase/AE/Exception.h"

namespace qe::render {

namespace {

using IndexType = RootSignatureGeneral::MetalShaderIndexType;

// Metal numbers buffers, textures and samplers separately in each stage. Read-only and writable
// textures share one numbering, as do all kinds of buffer.
IndexType GetIndexType(DescriptorRangeType type)
{
    switch (type) {
    case DescriptorRangeType::TextureView:
    case DescriptorRangeType::UnorderedAccessTextureView: return IndexType::Texture;
    case DescriptorRangeType::SamplerView: return IndexType::Sampler;
    case DescriptorRangeType::ShaderResourceBufferView:
    case DescriptorRangeType::UnorderedAccessBufferView:
    case DescriptorRangeType::ConstantBufferView: return IndexType::Buffer;
    }
    QE_THROW(kErrInternalStructDamaged, "Failed to get Metal shader index type");
}

// The next free index of the kind, which then grows by `count`.
int32_t Take(std::array<int32_t, 3>& next, IndexType kind, int32_t count)
{
    // The kind is used directly as an array index, so its values have to lie between 0 and 2.
    int32_t& slot = next[static_cast<size_t>(kind)];
    const int32_t index = slot;
    slot += count;
    return index;
}

} // namespace

// Reserves `count` consecutive indices in the stages that see the parameter. Say constants for the
// pixel stage are added first and constants for the vertex stage second: both get buffer index 0
// in their own stage, while their compute indices are 0 and 1.
void RootSignatureGeneral::Append(Parameter parameter, MetalShaderIndexType kind, int32_t count)
{
    const ShaderVisibility visibility = parameter.mVisibility;
    if (visibility == ShaderVisibility::All || visibility == ShaderVisibility::Vertex)
        parameter.mVertexIndex = Take(mNextVertex, kind, count);
    if (visibility == ShaderVisibility::All || visibility == ShaderVisibility::Pixel)
        parameter.mPixelIndex = Take(mNextPixel, kind, count);
    // Compute indices are taken whatever the visibility, so they count every parameter added so
    // far.
    parameter.mComputeIndex = Take(mNextCompute, kind, count);
    mParameters.push_back(parameter);
}

void RootSignatureGeneral::AddDescriptorTable(const std::vector<DescriptorRangeDescription>& ranges,
                                              ShaderVisibility visibility)
{
    // Each range becomes a parameter of its own. A table with two ranges, added first, fills
    // positions 0 and 1, and the next parameter is at 2. A range of three textures takes three
    // texture indices, and the stored index is the first of them.
    for (const DescriptorRangeDescription& range : ranges) {
        const IndexType kind = GetIndexType(range.mType);
        Append({.mType = Type::DescriptorTable,
                .mShaderRegister = range.mBaseShaderRegister,
                .mVisibility = visibility,
                .mRangeType = range.mType,
                .mNumDescriptors = range.mNumDescriptors},
               kind, range.mNumDescriptors);
    }
}

void RootSignatureGeneral::AddConstants(int32_t num32BitValues, int32_t shaderRegister, ShaderVisibility visibility)
{
    // However many values there are, they take a single buffer index.
    Append({.mType = Type::Constants, .mShaderRegister = shaderRegister, .mVisibility = visibility,
            .mNum32BitConstants = num32BitValues},
           IndexType::Buffer, 1);
}

void RootSignatureGeneral::AddConstantBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    Append({.mType = Type::ConstantBufferView, .mShaderRegister = shaderRegister, .mVisibility = visibility},
           IndexType::Buffer, 1);
}

void RootSignatureGeneral::AddShaderResourceBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    Append({.mType = Type::ShaderResourceBufferView, .mShaderRegister = shaderRegister, .mVisibility = visibility},
           IndexType::Buffer, 1);
}

void RootSignatureGeneral::AddUnorderedAccessBufferView(int32_t shaderRegister, ShaderVisibility visibility)
{
    Append({.mType = Type::UnorderedAccessBufferView, .mShaderRegister = shaderRegister, .mVisibility = visibility},
           IndexType::Buffer, 1);
}

const RootSignatureGeneral::Parameter& RootSignatureGeneral::At(int32_t index) const
{
    if (index < 0 || index >= GetParameterCount())
        QE_THROW(kErrInternalStructDamaged, "Root parameter index {} is out of the range of {} parameters", index,
                 GetParameterCount());
    return mParameters[static_cast<size_t>(index)];
}

RootSignatureGeneral::Type RootSignatureGeneral::GetParameterType(int32_t index) const
{
    return At(index).mType;
}

int32_t RootSignatureGeneral::GetParameterShaderRegister(int32_t index) const
{
    return At(index).mShaderRegister;
}

ShaderVisibility RootSignatureGeneral::GetParameterVisibility(int32_t index) const
{
    return At(index).mVisibility;
}

DescriptorRangeType RootSignatureGeneral::GetDescriptorRangeType(int32_t index) const
{
    const Parameter& parameter = At(index);
    // The range type and descriptor count are filled in for descriptor tables alone, so asking
    // another parameter for them throws instead of returning a meaningless default.
    if (parameter.mType != Type::DescriptorTable)
        QE_THROW(kErrInternalStructDamaged, "Failed to get descriptor range type of not descriptor table parameter");
    return parameter.mRangeType;
}

int32_t RootSignatureGeneral::GetDescriptorRangeNumDescriptors(int32_t index) const
{
    const Parameter& parameter = At(index);
    if (parameter.mType != Type::DescriptorTable)
        QE_THROW(kErrInternalStructDamaged, "Failed to get number of descriptors of not descriptor table parameter");
    return parameter.mNumDescriptors;
}

int32_t RootSignatureGeneral::GetNum32BitConstants(int32_t index) const
{
    const Parameter& parameter = At(index);
    if (parameter.mType != Type::Constants)
        QE_THROW(kErrInternalStructDamaged, "Failed to get number of constants of not constants table parameter");
    return parameter.mNum32BitConstants;
}

int32_t RootSignatureGeneral::GetMetalVertexShaderIndex(int32_t index) const
{
    // Set by Append just when the parameter is visible to the vertex stage; for others it keeps
    // the default of Parameter. The pixel index works the same way.
    return At(index).mVertexIndex;
}

int32_t RootSignatureGeneral::GetMetalPixelShaderIndex(int32_t index) const
{
    return At(index).mPixelIndex;
}

int32_t RootSignatureGeneral::GetMetalComputeShaderIndex(int32_t index) const
{
    return At(index).mComputeIndex;
}

} // namespace qe::render
