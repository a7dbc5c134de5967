/*
 * Builds the DX12 side of a device: factory methods return new objects that the caller owns, and
 * view methods write one descriptor into a slot of a caller's DescriptorRange. The view methods
 * share a path: cast the abstract range to its DX12 type, fill a zeroed native description, then
 * write it at the CPU handle for the index. D3D12 returns no error from these writes, and a
 * descriptor holds no reference to its resource, so the resource must stay alive while the GPU may
 * use it through the view. Teardown has a fixed order: kept command lists finish, contexts go, and
 * the reference to the native device is dropped last.
 */
#include "PluginBase/Render/DX12/DeviceDX12.h"

#include "PluginBase/Render/DX12/CommandsDX12.h"
#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/PipelineDX12.h"
#include "PluginBase/Render/DX12/RenderDX12.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"

namespace qe::render {

namespace {

constexpr int32_t kMaxTextureSize = 16384;

// The first parameter's value is unused: its type alone picks the overload, so FillBufferView can
// get the right flag for either kind of view.
D3D12_BUFFER_SRV_FLAGS RawFlag(D3D12_BUFFER_SRV_FLAGS, int32_t stride)
{
    return stride == 0 ? D3D12_BUFFER_SRV_FLAG_RAW : D3D12_BUFFER_SRV_FLAG_NONE;
}

D3D12_BUFFER_UAV_FLAGS RawFlag(D3D12_BUFFER_UAV_FLAGS, int32_t stride)
{
    return stride == 0 ? D3D12_BUFFER_UAV_FLAG_RAW : D3D12_BUFFER_UAV_FLAG_NONE;
}

// A structured view of `stride`-byte elements, or (stride 0) a raw view of 4-byte words.
template <class View>
void FillBufferView(View& view, int32_t firstElement, int32_t numElements, int32_t stride)
{
    // D3D12 accepts a raw view only as R32_TYPELESS with the raw flag, and a structured view only
    // as UNKNOWN with a nonzero stride, so format, stride and flag must change together.
    view.Format = stride == 0 ? DXGI_FORMAT_R32_TYPELESS : DXGI_FORMAT_UNKNOWN;
    // FirstElement counts elements, not bytes: 4 starts at byte 128 for a stride of 32, and at
    // byte 16 for a raw view.
    view.Buffer.FirstElement = static_cast<uint64_t>(firstElement);
    view.Buffer.NumElements = static_cast<UINT>(numElements);
    view.Buffer.StructureByteStride = static_cast<UINT>(stride);
    view.Buffer.Flags = RawFlag(decltype(view.Buffer.Flags){}, stride);
}

} // namespace

DeviceDX12::DeviceDX12(std::string name, RenderDX12& render, Microsoft::WRL::ComPtr<ID3D12Device> device)
    : Device(std::move(name), render), mRender(render), mDevice(std::move(device))
{
    // The query reads this field as the highest version the caller knows and overwrites it with
    // what is supported. A runtime that does not know 1.1 fails the call, hence the fall back to
    // 1.0. CreateRootSignature passes the result on.
    D3D12_FEATURE_DATA_ROOT_SIGNATURE rootSignature{D3D_ROOT_SIGNATURE_VERSION_1_1};
    mRootSignatureVersion = SUCCEEDED(mDevice->CheckFeatureSupport(D3D12_FEATURE_ROOT_SIGNATURE, &rootSignature,
                                                                   sizeof(rootSignature)))
                                ? rootSignature.HighestVersion
                                : D3D_ROOT_SIGNATURE_VERSION_1_0;
    mMaxTextureSize = kMaxTextureSize;
    D3D12_FEATURE_DATA_D3D12_OPTIONS1 options{};
    // When the query fails, mWaveOperationsSupported keeps the value it had before.
    if (SUCCEEDED(mDevice->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS1, &options, sizeof(options))))
        mWaveOperationsSupported = options.WaveOps;
}

DeviceDX12::~DeviceDX12()
{
    // A list that a queue keeps (no signal could mark it when it was dropped) may still run, and
    // its callbacks may use what the contexts hold (a font's callback, its font): each queue
    // finishes its lists before any context releases anything.
    ForEachContext([](Context& context) {
        // Every context's queue comes from this device's CreateCommandQueue.
        if (context.mCommandQueue)
            static_cast<CommandQueueDX12&>(*context.mCommandQueue).FinishKeptLists();
    });
    // The thread contexts (queues, heaps, caches) go while the native device is alive.
    DestroyContexts();
    mDevice.Reset();
}

UniquePtr<RootSignature> DeviceDX12::CreateRootSignature(const std::string& name)
{
    return MakeUnique<RootSignatureDX12>(*mDevice.Get(), mRootSignatureVersion, name);
}

UniquePtr<Buffer> DeviceDX12::CreateBuffer(const std::string& name, int32_t size, ResourceHeapType heapType,
                                           BufferState state, BufferFlags flags)
{
    return MakeUnique<BufferDX12>(*mDevice.Get(), name, size, heapType, state, flags);
}

