/*
 * Creates a committed D3D12 texture from a portable description and answers questions about its
 * layout. The constructor runs Init once the base class holds the name, heap type and starting
 * state, since Init reads them back through getters. The subresource index and copy footprint are
 * worked out from the live resource, so they need a successful Init, while the view dimension
 * comes from the description alone.
 */
#include "PluginBase/Render/DX12/ResourcesDX12.h"

#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

TextureDX12::TextureDX12(ID3D12Device& device, std::string name, const TextureDescription& description,
                         ResourceHeapType heapType, TextureState state)
    : Texture(std::move(name), heapType, description, state), mDevice(device)
{
    Init(description);
}

void TextureDX12::Init(const TextureDescription& description)
{
    D3D12_HEAP_PROPERTIES heapProps{};
    heapProps.Type = GetHeapTypeDX12(GetHeapType());
    heapProps.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heapProps.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heapProps.CreationNodeMask = 1;
    heapProps.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC heapDesc{};
    heapDesc.Dimension = GetResourceDiamensionDX12(description.mType);
    heapDesc.Alignment = 0;
    heapDesc.Width = static_cast<uint64_t>(description.mWidth);
    heapDesc.Height = static_cast<UINT>(description.mHeight);
    // One field with two meanings: depth for a 3D texture, slice count for 1D and 2D ones.
    heapDesc.DepthOrArraySize = static_cast<uint16_t>(description.mDepthOrArraySize);
    heapDesc.MipLevels = static_cast<uint16_t>(description.mMipLevels);
    heapDesc.Format = GetFormatDX12(description.mFormat);
    heapDesc.SampleDesc = {static_cast<UINT>(description.mSampleCount), static_cast<UINT>(description.mSampleQuality)};
    // The driver picks the texel layout, so texel data goes in through copies laid out by
    // GetCopyableFootprint.
    heapDesc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    heapDesc.Flags = GetResourceFlagsDX12(description.mFlags);
    D3D12_CLEAR_VALUE optimizedClearValue{};
    D3D12_CLEAR_VALUE* optimizedClearValuePtr = nullptr;
    optimizedClearValue.Format = heapDesc.Format;
    // D3D12 accepts an optimized clear value only for render target and depth-stencil resources,
    // so for other flags the pointer stays null.
    if (description.mFlags == TextureFlags::RenderTarget || description.mFlags == TextureFlags::RenderTargetShaderResource) {
        for (int i = 0; i < 4; ++i)
            optimizedClearValue.Color[i] = static_cast<float>(description.mClearColor[i]);
        optimizedClearValuePtr = &optimizedClearValue;
    } else if (description.mFlags == TextureFlags::DepthStencil) {
        optimizedClearValue.DepthStencil = {static_cast<float>(description.mClearDepth), description.mClearStencil};
        optimizedClearValuePtr = &optimizedClearValue;
    }
    mTexture.Reset();
    QE_CHECK_DX12(mDevice, mDevice.CreateCommittedResource(&heapProps, D3D12_HEAP_FLAG_NONE, &heapDesc, GetResourceStateDX12(GetState()), optimizedClearValuePtr, IID_PPV_ARGS(&mTexture)));
    SetNameDX12(*mTexture.Get(), GetName());
}

UINT TextureDX12::GetSubresourceIndex(const TextureSubresource& subresource) const
{
    const D3D12_RESOURCE_DESC desc = mTexture->GetDesc();
    // The mips of one slice are numbered together before the next slice: with 3 mips, mip 1 of
    // slice 2 is 1 + 2 * 3 = 7.
    return static_cast<UINT>(subresource.mMipLevel) + static_cast<UINT>(subresource.mArraySlice) * desc.MipLevels;
}

Footprint TextureDX12::GetCopyableFootprint(const TextureSubresource& subresource) const
{
    const D3D12_RESOURCE_DESC desc = mTexture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout{};
    UINT rows = 0;
    uint64_t rowSize = 0;
    uint64_t total = 0;
    // Asks for one subresource at buffer offset 0. RowPitch is padded to a multiple of 256 bytes,
    // so 100 RGBA8 texels take 400 bytes but get a pitch of 512; copy code must step by the pitch,
    // not the width.
    mDevice.GetCopyableFootprints(&desc, GetSubresourceIndex(subresource), 1, 0, &layout, &rows, &rowSize, &total);
    return {static_cast<int32_t>(layout.Footprint.Width), static_cast<int32_t>(rows),
            static_cast<int32_t>(layout.Footprint.RowPitch), static_cast<int32_t>(total)};
}

TextureViewDimension TextureDX12::GetViewDimension() const
{
    // mIsArray decides, not the slice count, so an array of one slice, like the first font atlas,
    // still gets an array view.
    const TextureDescription& description = GetDescription();
    switch (description.mType) {
    case TextureType::Texture1D:
        return description.mIsArray ? TextureViewDimension::Texture1DArray : TextureViewDimension::Texture1D;
    case TextureType::Texture2D:
        if (description.mSampleCount >= 2)
            return description.mIsArray ? TextureViewDimension::Texture2DMSArray : TextureViewDimension::Texture2DMS;
        return description.mIsArray ? TextureViewDimension::Texture2DArray : TextureViewDimension::Texture2D;
    case TextureType::Texture3D: return TextureViewDimension::Texture3D;
    }
    return TextureViewDimension::Undefined;
}

} // namespace qe::render
