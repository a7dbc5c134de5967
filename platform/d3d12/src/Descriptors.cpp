/*
 * Implements descriptor heaps as arrays of Descriptor records and turns handles back into slots of
 * those arrays. A new heap registers itself with the device, which gives it a range of CPU
 * addresses and, when it is shader-visible, a range of GPU addresses; the maps from start address
 * to heap are shared state under mLock. The view calls resolve their destination through
 * FindDescriptor, check the description against the heap type and the resource, and report what
 * does not fit or fill the slot. For a texture they only record which Vulkan view type is needed,
 * while a sampler is created at once.
 */
#include "Internal.h"

#include "VulkanCore/Sampler.h"

#include <algorithm>
#include <cstring>

namespace d3d12_standin {

namespace {

// Indexed by D3D12_DESCRIPTOR_HEAP_TYPE, so the order must stay CBV/SRV/UAV, sampler, render
// target, depth-stencil. A sampler heap, for example, may hold at most 2048 descriptors.
constexpr UINT kMaxDescriptors[] = {1000000, 2048, 1u << 20, 1u << 20};

// The downcast is unchecked, so the interface must point to a ResourceImpl. A null resource gives
// a null core, which the callers test for.
std::shared_ptr<ResourceCore> CoreOf(ID3D12Resource* resource)
{
    return resource ? static_cast<ResourceImpl*>(resource)->Core() : nullptr;
}

// Takes one filter field already shifted down: 0 is point sampling and anything else is linear.
VkFilter FilterOf(uint32_t type) { return type ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

// Modes without a case here give an empty result, which CreateSampler refuses, instead of being
// replaced by a similar mode.
std::optional<VkSamplerAddressMode> AddressOf(D3D12_TEXTURE_ADDRESS_MODE mode)
{
    switch (mode) {
    case D3D12_TEXTURE_ADDRESS_MODE_WRAP: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case D3D12_TEXTURE_ADDRESS_MODE_MIRROR: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case D3D12_TEXTURE_ADDRESS_MODE_CLAMP: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case D3D12_TEXTURE_ADDRESS_MODE_BORDER: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    }
    return std::nullopt;
}

// A buffer view's bytes, or a report.
bool BufferViewBytes(const char* call, const ResourceCore& core, uint64_t first, uint32_t count, uint32_t stride,
                     DXGI_FORMAT format, bool raw, Descriptor& descriptor)
{
    // A stride other than 0 means a structured view. With stride 0 the view is raw, with elements
    // of 4 bytes, or typed, with elements as large as the format says. A format without an entry
    // leaves the size 0, which the range check below refuses.
    uint32_t elementSize = stride;
    if (stride == 0) {
        const std::optional<FormatInfo> info = GetFormatInfo(format);
        elementSize = raw ? 4 : (info ? info->mBytes : 0);
        if (raw && format != DXGI_FORMAT_R32_TYPELESS) {
            ReportF("{}: a raw view of {} needs format R32_TYPELESS", call, core.Label());
            return false;
        }
    } else if (format != DXGI_FORMAT_UNKNOWN || raw) {
        ReportF("{}: a structured view of {} needs format UNKNOWN and no RAW flag", call, core.Label());
        return false;
    }
    // The end of the view may touch the end of the buffer but not pass it. Elements 16 to 23 with
    // a stride of 12 end at byte (16 + 8) * 12 = 288, so the buffer must have at least 288 bytes.
    if (elementSize == 0 || count == 0 || (first + count) * elementSize > core.mDesc.Width) {
        ReportF("{}: elements [{}, {}) of {} bytes do not lie in the {} bytes of {}", call, first, first + count,
                elementSize, core.mDesc.Width, core.Label());
        return false;
    }
    // The descriptor is written only after the checks have passed. In the example of elements 16
    // to 23 with stride 12, the offset is 192 and the size 96.
    descriptor.mOffset = first * elementSize;
    // Both factors have 32 bits, so the count is widened first; otherwise a view of 4 GiB or more
    // would wrap around.
    descriptor.mSize = uint64_t{count} * elementSize;
    return true;
}

// The Vulkan view type of a texture's shader-resource view: a shader reads a 2D texture of one
// slice as a 2D array only through an array view. The stand-in's views cover every slice, and a
// view's dimension must be the resource's.
bool TextureViewType(const D3D12_SHADER_RESOURCE_VIEW_DESC& desc, const ResourceCore& core, VkImageViewType& type)
{
    const D3D12_RESOURCE_DESC& resource = core.mDesc;
    // DepthOrArraySize is the depth of a 3D texture and the number of array slices of other
    // textures, so a 3D texture counts as one slice here.
    const UINT slices = resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : resource.DepthOrArraySize;
    // A size of UINT(-1) stands for all slices from the first one on. With 6 slices, (0, 6) and
    // (0, UINT(-1)) pass, while (0, 3) and (1, 5) fail.
    const auto whole = [&](UINT first, UINT size) { return first == 0 && (size == slices || size == UINT(-1)); };
    const bool is1D = resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D;
    const bool is2D = resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // Each case reads only the union member that belongs to its ViewDimension. The type is set
    // before the result is known, so a caller must not use it when the result is false.
    switch (desc.ViewDimension) {
    // A view without an array dimension fits just one slice, so a texture with several slices
    // needs the array form. The reverse is allowed: an array view of a texture with one slice
    // passes.
    case D3D12_SRV_DIMENSION_TEXTURE1D: type = VK_IMAGE_VIEW_TYPE_1D; return is1D && slices == 1;
    case D3D12_SRV_DIMENSION_TEXTURE1DARRAY:
        type = VK_IMAGE_VIEW_TYPE_1D_ARRAY;
        return is1D && whole(desc.Texture1DArray.FirstArraySlice, desc.Texture1DArray.ArraySize);
    case D3D12_SRV_DIMENSION_TEXTURE2D:
    case D3D12_SRV_DIMENSION_TEXTURE2DMS: type = VK_IMAGE_VIEW_TYPE_2D; return is2D && slices == 1;
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY:
        type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        return is2D && whole(desc.Texture2DArray.FirstArraySlice, desc.Texture2DArray.ArraySize);
    case D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY:
        type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        return is2D && whole(desc.Texture2DMSArray.FirstArraySlice, desc.Texture2DMSArray.ArraySize);
    case D3D12_SRV_DIMENSION_TEXTURE3D:
        type = VK_IMAGE_VIEW_TYPE_3D;
        return resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // View dimensions without a case, such as the cube ones, are refused.
    default: return false;
    }
}

// The mips a texture's shader-resource view starts at and covers; multisampled views have one.
std::pair<UINT, UINT> ViewedMips(const D3D12_SHADER_RESOURCE_VIEW_DESC& desc)
{
    switch (desc.ViewDimension) {
    case D3D12_SRV_DIMENSION_TEXTURE1D: return {desc.Texture1D.MostDetailedMip, desc.Texture1D.MipLevels};
    case D3D12_SRV_DIMENSION_TEXTURE1DARRAY: return {desc.Texture1DArray.MostDetailedMip, desc.Texture1DArray.MipLevels};
    case D3D12_SRV_DIMENSION_TEXTURE2D: return {desc.Texture2D.MostDetailedMip, desc.Texture2D.MipLevels};
    case D3D12_SRV_DIMENSION_TEXTURE2DARRAY: return {desc.Texture2DArray.MostDetailedMip, desc.Texture2DArray.MipLevels};
    case D3D12_SRV_DIMENSION_TEXTURE3D: return {desc.Texture3D.MostDetailedMip, desc.Texture3D.MipLevels};
    // Multisampled dimensions have no mip fields to read. The pair {0, 1} agrees with their
    // textures, because CheckResourceDesc admits more than one sample only with a single mip
    // level. Dimensions that TextureViewType does not know also end up here and are refused there.
    default: return {0, 1};
    }
}

// True when an unordered-access view matches its texture's dimension and covers mip 0 and every
// array or depth slice (the only views the stand-in makes).
bool UnorderedAccessViewFits(const D3D12_UNORDERED_ACCESS_VIEW_DESC& desc, const ResourceCore& core)
{
    const D3D12_RESOURCE_DESC& resource = core.mDesc;
    // Unlike in TextureViewType, the depth of a 3D texture counts here, since an unordered-access
    // view of it names a range of depth slices through FirstWSlice and WSize.
    const UINT slices = resource.DepthOrArraySize;
    const auto whole = [&](UINT first, UINT size) { return first == 0 && (size == slices || size == UINT(-1)); };
    const bool is1D = resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D;
    const bool is2D = resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    // The sample count decides which 2D dimensions fit: the plain ones need one sample and the MS
    // ones need more, so a mismatch in either direction is refused.
    const bool multisampled = resource.SampleDesc.Count > 1;
    switch (desc.ViewDimension) {
    case D3D12_UAV_DIMENSION_TEXTURE1D: return is1D && slices == 1 && desc.Texture1D.MipSlice == 0;
    case D3D12_UAV_DIMENSION_TEXTURE1DARRAY:
        return is1D && desc.Texture1DArray.MipSlice == 0 &&
               whole(desc.Texture1DArray.FirstArraySlice, desc.Texture1DArray.ArraySize);
    case D3D12_UAV_DIMENSION_TEXTURE2D:
        return is2D && !multisampled && slices == 1 && desc.Texture2D.MipSlice == 0 && desc.Texture2D.PlaneSlice == 0;
    case D3D12_UAV_DIMENSION_TEXTURE2DARRAY:
        return is2D && !multisampled && desc.Texture2DArray.MipSlice == 0 && desc.Texture2DArray.PlaneSlice == 0 &&
               whole(desc.Texture2DArray.FirstArraySlice, desc.Texture2DArray.ArraySize);
    case D3D12_UAV_DIMENSION_TEXTURE2DMS: return is2D && multisampled && slices == 1;
    case D3D12_UAV_DIMENSION_TEXTURE2DMSARRAY:
        return is2D && multisampled && whole(desc.Texture2DMSArray.FirstArraySlice, desc.Texture2DMSArray.ArraySize);
    // The W range must cover the full depth. For a depth of 32, that is first slice 0 with a size
    // of 32 or UINT(-1).
    case D3D12_UAV_DIMENSION_TEXTURE3D:
        return resource.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D && desc.Texture3D.MipSlice == 0 &&
               whole(desc.Texture3D.FirstWSlice, desc.Texture3D.WSize);
    default: return false;
    }
}

} // namespace

// Tells whether two descriptors describe the same view, judged by their recorded values. The
// sampler object itself is not compared, so two samplers made separately from equal descriptions
// count as the same.
bool SameView(const Descriptor& a, const Descriptor& b)
{
    // Two references have the same owner when neither comes before the other in ownership order.
    // This needs no look at the resource itself, and two empty references compare as equal, as for
    // samplers, which have no resource.
    const bool sameResource = !a.mResource.owner_before(b.mResource) && !b.mResource.owner_before(a.mResource);
    // The sampler description consists of 4-byte fields without padding, so comparing bytes is
    // exact. It is stricter than comparing floats: 0.0 and -0.0 differ.
    return a.mKind == b.mKind && sameResource && a.mOffset == b.mOffset && a.mSize == b.mSize && a.mMip == b.mMip &&
           a.mViewType == b.mViewType && std::memcmp(&a.mSamplerDesc, &b.mSamplerDesc, sizeof(D3D12_SAMPLER_DESC)) == 0;
}

DescriptorHeapImpl::DescriptorHeapImpl(DeviceImpl& device, const D3D12_DESCRIPTOR_HEAP_DESC& desc)
    : mDescriptors(desc.NumDescriptors), mDesc(desc), mDevice(&device)
{
    // Registration comes last, since AddHeap reads mDesc and from then on a handle lookup can
    // reach the descriptors.
    device.AddHeap(this);
}

DescriptorHeapImpl::~DescriptorHeapImpl()
{
    // The check on mUses runs first, while the heap is still registered; RemoveHeap then takes the
    // raw pointer out of the device's maps before the memory goes away.
    CheckReleased(*mDevice.Get(), mUses, fmt::format("descriptor heap '{}'", Name()));
    mDevice->RemoveHeap(this);
}

D3D12_GPU_DESCRIPTOR_HANDLE DescriptorHeapImpl::GetGPUDescriptorHandleForHeapStart()
{
    // Asking a heap that is not shader-visible is reported but does not fail. The call still
    // returns mGpuStart, which AddHeap sets only for shader-visible heaps.
    if (!ShaderVisible())
        ReportF("GetGPUDescriptorHandleForHeapStart: descriptor heap '{}' is not shader-visible", Name());
    return {mGpuStart};
}

HRESULT DeviceImpl::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap)
{
    // The output is cleared before any check, so a caller sees null after each failure below.
    if (heap)
        *heap = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    // The type must be checked before the count, because it is the index into kMaxDescriptors.
    if (!desc || desc->Type >= D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES || desc->NumDescriptors == 0 ||
        desc->NumDescriptors > kMaxDescriptors[desc->Type]) {
        Report("CreateDescriptorHeap: the heap type or the number of descriptors is invalid");
        return E_INVALIDARG;
    }
    const bool visible = desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    if (visible && (desc->Type == D3D12_DESCRIPTOR_HEAP_TYPE_RTV || desc->Type == D3D12_DESCRIPTOR_HEAP_TYPE_DSV)) {
        Report("CreateDescriptorHeap: render-target and depth-stencil heaps cannot be shader-visible");
        return E_INVALIDARG;
    }
    return Hand(new DescriptorHeapImpl(*this, *desc), riid, heap);
}

// Gives the heap its address ranges and enters it in the maps. The start addresses are the map
// keys, so they must not change while the heap is registered.
void DeviceImpl::AddHeap(DescriptorHeapImpl* heap)
{
    std::lock_guard lock(mLock);
    const uint64_t bytes = uint64_t{heap->mDesc.NumDescriptors} * kDescriptorIncrements[heap->mDesc.Type];
    heap->mCpuStart = mNextCpu;
    mCpuHeaps[mNextCpu] = heap;
    // Ranges are rounded up to whole blocks of 64 KiB: 100 bytes take 0x10000 and 70000 bytes take
    // 0x20000. The next start only moves forward, so a handle from a destroyed heap does not come
    // to point into a newer one.
    mNextCpu += (bytes + 0xFFFF) / 0x10000 * 0x10000;
    // The GPU range is separate from the CPU range and advances only for shader-visible heaps, so
    // the two starts of one heap are not related.
    if (heap->ShaderVisible()) {
        heap->mGpuStart = mNextGpu;
        mGpuHeaps[mNextGpu] = heap;
        mNextGpu += (bytes + 0xFFFF) / 0x10000 * 0x10000;
    }
}

void DeviceImpl::RemoveHeap(DescriptorHeapImpl* heap)
{
    std::lock_guard lock(mLock);
    mCpuHeaps.erase(heap->mCpuStart);
    // A start of 0 marks a heap that never got a GPU range.
    if (heap->mGpuStart)
        mGpuHeaps.erase(heap->mGpuStart);
}

// Finds the slot a CPU handle names, or reports the handle under the calling function's name and
// returns null. The heap goes to found only on success and only when the caller asks for it.
Descriptor* DeviceImpl::FindDescriptor(SIZE_T cpu, const char* what, DescriptorHeapImpl** found)
{
    std::lock_guard lock(mLock);
    // upper_bound gives the first heap that starts after the handle, so the one before it is the
    // only candidate. If there is none before it, the handle lies below all heaps.
    auto it = mCpuHeaps.upper_bound(cpu);
    if (it != mCpuHeaps.begin()) {
        DescriptorHeapImpl* heap = std::prev(it)->second;
        const SIZE_T increment = kDescriptorIncrements[heap->mDesc.Type];
        const SIZE_T offset = cpu - heap->mCpuStart;
        // The handle must fall exactly on a descriptor and inside the count. With an increment of
        // 32, an offset of 96 is slot 3, an offset of 100 is refused, and so is an offset of 96 in
        // a heap of 3 descriptors. The count check also catches handles in the rounding gap behind
        // a heap.
        if (offset % increment == 0 && offset / increment < heap->mDesc.NumDescriptors) {
            if (found)
                *found = heap;
            return &heap->mDescriptors[offset / increment];
        }
    }
    ReportF("{}: CPU descriptor handle 0x{:X} lies in no descriptor heap", what, cpu);
    return nullptr;
}

// Works like FindDescriptor but on GPU ranges, and returns the heap and an index instead of the
// slot. It reports nothing, so the caller has to handle null, and index is written only on
// success.
DescriptorHeapImpl* DeviceImpl::FindHeapOfGpuHandle(uint64_t gpu, uint32_t& index)
{
    std::lock_guard lock(mLock);
    auto it = mGpuHeaps.upper_bound(gpu);
    if (it == mGpuHeaps.begin())
        return nullptr;
    DescriptorHeapImpl* heap = std::prev(it)->second;
    const uint64_t increment = kDescriptorIncrements[heap->mDesc.Type];
    const uint64_t offset = gpu - heap->mGpuStart;
    if (offset % increment != 0 || offset / increment >= heap->mDesc.NumDescriptors)
        return nullptr;
    index = static_cast<uint32_t>(offset / increment);
    return heap;
}

void DeviceImpl::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    DescriptorHeapImpl* heap = nullptr;
    Descriptor* descriptor = FindDescriptor(destination.ptr, "CreateConstantBufferView", &heap);
    // FindDescriptor has already reported a bad handle. A null description leaves the slot as it
    // was.
    if (!descriptor || !desc)
        return;
    if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
        return Report("CreateConstantBufferView: the destination is not in a CBV/SRV/UAV heap");
    uint64_t offset = 0;
    std::shared_ptr<ResourceCore> core = FindBuffer(desc->BufferLocation, offset);
    // The null check has to come first, since the last test reads the core. At offset 512 with a
    // size of 256, the buffer must have at least 768 bytes.
    if (!core || desc->SizeInBytes % 256 != 0 || desc->SizeInBytes == 0 || desc->BufferLocation % 256 != 0 ||
        offset + desc->SizeInBytes > core->mDesc.Width)
        return ReportF("CreateConstantBufferView: location 0x{:X} and size {} must be multiples of 256 inside one "
                       "buffer", desc->BufferLocation, desc->SizeInBytes);
    *descriptor = {Descriptor::Kind::ConstantBuffer, core, offset, desc->SizeInBytes};
}