UniquePtr<Texture> DeviceDX12::CreateTexture(const std::string& name, const TextureDescription& description,
                                             ResourceHeapType heapType, TextureState state)
{
    return MakeUnique<TextureDX12>(*mDevice.Get(), name, description, heapType, state);
}

UniquePtr<ShaderLibrary> DeviceDX12::CreateShaderLibraryFromSource(const std::string& name, const std::string& source,
                                                                   const std::map<ShaderType, ShaderCompileOptions>& options)
{
    return MakeUnique<ShaderLibraryFromSourceDX12>(mRender, name, source, options);
}

UniquePtr<ShaderLibrary> DeviceDX12::CreateShaderLibraryWithName(const std::string& name)
{
    // The name does two jobs: it labels the library and is the key by which the render object
    // looks up the embedded data.
    return MakeUnique<ShaderLibraryFromEmbeddedDataDX12>(name, mRender.GetEmbeddedShaderData(name));
}

UniquePtr<DescriptorHeap> DeviceDX12::CreateDescriptorHeap(const std::string& name, DescriptorHeapType type,
                                                           int32_t count)
{
    return MakeUnique<DescriptorHeapDX12>(*mDevice.Get(), name, GetDescriptorHeapTypeDX12(type), count);
}

void DeviceDX12::CreateConstantBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer, int32_t offset,
                                          int32_t size)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(dstRange);
    const BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    D3D12_CONSTANT_BUFFER_VIEW_DESC desc{};
    // A constant buffer view takes a GPU address rather than a resource pointer, so the offset is
    // added by hand. D3D12 requires both the address and the size to be multiples of 256; they are
    // passed on as given.
    desc.BufferLocation = bufferDX12.GetGPUVirtualAddress() + static_cast<uint64_t>(offset);
    // Size 0 means the rest of the buffer: 1024 bytes with offset 256 give a view of 768.
    desc.SizeInBytes = static_cast<UINT>(size == 0 ? buffer.GetSize() - offset : size);
    mDevice->CreateConstantBufferView(&desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateShaderResourceBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                                int32_t firstElement, int32_t numElements, int32_t stride)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(dstRange);
    const BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    // The mapping has to be set explicitly, because the zero left by the initialisation is not a
    // valid component mapping.
    desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    FillBufferView(desc, firstElement, numElements, stride);
    mDevice->CreateShaderResourceView(bufferDX12.GetNativeResource(), &desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateUnorderedAccessBufferView(DescriptorRange& dstRange, int32_t index, Buffer& buffer,
                                                 int32_t firstElement, int32_t numElements, int32_t stride)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(dstRange);
    const BufferDX12& bufferDX12 = QE_DOWN_CAST_DX12(buffer);
    D3D12_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
    FillBufferView(desc, firstElement, numElements, stride);
    // The offset must be 0 because no counter resource is passed below; shaders therefore cannot
    // append, consume or count through this view.
    desc.Buffer.CounterOffsetInBytes = 0;
    mDevice->CreateUnorderedAccessView(bufferDX12.GetNativeResource(), nullptr, &desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(descriptorRange);
    const TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(texture);
    const TextureDescription& description = texture.GetDescription();
    D3D12_SHADER_RESOURCE_VIEW_DESC desc{};
    desc.Format = GetFormatDX12(description.mFormat);
    desc.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The view covers the whole mip chain and, for arrays, every slice, since the first mip and
    // first slice keep their zeroed 0. A 2D array with 5 mips and 6 slices gets MipLevels 5 and
    // ArraySize 6.
    const auto mips = static_cast<UINT>(description.mMipLevels);
    // This is a slice count only in the array cases; for a 3D texture the same field is the depth,
    // which a shader resource view does not take.
    const auto slices = static_cast<UINT>(description.mDepthOrArraySize);
    switch (textureDX12.GetViewDimension()) {
    case TextureViewDimension::Texture1D: desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D; desc.Texture1D.MipLevels = mips; break;
    case TextureViewDimension::Texture2D: desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D; desc.Texture2D.MipLevels = mips; break;
    case TextureViewDimension::Texture3D: desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D; desc.Texture3D.MipLevels = mips; break;
    case TextureViewDimension::Texture1DArray:
        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
        desc.Texture1DArray.MipLevels = mips;
        desc.Texture1DArray.ArraySize = slices;
        break;
    case TextureViewDimension::Texture2DArray:
        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        desc.Texture2DArray.MipLevels = mips;
        desc.Texture2DArray.ArraySize = slices;
        break;
    // Multisampled textures have a single mip level, so this case and the next set none.
    case TextureViewDimension::Texture2DMS: desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS; break;
    case TextureViewDimension::Texture2DMSArray:
        desc.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
        desc.Texture2DMSArray.ArraySize = slices;
        break;
    default: QE_THROW(kErrInternalStructDamaged, "Failed to create a texture view due to unsupported SRV diamension");
    }
    mDevice->CreateShaderResourceView(textureDX12.GetNativeResource(), &desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateUnorderedAccessTextureView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(descriptorRange);
    const TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(texture);
    const TextureDescription& description = texture.GetDescription();
    D3D12_UNORDERED_ACCESS_VIEW_DESC desc{};
    desc.Format = GetFormatDX12(description.mFormat);
    // Unlike a shader resource view, an unordered access view reaches one mip level; MipSlice
    // stays 0, so it is the largest. The count becomes ArraySize for arrays and WSize for 3D: a
    // texture of depth 32 gets WSize 32, its full depth.
    const auto slices = static_cast<UINT>(description.mDepthOrArraySize);
    switch (textureDX12.GetViewDimension()) {
    case TextureViewDimension::Texture1D: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D; break;
    case TextureViewDimension::Texture2D: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D; break;
    case TextureViewDimension::Texture1DArray: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1DARRAY; desc.Texture1DArray.ArraySize = slices; break;
    case TextureViewDimension::Texture2DArray: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY; desc.Texture2DArray.ArraySize = slices; break;
    case TextureViewDimension::Texture3D: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D; desc.Texture3D.WSize = slices; break;
#ifndef __MINGW32__ // MinGW-w64's d3d12.h predates multisampled unordered-access views.
    // Where these two cases are compiled out, multisampled textures fall to the default and throw.
    case TextureViewDimension::Texture2DMS: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DMS; break;
    case TextureViewDimension::Texture2DMSArray: desc.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DMSARRAY; desc.Texture2DMSArray.ArraySize = slices; break;
#endif
    default: QE_THROW(kErrInternalStructDamaged, "Failed to create a texture view due to unsupported UAV diamension");
    }
    mDevice->CreateUnorderedAccessView(textureDX12.GetNativeResource(), nullptr, &desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateSamplerView(DescriptorRange& descriptorRange, int32_t index, Sampler& sampler)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(descriptorRange);
    const SamplerDescription& description = sampler.GetDescription();
    D3D12_SAMPLER_DESC desc{};
    // Anisotropy above 1 overrides the three separate filters. Otherwise the value is packed as
    // D3D12_FILTER lays it out, with two bits each for min, mag and mip: with point as 0 and
    // linear as 1, linear min and mag with point mip give 16 + 4 + 0 = 20, which is
    // D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT.
    desc.Filter = description.mMaxAnisotropy > 1
                      ? D3D12_FILTER_ANISOTROPIC
                      : static_cast<D3D12_FILTER>(GetFilterTypeDX12(description.mMinFilter) * 16 +
                                                  GetFilterTypeDX12(description.mMagFilter) * 4 +
                                                  GetFilterTypeDX12(description.mMipFilter));
    desc.AddressU = GetTextureAddressModeDX12(description.mAddressU);
    desc.AddressV = GetTextureAddressModeDX12(description.mAddressV);
    desc.AddressW = GetTextureAddressModeDX12(description.mAddressW);
    desc.MipLODBias = 0;
    desc.MaxAnisotropy = static_cast<UINT>(description.mMaxAnisotropy);
    // D3D12 uses this function only with comparison filters, which the choice above does not
    // produce.
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_ALWAYS;
    desc.MinLOD = 0;
    // Leaves the mip range open at its far end; a zeroed maximum would pin sampling to the first
    // mip.
    desc.MaxLOD = D3D12_FLOAT32_MAX;
    mDevice->CreateSampler(&desc, range.GetCpuHandle(index));
}

void DeviceDX12::CreateRenderTargetView(DescriptorRange& descriptorRange, int32_t index, Texture& texture)
{
    const DescriptorRangeDX12& range = QE_DOWN_CAST_DX12(descriptorRange);
    const TextureDX12& textureDX12 = QE_DOWN_CAST_DX12(texture);
    D3D12_RENDER_TARGET_VIEW_DESC desc{};
    desc.Format = GetFormatDX12(texture.GetDescription().mFormat);
    desc.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
    // Mip slice 0 and plane slice 0, so rendering goes to the largest mip.
    desc.Texture2D = {0, 0};
    mDevice->CreateRenderTargetView(textureDX12.GetNativeResource(), &desc, range.GetCpuHandle(index));
}

UniquePtr<GraphicsPipelineState> DeviceDX12::CreateGraphicsPipelineState(const std::string& name,
                                                                         const GraphicsPipelineDescription& description)
{
    // Both pipeline factories do the native creation inside the constructor, so a failure there
    // throws out of this call and no object is returned.
    return MakeUnique<GraphicsPipelineStateDX12>(*mDevice.Get(), name, description);
}

UniquePtr<ComputePipelineState> DeviceDX12::CreateComputePipelineState(const std::string& name,
                                                                       const ComputePipelineDescription& description)
{
    return MakeUnique<ComputePipelineStateDX12>(*mDevice.Get(), name, description);
}

UniquePtr<CommandQueue> DeviceDX12::CreateCommandQueue(const std::string& name)
{
    // The destructor casts each context's queue to CommandQueueDX12, so this method must keep
    // returning that type.
    return MakeUnique<CommandQueueDX12>(*mDevice.Get(), name);
}

} // namespace qe::render
