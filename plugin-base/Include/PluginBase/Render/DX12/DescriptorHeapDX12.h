#pragma once

#include "PluginBase/Misc/RangesManager.h"
#include "PluginBase/Render/Descriptors.h"

#include <d3d12.h>
#include <wrl/client.h>

namespace qe::render {

// A native descriptor heap, handed out in runs by a best-fit allocator. CBV/SRV/UAV and sampler
// heaps are shader-visible.
class DescriptorHeapDX12 final : public DescriptorHeap {
public:
    DescriptorHeapDX12(ID3D12Device& device, std::string name, D3D12_DESCRIPTOR_HEAP_TYPE type, int32_t count);

    // Throws "Failed to get range of size {}" when no run of `count` descriptors is free.
    UniquePtr<DescriptorRange> GetDescriptorRange(int32_t count) override;

    ID3D12DescriptorHeap* GetNativeHeap() const { return mHeap.Get(); }
    D3D12_DESCRIPTOR_HEAP_TYPE GetType() const { return mType; }
    RangesManager& GetRanges() { return mRanges; }

private:
    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12DescriptorHeap> mHeap;
    D3D12_DESCRIPTOR_HEAP_TYPE mType;
    D3D12_CPU_DESCRIPTOR_HANDLE mCpuStart{};
    D3D12_GPU_DESCRIPTOR_HANDLE mGpuStart{};
    UINT mIncrement = 0;
    RangesManager mRanges;
};

// A run of descriptors of one heap; destroying it returns them.
class DescriptorRangeDX12 final : public DescriptorRange {
public:
    DescriptorRangeDX12(DescriptorHeapDX12& heap, D3D12_CPU_DESCRIPTOR_HANDLE cpuStart,
                        D3D12_GPU_DESCRIPTOR_HANDLE gpuStart, UINT increment, int32_t offset, int32_t count);
    ~DescriptorRangeDX12() override;

    // Null handles when the heap has none; the index is not checked.
    D3D12_CPU_DESCRIPTOR_HANDLE GetCpuHandle(int32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE GetGpuHandle(int32_t index) const;
    DescriptorHeapDX12& GetHeap() const { return mHeap; }
    int32_t GetOffset() const { return mOffset; }
    int32_t GetCount() const { return mCount; }

private:
    DescriptorHeapDX12& mHeap;
    D3D12_CPU_DESCRIPTOR_HANDLE mCpuStart;
    D3D12_GPU_DESCRIPTOR_HANDLE mGpuStart;
    UINT mIncrement;
    int32_t mOffset;
    int32_t mCount;
};

} // namespace qe::render
