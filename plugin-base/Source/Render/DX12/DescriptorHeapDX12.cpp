/*
 * Creates a native descriptor heap and hands out runs of its slots as DescriptorRangeDX12 objects.
 * The heap's mRanges picks an offset, which becomes a pair of CPU and GPU start handles; the range
 * steps from these by index and gives its slots back when destroyed. A range keeps a reference to
 * its heap, so the heap must outlive it.
 */
#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"

#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

DescriptorHeapDX12::DescriptorHeapDX12(ID3D12Device& device, std::string name, D3D12_DESCRIPTOR_HEAP_TYPE type,
                                       int32_t count)
    : DescriptorHeap(std::move(name)), mDevice(device), mType(type),
      mIncrement(device.GetDescriptorHandleIncrementSize(type)), mRanges(count)
{
    // D3D12 allows the shader-visible flag only on these two heap types; on an RTV or DSV heap it
    // would make creation fail.
    const bool shaderVisible = type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = static_cast<UINT>(count);
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    QE_CHECK_DX12(mDevice, mDevice.CreateDescriptorHeap(&desc, IID_PPV_ARGS(&mHeap)));
    SetNameDX12(*mHeap.Get(), GetName());
    mCpuStart = mHeap->GetCPUDescriptorHandleForHeapStart();
    if (shaderVisible)
        mGpuStart = mHeap->GetGPUDescriptorHandleForHeapStart();
}

UniquePtr<DescriptorRange> DescriptorHeapDX12::GetDescriptorRange(int32_t count)
{
    const int32_t offset = mRanges.GetRange(count);
    // Widening before the multiply keeps the byte offset from wrapping at 32 bits. With an
    // increment of 32, offset 10 starts 320 bytes into the heap.
    const uint64_t bytes = static_cast<uint64_t>(offset) * mIncrement;
    const D3D12_CPU_DESCRIPTOR_HANDLE cpu{mCpuStart.ptr ? mCpuStart.ptr + bytes : 0};
    // A zero start means the heap has no GPU address, and it stays zero here.
    const D3D12_GPU_DESCRIPTOR_HANDLE gpu{mGpuStart.ptr ? mGpuStart.ptr + bytes : 0};
    return MakeUnique<DescriptorRangeDX12>(*this, cpu, gpu, mIncrement, offset, count);
}

DescriptorRangeDX12::DescriptorRangeDX12(DescriptorHeapDX12& heap, D3D12_CPU_DESCRIPTOR_HANDLE cpuStart,
                                         D3D12_GPU_DESCRIPTOR_HANDLE gpuStart, UINT increment, int32_t offset,
                                         int32_t count)
    : mHeap(heap), mCpuStart(cpuStart), mGpuStart(gpuStart), mIncrement(increment), mOffset(offset), mCount(count)
{
}

DescriptorRangeDX12::~DescriptorRangeDX12()
{
    try {
        mHeap.GetRanges().ReleaseRange(mOffset, mCount);
    } catch (...) {
        // A destructor does not throw; the allocator reports only caller errors.
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE DescriptorRangeDX12::GetCpuHandle(int32_t index) const
{
    // The index counts from the range's first slot, not the heap's, and must lie between 0 and
    // mCount - 1 to stay inside the range.
    return {mCpuStart.ptr ? mCpuStart.ptr + static_cast<SIZE_T>(index) * mIncrement : 0};
}

D3D12_GPU_DESCRIPTOR_HANDLE DescriptorRangeDX12::GetGpuHandle(int32_t index) const
{
    return {mGpuStart.ptr ? mGpuStart.ptr + static_cast<uint64_t>(index) * mIncrement : 0};
}

} // namespace qe::render
