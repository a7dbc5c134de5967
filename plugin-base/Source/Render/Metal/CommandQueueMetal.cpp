#include "PluginBase/Render/Metal/CommandQueueMetal.h"

#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"

#include <utility>

namespace qe::render {

namespace {

NS::String* MakeString(const std::string& text)
{
    return NS::String::string(text.c_str(), NS::UTF8StringEncoding);
}

} // namespace

CommandQueueMetal::CommandQueueMetal(DeviceMetal& device, std::string name)
    : CommandQueue(std::move(name)), mDevice(device)
{
    mQueue = MetalRef<MTL::CommandQueue>::Adopt(device.GetMetalDevice()->newCommandQueue());
    QE_CHECK_METAL_CREATED(mQueue, "[mDevice.Get() newCommandQueue]", nullptr);
    mQueue->setLabel(MakeString(GetName()));
}

UniquePtr<CommandList> CommandQueueMetal::CreateCommandList(const std::string& name)
{
    return MakeUnique<CommandListMetal>(*this, name);
}

UniquePtr<CommandQueueCompletionEvent> CommandQueueMetal::Execute(CommandList& commandList)
{
    CommandListMetal& list = QE_DOWN_CAST_METAL(commandList);
    list.GetCommandBuffer()->commit();
    return MakeUnique<CommandQueueCompletionEventMetal>(list);
}

bool CommandQueueCompletionEventMetal::IsCompleted()
{
    // MTLCommandBufferStatusError is as final as Completed: a failed buffer never runs again.
    const MTL::CommandBufferStatus status = mList.GetCommandBuffer()->status();
    return status == MTL::CommandBufferStatusCompleted || status == MTL::CommandBufferStatusError;
}

void CommandQueueCompletionEventMetal::Wait()
{
    mList.GetCommandBuffer()->waitUntilCompleted();
    mList.ExecuteFinishedCallbacks();
}

CommandListMetal::CommandListMetal(CommandQueueMetal& queue, std::string name)
    : CommandList(std::move(name)), mQueue(queue)
{
    // NOTE: the command buffer is autoreleased; the list holds its own reference.
    mCommandBuffer = MetalRef<MTL::CommandBuffer>::Retain(queue.GetMetalQueue()->commandBufferWithUnretainedReferences());
    QE_CHECK_METAL_CREATED(mCommandBuffer, "[mQueue.Get() commandBufferWithUnretainedReferences]", nullptr);
    mCommandBuffer->setLabel(MakeString(GetName()));
    // Fixes the list's place in the queue's order now, whatever the order of execution.
    mCommandBuffer->enqueue();
}

CommandListMetal::~CommandListMetal()
{
    // A list dropped before execution (a failure while recording) would hold back every later
    // list of the queue, since its command buffer is enqueued: commit it, after ending the
    // encoder left open (Metal refuses to commit a buffer with an open encoder).
    if (mCommandBuffer->status() < MTL::CommandBufferStatusCommitted) {
        EndEncoding();
        mCommandBuffer->commit();
    }
    // The callbacks run before the command buffer goes (the base would run them after).
    try {
        ExecuteFinishedCallbacks();
    } catch (...) {
        // Dropped: the list is being destroyed.
    }
}

void CommandListMetal::EndEncoding()
{
    if (mOpenEncoder)
        std::exchange(mOpenEncoder, nullptr)->endEncoding();
}

UniquePtr<GraphicsCommandEncoder> CommandListMetal::CreateGraphicsCommandEncoder(const RenderPassDescription& pass)
{
    return MakeUnique<GraphicsCommandEncoderMetal>(*this, pass);
}

UniquePtr<ComputeCommandEncoder> CommandListMetal::CreateComputeCommandEncoder()
{
    return MakeUnique<ComputeCommandEncoderMetal>(*this);
}

UniquePtr<CopyCommandEncoder> CommandListMetal::CreateCopyCommandEncoder()
{
    return MakeUnique<CopyCommandEncoderMetal>(*this);
}

void CommandListMetal::SetDescriptorHeaps(DescriptorHeap&, DescriptorHeap*)
{
}

} // namespace qe::render
