#include "PluginBase/Render/DX12/CommandsDX12.h"

#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"

#include <algorithm>

namespace qe::render {

CommandListDX12::CommandListDX12(ID3D12Device& device, CommandQueueDX12& queue, std::string name)
    : CommandList(std::move(name)), mDevice(device), mQueue(queue)
{
    Init();
}

void CommandListDX12::Init()
{
    mCommandAllocator = mQueue.GetAllocatorFromCache();
    QE_CHECK_DX12(mDevice, mCommandAllocator->Reset());
    QE_CHECK_DX12(mDevice, mDevice.CreateCommandList(
        0, D3D12_COMMAND_LIST_TYPE_DIRECT, mCommandAllocator.Get(), nullptr, IID_PPV_ARGS(mCommandList.ReleaseAndGetAddressOf())));
    SetNameDX12(*mCommandList.Get(), GetName());
}

CommandListDX12::~CommandListDX12()
{
    // Reset by the next list that takes it: a list is destroyed after the GPU has finished it.
    mQueue.ReturnAllocator(std::move(mCommandAllocator));
    mCommandList.Reset();
}

void CommandListDX12::UseBuffer(BufferDX12& buffer)
{
    if (buffer.GetHeapType() == ResourceHeapType::Upload || buffer.GetHeapType() == ResourceHeapType::Readback)
        return;
    if (std::find(mUsedBuffers.begin(), mUsedBuffers.end(), &buffer) == mUsedBuffers.end())
        mUsedBuffers.push_back(&buffer);
}

void CommandListDX12::DecayBufferStates()
{
    for (BufferDX12* buffer : mUsedBuffers)
        buffer->SetState(BufferState::Common);
    mUsedBuffers.clear();
}

UniquePtr<GraphicsCommandEncoder> CommandListDX12::CreateGraphicsCommandEncoder(const RenderPassDescription& pass)
{
    return MakeUnique<GraphicsCommandEncoderDX12>(mDevice, *this, pass);
}

UniquePtr<ComputeCommandEncoder> CommandListDX12::CreateComputeCommandEncoder()
{
    return MakeUnique<ComputeCommandEncoderDX12>(mDevice, *this);
}

UniquePtr<CopyCommandEncoder> CommandListDX12::CreateCopyCommandEncoder()
{
    return MakeUnique<CopyCommandEncoderDX12>(mDevice, *this);
}

void CommandListDX12::SetDescriptorHeaps(DescriptorHeap& heap, DescriptorHeap* samplerHeap)
{
    const DescriptorHeapDX12& heapDX12 = QE_DOWN_CAST_DX12(heap);
    if (!samplerHeap) {
        ID3D12DescriptorHeap* heaps[] = {heapDX12.GetNativeHeap()};
        mCommandList->SetDescriptorHeaps(1, heaps);
        return;
    }
    const DescriptorHeapDX12& samplerHeapDX12 = QE_DOWN_CAST_DX12(*samplerHeap);
    ID3D12DescriptorHeap* heaps[] = {heapDX12.GetNativeHeap(), samplerHeapDX12.GetNativeHeap()};
    mCommandList->SetDescriptorHeaps(2, heaps);
}

} // namespace qe::render
