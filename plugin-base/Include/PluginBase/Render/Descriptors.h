#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/ObjectWithName.h"
#include "PluginBase/Render/Types.h"

#include <cstdint>
#include <vector>

// Descriptor heaps, ranges and root signatures in the Direct3D 12 manner. Root parameters are
// addressed by their position in the order of addition, and every descriptor table has exactly
// one range, so that the indices agree on all back ends.
namespace qe::render {

enum class DescriptorHeapType : int32_t { CbvSrvUav = 0, RenderTarget = 1, DepthStencil = 2, Sampler = 3 };

enum class DescriptorRangeType : int32_t {
    TextureView = 0,
    ShaderResourceBufferView = 1,
    UnorderedAccessBufferView = 2,
    UnorderedAccessTextureView = 3,
    ConstantBufferView = 4,
    SamplerView = 5,
};

struct DescriptorRangeDescription {
    DescriptorRangeType mType = DescriptorRangeType::TextureView;
    int32_t mNumDescriptors = 1;
    int32_t mBaseShaderRegister = 0;
};

// Descriptors of one heap; destroying the range returns them to the heap, so a range must not
// outlive its heap. Written through the device's view operations.
class DescriptorRange {
public:
    virtual ~DescriptorRange() = default;
};

class DescriptorHeap : public ObjectWithName {
public:
    using ObjectWithName::ObjectWithName;
    // Throws qe::Exception 512 when fewer than `count` descriptors are free.
    virtual UniquePtr<DescriptorRange> GetDescriptorRange(int32_t count) = 0;
};

class RootSignature : public ObjectWithName {
public:
    using ObjectWithName::ObjectWithName;
    virtual void AddDescriptorTable(const std::vector<DescriptorRangeDescription>& ranges, ShaderVisibility visibility) = 0;
    virtual void AddConstants(int32_t num32BitValues, int32_t shaderRegister, ShaderVisibility visibility) = 0;
    virtual void AddConstantBufferView(int32_t shaderRegister, ShaderVisibility visibility) = 0;
    virtual void AddShaderResourceBufferView(int32_t shaderRegister, ShaderVisibility visibility) = 0;
    virtual void AddUnorderedAccessBufferView(int32_t shaderRegister, ShaderVisibility visibility) = 0;
};

} // namespace qe::render
