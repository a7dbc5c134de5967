/*
 * Remembers, for each slot of a range taken from a DescriptorHeapGeneral, which buffer, texture or
 * sampler it views. The Init methods fill a slot and the getters read it back by index, with the
 * slot's type deciding which getter may be used. Resources are held by plain pointer, so they must
 * outlive their use through the range.
 */
#pragma once

#include "PluginBase/Render/Descriptors.h"
#include "PluginBase/Render/Resources.h"

#include <vector>

namespace qe::render {

class DescriptorHeapGeneral;

// Descriptors kept on the CPU: what each one views, by kind. Indices outside the range and
// reads of the wrong kind throw qe::Exception 512.
class DescriptorRangeGeneral final : public DescriptorRange {
public:
    enum class DescriptorType : int32_t {
        None = 0,
        ConstantBufferView = 1,
        ShaderResourceBufferView = 2,
        UnorderedAccessBufferView = 3,
        TextureView = 4,
        UnorderedAccessTextureView = 5,
        SamplerView = 6,
        RenderTargetView = 7,
    };

    // In a buffer of 1024 bytes, offset 256 with size 0 views the last 768 bytes.
    struct ConstantBufferView {
        Buffer* mBuffer = nullptr;
        int32_t mOffset = 0;
        int32_t mSize = 0; // 0: the rest of the buffer
    };
    struct BufferView {
        Buffer* mBuffer = nullptr;
        int32_t mFirstElement = 0;
        int32_t mNumElements = 0;
        int32_t mStride = 0; // 0: raw 32-bit words
    };

    DescriptorRangeGeneral(DescriptorHeapGeneral& heap, int32_t count);
    // Returns the descriptors to the heap.
    ~DescriptorRangeGeneral() override;

    int32_t GetCount() const { return static_cast<int32_t>(mDescriptors.size()); }

    void InitConstantBufferView(int32_t index, Buffer& buffer, int32_t offset, int32_t size);
    void InitShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t firstElement, int32_t numElements, int32_t stride);
    void InitUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t firstElement, int32_t numElements, int32_t stride);
    void InitTextureView(int32_t index, Texture& texture);
    void InitUnorderedAccessTextureView(int32_t index, Texture& texture);
    void InitSamplerView(int32_t index, Sampler& sampler);
    void InitRenderTargetView(int32_t index, Texture& texture);

    DescriptorType GetDescriptorType(int32_t index) const;
    ConstantBufferView GetConstantBufferView(int32_t index) const;
    BufferView GetShaderResourceBufferView(int32_t index) const;
    BufferView GetUnorderedAccessBufferView(int32_t index) const;
    Texture& GetTextureView(int32_t index) const;
    Texture& GetUnorderedAccessTextureView(int32_t index) const;
    Texture& GetRenderTargetView(int32_t index) const;
    Sampler& GetSamplerView(int32_t index) const;

private:
    // One slot. mType says which of the other fields counts: mBufferView serves both kinds of
    // buffer view with elements, and mTexture the three kinds of texture view.
    struct Descriptor {
        DescriptorType mType = DescriptorType::None;
        ConstantBufferView mConstantBuffer;
        BufferView mBufferView;
        Texture* mTexture = nullptr;
        Sampler* mSampler = nullptr;
    };

    Descriptor& At(int32_t index);
    const Descriptor& At(int32_t index) const;
    // The type is compared as well as the index, so an unordered access slot is refused as a
    // shader resource although both use mBufferView.
    const Descriptor& Expect(int32_t index, DescriptorType type) const;

    // Must outlive the range, whose destructor gives the descriptors back to it.
    DescriptorHeapGeneral& mHeap;
    std::vector<Descriptor> mDescriptors;
};

} // namespace qe::render
