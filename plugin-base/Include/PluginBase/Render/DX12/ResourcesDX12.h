#pragma once

#include "PluginBase/Render/Resources.h"

#include <d3d12.h>
#include <wrl/client.h>

namespace qe::render {

// A committed buffer with its own implicit heap. It counts its maps: a copy or root view of a
// buffer that is still mapped is refused.
class BufferDX12 final : public Buffer {
public:
    BufferDX12(ID3D12Device& device, std::string name, int32_t size, ResourceHeapType heapType, BufferState state,
               BufferFlags flags);

    void* Map(int64_t begin, int64_t end) override;
    void Unmap() override;

    // Throws qe::Exception 512 "The buffer {} must be unmapped." while it is mapped.
    void CheckUnmapped() const;
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() const { return mBuffer->GetGPUVirtualAddress(); }
    static D3D12_VERTEX_BUFFER_VIEW GetNativeVertexBufferView(const VertexBufferView& view);
    static D3D12_INDEX_BUFFER_VIEW GetNativeIndexBufferView(const IndexBufferView& view);
    ID3D12Resource* GetNativeResource() const { return mBuffer.Get(); }
    int32_t GetMapCount() const { return mMapCount; }
    using Buffer::SetState;

private:
    void Init();

    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12Resource> mBuffer;
    int32_t mMapCount = 0;
};

// How a texture is viewed, from its type, array flag and sample count.
enum class TextureViewDimension { Undefined, Texture1D, Texture1DArray, Texture2D, Texture2DArray, Texture2DMS,
                                  Texture2DMSArray, Texture3D };

class TextureDX12 final : public Texture {
public:
    TextureDX12(ID3D12Device& device, std::string name, const TextureDescription& description, ResourceHeapType heapType,
                TextureState state);

    // Direct3D 12's copyable footprint of one subresource: rows aligned to 256 bytes.
    Footprint GetCopyableFootprint(const TextureSubresource& subresource) const override;

    // Mip level + array slice x the resource's mip levels.
    UINT GetSubresourceIndex(const TextureSubresource& subresource) const;
    TextureViewDimension GetViewDimension() const;
    ID3D12Resource* GetNativeResource() const { return mTexture.Get(); }
    using Texture::SetState;

private:
    void Init(const TextureDescription& description);

    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12Resource> mTexture;
};

} // namespace qe::render
