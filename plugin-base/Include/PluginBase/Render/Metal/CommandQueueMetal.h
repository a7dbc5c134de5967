#pragma once

#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/DroppedCommandLists.h"
#include "PluginBase/Render/Metal/MetalRef.h"

#include <Metal/Metal.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <set>
#include <vector>

namespace qe::render {

class DeviceMetal;
class CommandListMetal;

// Its lists' command buffers run in the order in which the lists were made. A list is destroyed
// only once the GPU has finished it (its finished callbacks may release what it uses), which
// cannot happen while a list made before it has not been executed: such a dropped list is kept
// here until it can finish, and finished on the queue's thread at the next wait or drop.
class CommandQueueMetal final : public CommandQueue {
public:
    CommandQueueMetal(DeviceMetal& device, std::string name);
    // Finishes the dropped lists still kept.
    ~CommandQueueMetal() override;

    UniquePtr<CommandList> CreateCommandList(const std::string& name) override;
    // Commits the list's command buffer; does not wait.
    UniquePtr<CommandQueueCompletionEvent> Execute(CommandList& commandList) override;

    DeviceMetal& GetDevice() const { return mDevice; }
    MTL::CommandQueue* GetMetalQueue() const { return mQueue.Get(); }

    // The bookkeeping of the lists: a made list takes the next place in the queue's order and
    // holds back every later one until its command buffer is committed.
    uint64_t ListMade();
    void ListCommitted(uint64_t place);
    // Destroys, waiting for the GPU, the dropped lists whose earlier lists are all committed.
    void FinishDroppedLists();

private:
    bool CanFinish(const CommandListMetal& list) const;
    // The deleter of the lists the queue makes.
    void Drop(CommandListMetal* list);

    DeviceMetal& mDevice;
    MetalRef<MTL::CommandQueue> mQueue;
    uint64_t mListsMade = 0;
    std::set<uint64_t> mUncommitted; // places of the lists made and not committed yet
    DroppedCommandLists<CommandListMetal> mDropped;
};

// Waits on the executed list's command buffer; the list must outlive the event. A command
// buffer that failed on the GPU never reads as completed, and Wait reports its failure.
class CommandQueueCompletionEventMetal final : public CommandQueueCompletionEvent {
public:
    explicit CommandQueueCompletionEventMetal(CommandListMetal& list) : mList(list) {}
    bool IsCompleted() override;
    void Wait() override;

private:
    CommandListMetal& mList;
};

// One Metal command buffer, enqueued when the list is made: the GPU runs a queue's lists in the
// order in which they were made, so every list that is made must be executed. The command buffer
// does not retain what its commands use (unretained references).
class CommandListMetal final : public CommandList {
public:
    CommandListMetal(CommandQueueMetal& queue, std::string name);
    // Commits a list that was never executed (ending the encoder left open), waits until the GPU
    // has finished it, then runs the finished callbacks left. Its queue makes sure that the wait
    // can end: the lists made before it are committed. Neither the GPU's failure of a list never
    // waited for nor a callback's failure is reported: both are swallowed.
    ~CommandListMetal() override;

    UniquePtr<GraphicsCommandEncoder> CreateGraphicsCommandEncoder(const RenderPassDescription& pass) override;
    UniquePtr<ComputeCommandEncoder> CreateComputeCommandEncoder() override;
    UniquePtr<CopyCommandEncoder> CreateCopyCommandEncoder() override;
    // Metal binds every resource directly: nothing to do.
    void SetDescriptorHeaps(DescriptorHeap& resourceHeap, DescriptorHeap* samplerHeap) override;

    MTL::CommandBuffer* GetCommandBuffer() const { return mCommandBuffer.Get(); }
    // The end of Wait, once the command buffer has completed: runs the finished callbacks, then
    // throws qe::Exception 512 "Command list \"{name}\" failed on the GPU: {Metal's error}" when
    // Metal failed it, else the first exception of a callback.
    void CompleteAfterWait();
    CommandQueueMetal& GetQueue() const { return mQueue; }
    uint64_t GetPlace() const { return mPlace; }
    void Commit();
    // Commits a list that was never executed, after ending the encoder left open (Metal refuses
    // to commit a buffer with an open encoder).
    void CommitIfDropped();
    // The encoders note here the Metal encoder they open and end it here, so that a list dropped
    // while one is open ends it before its command buffer is committed.
    void EncoderOpened(MTL::CommandEncoder* encoder) { mOpenEncoder = encoder; }
    void EndEncoding();

private:
    // Once the command buffer has completed: the failure Metal reported, or null.
    std::exception_ptr GetGpuFailure() const;

    CommandQueueMetal& mQueue;
    MetalRef<MTL::CommandBuffer> mCommandBuffer;
    uint64_t mPlace = 0; // in the queue's order
    MTL::CommandEncoder* mOpenEncoder = nullptr; // the command buffer's
};

} // namespace qe::render
