/*
 * Handles naming, CPU mapping and release checks for resources, and computes how texture data is
 * laid out in a buffer for copies. A ResourceImpl is the COM object in front of a shared
 * ResourceCore, which holds the buffer, the description and the map count that Map and Unmap keep
 * in step. The footprint calculation stands apart: it works from a description alone and touches
 * no resource.
 */
#include "Internal.h"

#include <algorithm>

namespace d3d12_standin {

ResourceImpl::ResourceImpl(DeviceImpl& device, std::shared_ptr<ResourceCore> core)
    : mDevice(&device), mCore(std::move(core))
{
}

ResourceImpl::~ResourceImpl()
{
    CheckReleased(*mDevice.Get(), mCore->mUses, mCore->Label());
    if (mCore->mBuffer)
        mDevice->RemoveBuffer(mCore.get());
}

HRESULT ResourceImpl::SetName(LPCWSTR name)
{
    Object::SetName(name);
    // The core is shared and may outlive this object, so it needs its own copy of the name.
    mCore->mName = Name();
    return S_OK;
}

HRESULT ResourceImpl::Map(UINT subresource, const D3D12_RANGE* readRange, void** data)
{
    if (data)
        *data = nullptr;
    if (mCore->mHeap == D3D12_HEAP_TYPE_DEFAULT || !mCore->mBuffer) {
        ReportF("Map: {} is on a heap the CPU cannot reach", mCore->Label());
        return E_INVALIDARG;
    }
    if (subresource != 0) {
        ReportF("Map: {} has no subresource {}", mCore->Label(), subresource);
        return E_INVALIDARG;
    }
    // The range is half open, so an empty one with Begin equal to End passes, as does an End equal
    // to the width.
    if (readRange && (readRange->End < readRange->Begin || readRange->End > mCore->mDesc.Width)) {
        ReportF("Map: read range [{}, {}) of {} lies outside its {} bytes", readRange->Begin, readRange->End,
                mCore->Label(), mCore->mDesc.Width);
        return E_INVALIDARG;
    }
    // Maps nest, and each needs its own Unmap. The count rises even if the caller passes no data
    // pointer.
    ++mCore->mMapCount;
    if (data)
        *data = mCore->mBuffer->Mapped();
    return S_OK;
}

void ResourceImpl::Unmap(UINT subresource, const D3D12_RANGE* writtenRange)
{
    if (subresource != 0 || mCore->mMapCount == 0) {
        ReportF("Unmap: {} (subresource {}) is not mapped", mCore->Label(), subresource);
        return;
    }
    // A bad written range is only reported. The count still falls, so the resource does not stay
    // mapped because of it.
    if (writtenRange && (writtenRange->End < writtenRange->Begin || writtenRange->End > mCore->mDesc.Width))
        ReportF("Unmap: written range [{}, {}) of {} lies outside it", writtenRange->Begin, writtenRange->End,
                mCore->Label());
    --mCore->mMapCount;
}

void DeviceImpl::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT firstSubresource, UINT count,
                                       uint64_t baseOffset, D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                                       uint64_t* rowSizeInBytes, uint64_t* totalBytes)
{
    const std::optional<FormatInfo> format = desc ? GetFormatInfo(desc->Format) : std::nullopt;
    const bool is3D = desc && desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    const uint32_t mips = desc ? std::max<uint32_t>(desc->MipLevels, 1) : 1;
    // A 3D texture has one subresource per mip, because its depth slices lie within the mip
    // instead of counting as array layers.
    const uint32_t subresources = desc ? mips * (is3D ? 1u : desc->DepthOrArraySize) : 0;
    if (!desc || desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER || !format ||
        firstSubresource + count > subresources) {
        Report("GetCopyableFootprints: not a texture description, or subresources beyond it");
        // On failure only the total is written, as UINT64_MAX; the other arrays stay untouched.
        if (totalBytes)
            *totalBytes = UINT64_MAX;
        return;
    }
    uint64_t offset = baseOffset;
    uint64_t total = 0;
    for (UINT i = 0; i < count; ++i) {
        // Mips of one array layer are numbered together, so with 3 mips subresource 4 is mip 1 of
        // layer 1.
        const uint32_t mip = (firstSubresource + i) % mips;
        const uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(desc->Width >> mip), 1);
        const uint32_t height = std::max<uint32_t>(desc->Height >> mip, 1);
        const uint32_t depth = is3D ? std::max<uint32_t>(desc->DepthOrArraySize >> mip, 1) : 1;
        const uint64_t rowSize = uint64_t{width} * format->mBytes;
        // Rows are padded to 256 bytes: 100 texels of 4 bytes take 400 bytes and get a pitch of
        // 512.
        const uint64_t pitch = (rowSize + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) / D3D12_TEXTURE_DATA_PITCH_ALIGNMENT *
                               D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
        offset = (offset + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) / D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT *
                 D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT;
        if (layouts)
            layouts[i] = {offset, {desc->Format, width, height, depth, static_cast<UINT>(pitch)}};
        if (numRows)
            numRows[i] = height;
        if (rowSizeInBytes)
            rowSizeInBytes[i] = rowSize;
        // The last row is counted without padding. At pitch 512 and 50 rows of 400 bytes that is
        // 512 * 49 + 400 = 25488, though the next subresource is placed after the full 25600.
        // Alignment gaps after baseOffset are included.
        total = offset - baseOffset + pitch * (uint64_t{height} * depth - 1) + rowSize;
        offset += pitch * height * depth;
    }
    if (totalBytes)
        *totalBytes = total;
}

} // namespace d3d12_standin
