#pragma once

#include "PluginBase/Render/Descriptors.h"

#include <array>
#include <vector>

namespace qe::render {

// A root signature for back ends without native ones (Metal). Besides the parameters it assigns
// each one its argument indices: within each stage (vertex, pixel, compute) and kind (buffer,
// texture, sampler) the parameters that the stage sees take consecutive indices in the order of
// addition, a table of n descriptors taking n of them. Tables get one parameter per range.
class RootSignatureGeneral final : public RootSignature {
public:
    enum class Type : int32_t {
        DescriptorTable = 0,
        Constants = 1,
        ConstantBufferView = 2,
        ShaderResourceBufferView = 3,
        UnorderedAccessBufferView = 4,
    };
    enum class MetalShaderIndexType : int32_t { Buffer = 0, Texture = 1, Sampler = 2 };

    struct Parameter {
        Type mType = Type::DescriptorTable;
        int32_t mShaderRegister = 0;
        ShaderVisibility mVisibility = ShaderVisibility::All;
        DescriptorRangeType mRangeType = DescriptorRangeType::TextureView;
        int32_t mNumDescriptors = 1;
        int32_t mNum32BitConstants = 0;
        int32_t mVertexIndex = 0;
        int32_t mPixelIndex = 0;
        int32_t mComputeIndex = 0;
    };

    using RootSignature::RootSignature;

    void AddDescriptorTable(const std::vector<DescriptorRangeDescription>& ranges, ShaderVisibility visibility) override;
    void AddConstants(int32_t num32BitValues, int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddConstantBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddShaderResourceBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;
    void AddUnorderedAccessBufferView(int32_t shaderRegister, ShaderVisibility visibility) override;

    int32_t GetParameterCount() const { return static_cast<int32_t>(mParameters.size()); }
    Type GetParameterType(int32_t index) const;
    int32_t GetParameterShaderRegister(int32_t index) const;
    ShaderVisibility GetParameterVisibility(int32_t index) const;
    DescriptorRangeType GetDescriptorRangeType(int32_t index) const;
    int32_t GetDescriptorRangeNumDescriptors(int32_t index) const;
    int32_t GetNum32BitConstants(int32_t index) const;
    int32_t GetMetalVertexShaderIndex(int32_t index) const;
    int32_t GetMetalPixelShaderIndex(int32_t index) const;
    int32_t GetMetalComputeShaderIndex(int32_t index) const;

private:
    const Parameter& At(int32_t index) const;
    void Append(Parameter parameter, MetalShaderIndexType kind, int32_t count);

    std::vector<Parameter> mParameters;
    // Next free index per kind, for the vertex, pixel and compute stage.
    std::array<int32_t, 3> mNextVertex{};
    std::array<int32_t, 3> mNextPixel{};
    std::array<int32_t, 3> mNextCompute{};
};

} // namespace qe::render
