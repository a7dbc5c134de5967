#include "PluginBase/Render/Metal/CommandQueueMetal.h"

#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/DeviceMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"

#include <exception>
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

CommandQueueMetal::~CommandQueueMetal()
{
    // Every list has been committed by now (executed or dropped): each can finish.
    mDropped.FinishAll();
}

UniquePtr<CommandList> CommandQueueMetal::CreateCommandList(const std::string& name)
{
    auto* list = new CommandListMetal(*this, name);
    return UniquePtr<CommandList>(list, [this, list](void*) { Drop(list); });
}

UniquePtr<CommandQueueCompletionEvent> CommandQueueMetal::Execute(CommandList& commandList)
{
    CommandListMetal& list = QE_DOWN_CAST_METAL(commandList);
    list.Commit();
    return MakeUnique<CommandQueueCompletionEventMetal>(list);
}

uint64_t CommandQueueMetal::ListMade()
{
    mUncommitted.insert(mListsMade);
    return mListsMade++;
}

void CommandQueueMetal::ListCommitted(uint64_t place)
{
    mUncommitted.erase(place);
}

bool CommandQueueMetal::CanFinish(const CommandListMetal& list) const
{
    return mUncommitted.empty() || *mUncommitted.begin() > list.GetPlace();
}

void CommandQueueMetal::Drop(CommandListMetal* list)
{
    std::unique_ptr<CommandListMetal> owned(list);
    owned->CommitIfDropped();
    if (!CanFinish(*owned)) {
        // Waiting now would never end: a list made before it holds it back.
        mDropped.Keep(std::move(owned));
        return;
    }
    owned.reset();
    FinishDroppedLists();
}

void CommandQueueMetal::FinishDroppedLists()
{
    mDropped.Finish([this](const CommandListMetal& list) { return CanFinish(list); });
}

bool CommandQueueCompletionEventMetal::IsCompleted()
{
    return mList.GetCommandBuffer()->status() == MTL::CommandBufferStatusCompleted;
}

void CommandQueueCompletionEventMetal::Wait()
{
    mList.GetCommandBuffer()->waitUntilCompleted();
    mList.GetQueue().FinishDroppedLists();
    mList.CompleteAfterWait();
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
    mPlace = queue.ListMade();
}

CommandListMetal::~CommandListMetal()
{
    CommitIfDropped();
    // What the callbacks release may be in use until the GPU has finished the buffer; they run
    // before the command buffer goes (the base would run them after).
    mCommandBuffer->waitUntilCompleted();
    try {
        ExecuteFinishedCallbacks();
    } catch (...) {
        // Swallowed, as the GPU's failure of a list never waited for: nobody asked for its result,
        // and a message written now would land in whatever host call is running (or replace the
        // error of the frame unwinding).
    }
}

void CommandListMetal::CompleteAfterWait()
{
    CompleteAfterGpu(GetGpuFailure());
}

std::exception_ptr CommandListMetal::GetGpuFailure() const
{
    if (mCommandBuffer->status() != MTL::CommandBufferStatusError)
        return nullptr;
    const NS::Error* error = mCommandBuffer->error();
    return std::make_exception_ptr(
        Exception(QE_HERE, kErrInternalStructDamaged,
                  fmt::format("Command list \"{}\" failed on the GPU: {}", GetName(),
                              error ? error->localizedDescription()->utf8String() : "no error was given")));
}

void CommandListMetal::Commit()
{
    mCommandBuffer->commit();
    mQueue.ListCommitted(mPlace);
}

void CommandListMetal::CommitIfDropped()
{
    if (mCommandBuffer->status() < MTL::CommandBufferStatusCommitted) {
        EndEncoding();
        Commit();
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