void DeviceImpl::CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    DescriptorHeapImpl* heap = nullptr;
    Descriptor* descriptor = FindDescriptor(destination.ptr, "CreateShaderResourceView", &heap);
    std::shared_ptr<ResourceCore> core = CoreOf(resource);
    if (!descriptor || !core || !desc)
        return Report("CreateShaderResourceView: a null resource or description is not supported");
    if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
        return Report("CreateShaderResourceView: the destination is not in a CBV/SRV/UAV heap");
    if (core->mDesc.Flags & D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE)
        return ReportF("CreateShaderResourceView: {} denies shader-resource views", core->Label());
    if (desc->Shader4ComponentMapping != D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING)
        return Report("CreateShaderResourceView: the stand-in reads components only in their own channels");
    // The view is built in a local and moved into the slot at the end, so a refused call leaves
    // the earlier descriptor intact.
    Descriptor view{Descriptor::Kind::ShaderResource, core};
    if (desc->ViewDimension == D3D12_SRV_DIMENSION_BUFFER) {
        if (!core->IsBuffer())
            return ReportF("CreateShaderResourceView: a buffer view of {}, which is a texture", core->Label());
        if (!BufferViewBytes("CreateShaderResourceView", *core, desc->Buffer.FirstElement, desc->Buffer.NumElements,
                             desc->Buffer.StructureByteStride, desc->Format, desc->Buffer.Flags & D3D12_BUFFER_SRV_FLAG_RAW,
                             view))
            return;
    } else {
        if (core->IsBuffer() || desc->Format != core->mDesc.Format)
            return ReportF("CreateShaderResourceView: a texture view of {} needs the texture's own format",
                           core->Label());
        // All mips must be covered, given as the exact count or as UINT(-1). For a texture of 5
        // levels, {0, 5} and {0, UINT(-1)} pass, while {1, 4} fails.
        const auto [firstMip, mips] = ViewedMips(*desc);
        if (firstMip != 0 || (mips != core->mDesc.MipLevels && mips != UINT(-1)))
            return Report("CreateShaderResourceView: the stand-in views every mip level of a texture");
        // The view type is kept in the descriptor because the same image may be read through a
        // plain or an array view, and SameView tells the two apart.
        if (!TextureViewType(*desc, *core, view.mViewType))
            return ReportF("CreateShaderResourceView: a view of {} must match its dimension and, here, cover every "
                           "array slice", core->Label());
    }
    *descriptor = std::move(view);
}

