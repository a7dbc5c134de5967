/*
 * Implements the device on top of one shared Vulkan device: feature queries, committed resources,
 * buffer addresses and device removal. Creating a resource runs the description through the
 * checks, then makes a Vulkan buffer or image inside a ResourceCore and hands out a ResourceImpl
 * around it. Buffers also get a made-up GPU address, which FindBuffer later turns back into a core
 * and an offset. Removal is an atomic reason that the creation call tests first, plus a counter
 * and a set of fences under mFencesLock, so that waiting threads wake up.
 */
#include "Internal.h"

#include <algorithm>
#include <cstdlib>

namespace d3d12_standin {

namespace {

// Serves both as the one explicit alignment a buffer may ask for and as the step between buffer
// addresses in AddBuffer.
constexpr uint64_t kBufferAlignment = 65536;
// An upper bound only; CreateCommittedResource lowers it to the Vulkan device's limit when that is
// smaller.
constexpr uint32_t kMaxTextureSize = 16384;

// Relies on the enumeration's order, in which the three texture dimensions follow each other after
// UNKNOWN and BUFFER.
bool IsTexture(const D3D12_RESOURCE_DESC& desc)
{
    return desc.Dimension >= D3D12_RESOURCE_DIMENSION_TEXTURE1D && desc.Dimension <= D3D12_RESOURCE_DIMENSION_TEXTURE3D;
}

// What the runtime refuses of a resource description, or empty.
std::string CheckResourceDesc(const D3D12_RESOURCE_DESC& desc, D3D12_HEAP_TYPE heap, uint32_t maxTextureSize)
{
    // Buffers are settled completely in this branch, so the checks below may assume a texture.
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
        if (desc.Width == 0)
            return "a buffer of 0 bytes";
        if (desc.Height != 1 || desc.DepthOrArraySize != 1 || desc.MipLevels != 1 || desc.Format != DXGI_FORMAT_UNKNOWN ||
            desc.SampleDesc.Count != 1 || desc.Layout != D3D12_TEXTURE_LAYOUT_ROW_MAJOR)
            return "a buffer needs height, depth, mip levels and samples 1, format UNKNOWN and layout ROW_MAJOR";
        if (desc.Alignment != 0 && desc.Alignment != kBufferAlignment)
            return fmt::format("alignment {} of a buffer", desc.Alignment);
        if (desc.Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL))
            return "render-target or depth-stencil flags on a buffer";
        return {};
    }
    if (!IsTexture(desc))
        return fmt::format("resource dimension {}", static_cast<int>(desc.Dimension));
    if (heap != D3D12_HEAP_TYPE_DEFAULT)
        return "a texture of layout UNKNOWN on an upload or read-back heap";
    if (desc.Layout != D3D12_TEXTURE_LAYOUT_UNKNOWN)
        return "a texture layout other than UNKNOWN";
    const std::optional<FormatInfo> format = GetFormatInfo(desc.Format);
    // The three-channel float format is refused for textures even when GetFormatInfo knows it;
    // BufferViewBytes has no such exception. Past this line the format info may be dereferenced.
    if (!format || desc.Format == DXGI_FORMAT_R32G32B32_FLOAT)
        return fmt::format("format {} for a texture", static_cast<int>(desc.Format));
    if (desc.Width == 0 || desc.Height == 0 || desc.DepthOrArraySize == 0 || desc.Width > maxTextureSize ||
        desc.Height > maxTextureSize)
        return fmt::format("size {} x {} x {} (the largest edge is {})", desc.Width, desc.Height, desc.DepthOrArraySize,
                           maxTextureSize);
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D && desc.Height != 1)
        return "a 1D texture of height other than 1";
    // Multisampled textures must have exactly one mip level, which ViewedMips relies on.
    if (desc.MipLevels == 0 || desc.SampleDesc.Count == 0 || (desc.SampleDesc.Count > 1 && desc.MipLevels != 1))
        return "mip levels or sample count";
    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET) && (!format->mRenderable || format->mDepth))
        return fmt::format("render-target flag with format {}", static_cast<int>(desc.Format));
    if ((desc.Flags & D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL) && !format->mDepth)
        return fmt::format("depth-stencil flag with format {}", static_cast<int>(desc.Format));
    return {};
}

// Upload and read-back resources have one permitted starting state each; a default heap takes any
// state. Returns the problem as text, or empty.
std::string CheckInitialState(D3D12_HEAP_TYPE heap, D3D12_RESOURCE_STATES state)
{
    if (heap == D3D12_HEAP_TYPE_UPLOAD && state != D3D12_RESOURCE_STATE_GENERIC_READ)
        return fmt::format("a resource on an upload heap must start in GENERIC_READ, not {}", StateName(state));
    if (heap == D3D12_HEAP_TYPE_READBACK && state != D3D12_RESOURCE_STATE_COPY_DEST)
        return fmt::format("a resource on a read-back heap must start in COPY_DEST, not {}", StateName(state));
    return {};
}

} // namespace

