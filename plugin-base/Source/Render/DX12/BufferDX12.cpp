/*
 * Creates a Direct3D 12 buffer from the size, heap type, state and flags kept by the Buffer base,
 * and hands out CPU mappings and native views of it. The constructor runs Init, which makes the
 * resource the other methods use. Map and Unmap share a count of open mappings, and CheckUnmapped
 * throws while it is not zero.
 */
#include "PluginBase/Render/DX12/ResourcesDX12.h"

#include "PluginBase/Render/DX12/ConstantsDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

BufferDX12::BufferDX12(ID3D12Device& device, std::string name, int32_t size, ResourceHeapType heapType,
                       BufferState state, BufferFlags flags)
    : Buffer(std::move(name), size, heapType, state, flags), mDevice(device)
{
    Init();
}

void BufferDX12::Init()
{
    D3D12_HEAP_PROPERTIES heapProps{};
    // Buffers of an unknown heap type go to the default heap.
    heapProps.Type = GetHeapType() == ResourceHeapType::Upload     ? D3D12_HEAP_TYPE_UPLOAD
                     : GetHeapType() == ResourceHeapType::Readback ? D3D12_HEAP_TYPE_READBACK
                                                                   : D3D12_HEAP_TYPE_DEFAULT;
    // Both must be unknown for the upload, readback and default heap types; only custom heaps
    // choose them.
    heapProps.CPUPageProperty = D3D12_CPU_PAGE_PROPERTY_UNKNOWN;
    heapProps.MemoryPoolPreference = D3D12_MEMORY_POOL_UNKNOWN;
    heapProps.CreationNodeMask = 1;
    heapProps.VisibleNodeMask = 1;
    D3D12_RESOURCE_DESC heapDesc{};
    heapDesc.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    heapDesc.Alignment = 0;
    heapDesc.Width = static_cast<uint64_t>(GetSize());
    // Direct3D treats a buffer as one row of Width bytes and requires these fixed values for it.
    heapDesc.Height = 1;
    heapDesc.DepthOrArraySize = 1;
    heapDesc.MipLevels = 1;
    heapDesc.Format = DXGI_FORMAT_UNKNOWN;
    heapDesc.SampleDesc = {1, 0};
    heapDesc.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    heapDesc.Flags = GetResourceFlagsDX12(GetFlags());
    mBuffer.Reset();
    QE_CHECK_DX12(mDevice, mDevice.CreateCommittedResource(&heapProps, D3D12_HEAP_FLAG_NONE, &heapDesc, GetResourceStateDX12(GetState()), nullptr, IID_PPV_ARGS(&mBuffer)));
    SetNameDX12(*mBuffer.Get(), GetName());
}

void* BufferDX12::Map(int64_t begin, int64_t end)
{
    ++mMapCount;
    // Names the bytes the CPU may read, and an empty range means none. It does not shift the
    // result: the pointer is to the start of the buffer, not to begin.
    const D3D12_RANGE readRange{static_cast<SIZE_T>(begin), static_cast<SIZE_T>(end)};
    void* dataPtr = nullptr;
    QE_CHECK_DX12(mDevice, mBuffer->Map(0, &readRange, &dataPtr));
    return dataPtr;
}

void BufferDX12::Unmap()
{
    // A null range tells Direct3D that the CPU may have written any part of the buffer.
    mBuffer->Unmap(0, nullptr);
    --mMapCount;
}

void BufferDX12::CheckUnmapped() const
{
    if (mMapCount != 0)
        QE_THROW(kErrInternalStructDamaged, "The buffer {} must be unmapped.", GetName());
}

D3D12_VERTEX_BUFFER_VIEW BufferDX12::GetNativeVertexBufferView(const VertexBufferView& view)
{
    // The buffer comes from the view, not from this object. An offset of 256 starts the native
    // view 256 bytes past the buffer's GPU address.
    const BufferDX12& buffer = QE_DOWN_CAST_DX12(*view.mBuffer);
    return {buffer.GetGPUVirtualAddress() + static_cast<uint64_t>(view.mOffset), static_cast<UINT>(view.mSize),
            static_cast<UINT>(view.mStride)};
}

D3D12_INDEX_BUFFER_VIEW BufferDX12::GetNativeIndexBufferView(const IndexBufferView& view)
{
    const BufferDX12& buffer = QE_DOWN_CAST_DX12(*view.mBuffer);
    return {buffer.GetGPUVirtualAddress() + static_cast<uint64_t>(view.mOffset), static_cast<UINT>(view.mSize),
            GetIndexFormatDX12(view.mFormat)};
}

} // namespace qe::render