void DeviceImpl::CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                           const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                           D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    DescriptorHeapImpl* heap = nullptr;
    Descriptor* descriptor = FindDescriptor(destination.ptr, "CreateUnorderedAccessView", &heap);
    std::shared_ptr<ResourceCore> core = CoreOf(resource);
    if (!descriptor || !core || !desc || counter)
        return Report("CreateUnorderedAccessView: needs a resource and a description, and no counter");
    if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV)
        return Report("CreateUnorderedAccessView: the destination is not in a CBV/SRV/UAV heap");
    if (!(core->mDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
        return ReportF("CreateUnorderedAccessView: {} was made without ALLOW_UNORDERED_ACCESS", core->Label());
    Descriptor view{Descriptor::Kind::UnorderedAccess, core};
    // Buffer views share their byte range rules with shader-resource views through
    // BufferViewBytes. For textures, UnorderedAccessViewFits only answers yes or no and mViewType
    // keeps its default.
    if (desc->ViewDimension == D3D12_UAV_DIMENSION_BUFFER) {
        if (desc->Buffer.CounterOffsetInBytes != 0)
            return Report("CreateUnorderedAccessView: a counter offset without a counter");
        if (!BufferViewBytes("CreateUnorderedAccessView", *core, desc->Buffer.FirstElement, desc->Buffer.NumElements,
                             desc->Buffer.StructureByteStride, desc->Format, desc->Buffer.Flags & D3D12_BUFFER_UAV_FLAG_RAW,
                             view))
            return;
    } else if (core->IsBuffer() || desc->Format != core->mDesc.Format || !UnorderedAccessViewFits(*desc, *core)) {
        return ReportF("CreateUnorderedAccessView: a texture view of {} needs its format, its dimension, mip 0 and, "
                       "here, every array or depth slice", core->Label());
    }
    *descriptor = std::move(view);
}

void DeviceImpl::CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                        D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    DescriptorHeapImpl* heap = nullptr;
    Descriptor* descriptor = FindDescriptor(destination.ptr, "CreateRenderTargetView", &heap);
    std::shared_ptr<ResourceCore> core = CoreOf(resource);
    if (!descriptor || !core)
        return Report("CreateRenderTargetView: a null resource is not supported");
    if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_RTV)
        return Report("CreateRenderTargetView: the destination is not in a render-target heap");
    if (!(core->mDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET))
        return ReportF("CreateRenderTargetView: {} was made without ALLOW_RENDER_TARGET", core->Label());
    // The description is optional. When there is one, its dimension is tested before Texture2D is
    // read, because that member shares a union with the other dimensions. A texture with 3 mip
    // levels accepts slices 0 to 2.
    if (desc && (desc->ViewDimension != D3D12_RTV_DIMENSION_TEXTURE2D || desc->Format != core->mDesc.Format ||
                 desc->Texture2D.PlaneSlice != 0 || desc->Texture2D.MipSlice >= core->mDesc.MipLevels))
        return ReportF("CreateRenderTargetView: the view of {} must be 2D, of its format, plane 0 and an existing mip",
                       core->Label());
    *descriptor = {Descriptor::Kind::RenderTarget, core};
    // This must follow the assignment above, which resets the whole descriptor. Without a
    // description the view is of mip 0.
    descriptor->mMip = desc ? desc->Texture2D.MipSlice : 0;
}

