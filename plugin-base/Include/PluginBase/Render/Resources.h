#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/ObjectWithName.h"
#include "PluginBase/Render/Types.h"

#include <cstdint>
#include <string>
#include <vector>

// The resource classes of the GPU layer; every one is made by a qe::render::Device and owned
// by its caller through a qe::UniquePtr. A resource must outlive every command list using it.
namespace qe::render {

class RootSignature;

class Buffer : public ObjectWithName {
public:
    Buffer(std::string name, int32_t size, ResourceHeapType heapType, BufferState state, BufferFlags flags)
        : ObjectWithName(std::move(name)), mSize(size), mHeapType(heapType), mState(state), mFlags(flags)
    {
    }

    // The address of the buffer's first byte (upload and readback heaps only); begin and end
    // describe the bytes the CPU is going to read and do not move the address.
    virtual void* Map(int64_t begin, int64_t end) = 0;
    // After writes through an upload mapping: the GPU sees them.
    virtual void Unmap() = 0;

    int32_t GetSize() const { return mSize; }
    ResourceHeapType GetHeapType() const { return mHeapType; }
    BufferState GetState() const { return mState; }
    BufferFlags GetFlags() const { return mFlags; }

protected:
    // For back ends that record transitions (Direct3D 12): the state after the last one.
    void SetState(BufferState state) { mState = state; }

private:
    int32_t mSize;
    ResourceHeapType mHeapType;
    BufferState mState;
    BufferFlags mFlags;
};

class Texture : public ObjectWithName {
public:
    Texture(std::string name, ResourceHeapType heapType, const TextureDescription& description, TextureState state)
        : ObjectWithName(std::move(name)), mHeapType(heapType), mDescription(description), mState(state)
    {
    }

    virtual Footprint GetCopyableFootprint(const TextureSubresource& subresource) const = 0;

    ResourceHeapType GetHeapType() const { return mHeapType; }
    const TextureDescription& GetDescription() const { return mDescription; }
    TextureState GetState() const { return mState; }

protected:
    // For wrappers that read their description from a native texture after construction.
    void SetDescription(const TextureDescription& description) { mDescription = description; }
    // For back ends that record transitions (Direct3D 12): the state after the last one.
    void SetState(TextureState state) { mState = state; }

private:
    ResourceHeapType mHeapType;
    TextureDescription mDescription;
    TextureState mState;
};

class Sampler : public ObjectWithName {
public:
    Sampler(std::string name, const SamplerDescription& description)
        : ObjectWithName(std::move(name)), mDescription(description)
    {
    }

    const SamplerDescription& GetDescription() const { return mDescription; }

private:
    SamplerDescription mDescription;
};

// One compiled entry point of a shader library.
class Shader {
public:
    virtual ~Shader() = default;
};

// Hands out the entry points of one library by stage; each call makes a new shader object.
class ShaderLibrary : public ObjectWithName {
public:
    using ObjectWithName::ObjectWithName;
    virtual UniquePtr<Shader> GetShader(ShaderType type) = 0;
};

struct BlendDescription {
    bool mEnabled = false;
    Blend mSrcColor = Blend::One;
    Blend mDstColor = Blend::Zero;
    BlendOp mColorOp = BlendOp::Add;
    Blend mSrcAlpha = Blend::One;
    Blend mDstAlpha = Blend::Zero;
    BlendOp mAlphaOp = BlendOp::Add;
};

struct RasterizerDescription {
    FillMode mFillMode = FillMode::Solid;
    CullMode mCullMode = CullMode::None;
    FrontFace mFrontFace = FrontFace::Clockwise;
};

// The shaders and the root signature are borrowed: they must outlive the pipeline's making.
struct GraphicsPipelineDescription {
    std::vector<InputLayout> mInputLayouts;
    RootSignature* mRootSignature = nullptr;
    Shader* mVertexShader = nullptr;
    Shader* mPixelShader = nullptr;
    BlendDescription mBlend;
    RasterizerDescription mRasterizer;
    PrimitiveTopologyType mPrimitiveTopologyType = PrimitiveTopologyType::Triangle;
    RenderTargetDescription mRenderTargets;
};

struct ComputePipelineDescription {
    RootSignature* mRootSignature = nullptr;
    Shader* mComputeShader = nullptr;
    int32_t mMaxThreadsPerThreadgroup = 0; // 0: left to the platform
};

class GraphicsPipelineState : public ObjectWithName {
public:
    GraphicsPipelineState(std::string name, const GraphicsPipelineDescription& description)
        : ObjectWithName(std::move(name)), mDescription(description)
    {
    }
    const GraphicsPipelineDescription& GetDescription() const { return mDescription; }

private:
    GraphicsPipelineDescription mDescription;
};

class ComputePipelineState : public ObjectWithName {
public:
    ComputePipelineState(std::string name, const ComputePipelineDescription& description)
        : ObjectWithName(std::move(name)), mDescription(description)
    {
    }
    const ComputePipelineDescription& GetDescription() const { return mDescription; }

private:
    ComputePipelineDescription mDescription;
};

struct VertexBufferView {
    Buffer* mBuffer = nullptr;
    int32_t mOffset = 0;
    int32_t mSize = 0;
    int32_t mStride = 0;
};

struct IndexBufferView {
    Buffer* mBuffer = nullptr;
    int32_t mOffset = 0;
    int32_t mSize = 0;
    IndexFormat mFormat = IndexFormat::Uint16;
};

} // namespace qe::render