DeviceImpl::DeviceImpl()
    : mCore(vkcore::Device::Shared()),
      mRootSignature10Only(ReadFlag("BRIMLOW_D3D12_ROOT_SIGNATURE_1_0")),
      mNoWaveOps(ReadFlag("BRIMLOW_D3D12_NO_WAVE_OPS"))
{
    if (const char* name = std::getenv("BRIMLOW_D3D12_HUNG_LIST"))
        mHungListName = name;
    // Registers this device for calls that are to fail; the destructor undoes it with
    // ForgetFailingCalls.
    ReadFailingCalls(*this);
}

// Only the first reason counts. The exchange succeeds just while the reason is S_OK, so of several
// threads that find the device lost, one goes on to fire the fences and the others change nothing.
void DeviceImpl::MarkRemoved(HRESULT reason)
{
    HRESULT none = S_OK;
    if (mRemovedReason.compare_exchange_strong(none, reason))
        SetRemovedReason(reason);
}

// Sets the reason unconditionally, unlike MarkRemoved. S_OK makes the device usable again; it
// wakes nobody and leaves the removal count as it is.
void DeviceImpl::SetRemovedReason(HRESULT reason)
{
    mRemovedReason = reason;
    if (reason == S_OK)
        return;
    {
        // The reason is stored before this lock is taken and the notification follows it. A thread
        // in WaitForRemoval therefore either sees the new reason when it tests or is already
        // waiting when the notification comes. Holding the lock also keeps RemoveFence from taking
        // a fence out during the loop.
        std::lock_guard lock(mFencesLock);
        ++mRemovals;
        for (FenceImpl* fence : mFences)
            fence->FireAll();
    }
    mRemoved.notify_all();
}

uint64_t DeviceImpl::Removals()
{
    std::lock_guard lock(mFencesLock);
    return mRemovals;
}

// Returns true once the device is removed or has been removed since the caller read Removals(),
// and false when the limit passes first. The count catches a removal that was already reset: if
// the caller read 2 and the count is now 3, the wait ends although the reason is S_OK again.
bool DeviceImpl::WaitForRemoval(uint64_t removals, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mFencesLock);
    return mRemoved.wait_for(lock, limit, [&] { return mRemovedReason != S_OK || mRemovals > removals; });
}

void DeviceImpl::AddFence(FenceImpl* fence)
{
    std::lock_guard lock(mFencesLock);
    mFences.insert(fence);
}

// The set holds plain pointers that SetRemovedReason follows, so a fence must be taken out before
// it is destroyed.
void DeviceImpl::RemoveFence(FenceImpl* fence)
{
    std::lock_guard lock(mFencesLock);
    mFences.erase(fence);
}

DeviceImpl::~DeviceImpl()
{
    ForgetFailingCalls(*this);
}

HRESULT DeviceImpl::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size)
{
    if (!data)
        return E_INVALIDARG;
    // The structure's size must match exactly, or the query ends as unknown at the bottom.
    // HighestVersion carries the caller's wish in and the answer out; it stays unchanged because
    // both 1.0 and 1.1 are accepted.
    if (feature == D3D12_FEATURE_ROOT_SIGNATURE && size == sizeof(D3D12_FEATURE_DATA_ROOT_SIGNATURE)) {
        auto& out = *static_cast<D3D12_FEATURE_DATA_ROOT_SIGNATURE*>(data);
        // An older runtime does not know the query at all.
        if (mRootSignature10Only || out.HighestVersion < D3D_ROOT_SIGNATURE_VERSION_1_0 ||
            out.HighestVersion > D3D_ROOT_SIGNATURE_VERSION_1_1)
            return E_INVALIDARG;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_D3D12_OPTIONS1 && size == sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS1)) {
        auto& out = *static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS1*>(data);
        out = {};
        out.WaveOps = mNoWaveOps ? FALSE : TRUE;
        // Vulkan gives one subgroup size, so the smallest and largest lane counts are equal.
        out.WaveLaneCountMin = out.WaveLaneCountMax = mCore->SubgroupSize();
        out.TotalLaneCount = mCore->SubgroupSize();
        return S_OK;
    }
    return E_INVALIDARG;
}

// Uses the same table as AddHeap and FindDescriptor, so handles stepped by this size land on
// descriptors. An unknown type gives 0.
UINT DeviceImpl::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    return type < D3D12_DESCRIPTOR_HEAP_TYPE_NUM_TYPES ? kDescriptorIncrements[type] : 0;
}