void DeviceImpl::CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    DescriptorHeapImpl* heap = nullptr;
    Descriptor* descriptor = FindDescriptor(destination.ptr, "CreateSampler", &heap);
    if (!descriptor || !desc)
        return;
    if (heap->mDesc.Type != D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER)
        return Report("CreateSampler: the destination is not in a sampler heap");
    const auto u = AddressOf(desc->AddressU), v = AddressOf(desc->AddressV), w = AddressOf(desc->AddressW);
    const bool anisotropic = desc->Filter == D3D12_FILTER_ANISOTROPIC;
    // Apart from the anisotropic filter, only bits 0, 2 and 4 may be set, one each for mip,
    // magnification and minification. Comparison filters carry a further bit and are refused here.
    if (!u || !v || !w || (!anisotropic && (desc->Filter & ~0x15u) != 0) ||
        (anisotropic && (desc->MaxAnisotropy < 1 || desc->MaxAnisotropy > 16)))
        return Report("CreateSampler: an unknown filter or address mode, or anisotropy outside 1 to 16");
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    // The fields sit at bits 4, 2 and 0. A filter of 0x14 gives linear minification and
    // magnification with nearest mips; 0x10 is linear only when minifying. Anisotropic filtering
    // takes linear for all three.
    info.minFilter = anisotropic ? VK_FILTER_LINEAR : FilterOf((desc->Filter >> 4) & 3);
    info.magFilter = anisotropic ? VK_FILTER_LINEAR : FilterOf((desc->Filter >> 2) & 3);
    info.mipmapMode = (anisotropic || (desc->Filter & 3)) ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = *u;
    info.addressModeV = *v;
    info.addressModeW = *w;
    info.mipLodBias = desc->MipLODBias;
    info.anisotropyEnable = anisotropic;
    // Vulkan ignores this value while anisotropy is disabled, which is why its range is checked
    // only for the anisotropic filter.
    info.maxAnisotropy = static_cast<float>(desc->MaxAnisotropy);
    info.minLod = desc->MinLOD;
    // Descriptions often use the largest float to mean no upper limit; this caps it at Vulkan's
    // own constant for that.
    info.maxLod = std::min(desc->MaxLOD, VK_LOD_CLAMP_NONE);
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    try {
        *descriptor = {Descriptor::Kind::Sampler};
        descriptor->mSampler = std::make_shared<vkcore::Sampler>(Core(), info);
        // The original description is kept next to the Vulkan sampler because SameView compares
        // samplers by it.
        descriptor->mSamplerDesc = *desc;
    } catch (const vkcore::Error& error) {
        // The call returns no result, so a failure in Vulkan can only be reported; the exception
        // must not leave a D3D12 call.
        ReportF("CreateSampler: {}", error.what());
    }
}

} // namespace d3d12_standin
