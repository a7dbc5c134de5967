/*
 * Pairs a native command list with an allocator borrowed from its queue, and creates the encoders
 * that record into it. The encoders refer to this list and share its tracked states, so they must
 * not outlive it. After submission, Executed writes the tracked states back to the resources, and
 * the destructor returns the allocator to the queue.
 */
#include "PluginBase/Render/DX12/CommandsDX12.h"

#include "PluginBase/Render/DX12/DescriptorHeapDX12.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

namespace qe::render {

CommandListDX12::CommandListDX12(ID3D12Device& device, CommandQueueDX12& queue, std::string name)
    : CommandList(std::move(name)), mDevice(device), mQueue(queue)
{
    Init();
}

void CommandListDX12::Init()
{
    mCommandAllocator = mQueue.GetAllocatorFromCache();
    // A cached allocator still holds an earlier list's commands. Resetting it is allowed only once
    // the GPU has finished them, which is why the destructor waits first.
    QE_CHECK_DX12(mDevice, mCommandAllocator->Reset());
    // A list created this way is already open for recording; the queue closes it in Execute.
    QE_CHECK_DX12(mDevice, mDevice.CreateCommandList(
        0, D3D12_COMMAND_LIST_TYPE_DIRECT, mCommandAllocator.Get(), nullptr, IID_PPV_ARGS(mCommandList.ReleaseAndGetAddressOf())));
    SetNameDX12(*mCommandList.Get(), GetName());
}

CommandListDX12::~CommandListDX12()
{
    // The next list that takes the allocator resets it, and the base's destructor then runs the
    // callbacks. A list whose fence value was never signalled cannot be waited for: its queue
    // keeps it until a later signal (CommandQueueDX12::Drop), and only destroys it earlier when
    // the queue itself goes.
    if (IsExecuted() && mQueue.CanWaitFor(mFenceValue))
        mQueue.PollFence(mFenceValue);
    mQueue.ReturnAllocator(std::move(mCommandAllocator));
    mCommandList.Reset();
}

void CommandListDX12::Executed(uint64_t fenceValue)
{
    mFenceValue = fenceValue;
    for (const auto& [texture, state] : mTextureStates.GetAll())
        texture->SetState(state);
    for (const auto& [buffer, state] : mBufferStates.GetAll()) {
        // Buffers decay to the common state when an execution ends, so the next barrier must start
        // from there. Upload and readback buffers are left out: Direct3D 12 ties them to a fixed
        // state.
        const bool decays = buffer->GetHeapType() != ResourceHeapType::Upload &&
                            buffer->GetHeapType() != ResourceHeapType::Readback;
        buffer->SetState(decays ? BufferState::Common : state);
    }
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

// Each native call replaces all bound heaps, so both go into one call; without a sampler heap, one
// bound earlier is unbound.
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