HRESULT DeviceImpl::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                            const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initialState,
                                            const D3D12_CLEAR_VALUE* clearValue, REFIID riid, void** resource)
{
    if (resource)
        *resource = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (!heap || !desc || heapFlags != D3D12_HEAP_FLAG_NONE || heap->Type < D3D12_HEAP_TYPE_DEFAULT ||
        heap->Type > D3D12_HEAP_TYPE_READBACK) {
        Report("CreateCommittedResource: missing description, or a heap type or heap flags it does not take");
        return E_INVALIDARG;
    }
    // With a Vulkan limit of 8192 the largest edge is 8192; with 32768 it stays 16384.
    const uint32_t maxTexture = std::min(kMaxTextureSize, mCore->MaxImageDimension2D());
    std::string problem = CheckResourceDesc(*desc, heap->Type, maxTexture);
    if (problem.empty())
        problem = CheckInitialState(heap->Type, initialState);
    const bool wantsClear = desc->Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    // The clear value is only checked, not kept. It needs a target resource and the same format.
    if (problem.empty() && clearValue && (!wantsClear || clearValue->Format != desc->Format))
        problem = "an optimised clear value for a resource that is no target, or of another format";
    if (!problem.empty()) {
        ReportF("CreateCommittedResource: {}", problem);
        return E_INVALIDARG;
    }
    auto core = std::make_shared<ResourceCore>();
    core->mDesc = *desc;
    core->mHeap = heap->Type;
    core->mState = initialState;
    try {
        if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER) {
            // The last argument is true for upload and read-back heaps, the two whose memory the
            // CPU can map.
            core->mBuffer = std::make_shared<vkcore::Buffer>(mCore, desc->Width, heap->Type != D3D12_HEAP_TYPE_DEFAULT);
            // Comes after the buffer is made, so a failed allocation leaves no address behind.
            // AddBuffer needs mDesc to be filled in already.
            core->mAddress = AddBuffer(core);
        } else {
            core->mFormat = *GetFormatInfo(desc->Format);
            vkcore::ImageDescription image;
            const bool is3D = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
            const bool array = !is3D && desc->DepthOrArraySize > 1;
            image.mType = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D ? VK_IMAGE_TYPE_1D
                          : is3D                                                ? VK_IMAGE_TYPE_3D
                                                                                : VK_IMAGE_TYPE_2D;
            image.mViewType = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE1D
                                  ? (array ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D)
                              : is3D ? VK_IMAGE_VIEW_TYPE_3D
                                     : (array ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D);
            image.mFormat = core->mFormat.mFormat;
            // Vulkan keeps depth and layers apart. A 3D texture of 64 x 64 x 6 gets extent depth 6
            // and one layer, while a 2D texture with the same numbers gets depth 1 and 6 layers.
            image.mExtent = {static_cast<uint32_t>(desc->Width), desc->Height, is3D ? desc->DepthOrArraySize : 1u};
            image.mMipLevels = desc->MipLevels;
            image.mArrayLayers = is3D ? 1 : desc->DepthOrArraySize;
            // Vulkan's sample flags have the value of the count they stand for, so 4 samples
            // become VK_SAMPLE_COUNT_4_BIT.
            image.mSamples = static_cast<VkSampleCountFlagBits>(desc->SampleDesc.Count);
            image.mRenderTarget = wantsClear;
            image.mStorage = desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
            image.mSwizzle = core->mFormat.mSwizzle;
            core->mImage = std::make_shared<vkcore::Image>(mCore, image);
        }
    } catch (const vkcore::Error& error) {
        ReportF("CreateCommittedResource: {}", error.what());
        return E_OUTOFMEMORY;
    }
    return Hand(new ResourceImpl(*this, std::move(core)), riid, resource);
}

D3D12_GPU_VIRTUAL_ADDRESS DeviceImpl::AddBuffer(const std::shared_ptr<ResourceCore>& core)
{
    std::lock_guard lock(mLock);
    const D3D12_GPU_VIRTUAL_ADDRESS address = mNextAddress;
    // Rounds the width up to whole 64 KiB steps, so a buffer of 100000 bytes moves the next
    // address on by 131072 and ranges do not overlap.
    mNextAddress += (core->mDesc.Width + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    mBuffers[address] = core;
    return address;
}

void DeviceImpl::RemoveBuffer(ResourceCore* core)
{
    std::lock_guard lock(mLock);
    mBuffers.erase(core->mAddress);
}

// Finds the buffer that contains an address, which need not be its start. For a buffer at 0x20000,
// address 0x20100 gives offset 256. An address in the rounding gap past the buffer's width gives
// null, and offset is then left alone.
std::shared_ptr<ResourceCore> DeviceImpl::FindBuffer(D3D12_GPU_VIRTUAL_ADDRESS address, uint64_t& offset)
{
    std::lock_guard lock(mLock);
    auto it = mBuffers.upper_bound(address);
    if (it == mBuffers.begin())
        return nullptr;
    --it;
    // The map does not own its buffers. An entry whose last owner has gone fails to lock and
    // counts as not found, even before RemoveBuffer erases it.
    std::shared_ptr<ResourceCore> core = it->second.lock();
    if (!core || address - it->first >= core->mDesc.Width)
        return nullptr;
    offset = address - it->first;
    return core;
}

} // namespace d3d12_standin
