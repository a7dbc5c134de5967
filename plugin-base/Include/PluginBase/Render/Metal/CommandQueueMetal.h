#pragma once

#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/Metal/MetalRef.h"

#include <Metal/Metal.hpp>

namespace qe::render {

class DeviceMetal;
class CommandListMetal;

class CommandQueueMetal final : public CommandQueue {
public:
    CommandQueueMetal(DeviceMetal& device, std::string name);

    UniquePtr<CommandList> CreateCommandList(const std::string& name) override;
    // Commits the list's command buffer; does not wait.
    UniquePtr<CommandQueueCompletionEvent> Execute(CommandList& commandList) override;

    DeviceMetal& GetDevice() const { return mDevice; }
    MTL::CommandQueue* GetMetalQueue() const { return mQueue.Get(); }

private:
    DeviceMetal& mDevice;
    MetalRef<MTL::CommandQueue> mQueue;
};

// Waits on the executed list's command buffer; the list must outlive the event. A command
// buffer that failed on the GPU never reads as completed, and Wait returns for it all the same.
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
    ~CommandListMetal() override;

    UniquePtr<GraphicsCommandEncoder> CreateGraphicsCommandEncoder(const RenderPassDescription& pass) override;
    UniquePtr<ComputeCommandEncoder> CreateComputeCommandEncoder() override;
    UniquePtr<CopyCommandEncoder> CreateCopyCommandEncoder() override;
    // Metal binds every resource directly: nothing to do.
    void SetDescriptorHeaps(DescriptorHeap& resourceHeap, DescriptorHeap* samplerHeap) override;

    MTL::CommandBuffer* GetCommandBuffer() const { return mCommandBuffer.Get(); }
    // The encoders note here the Metal encoder they open and end it here, so that a list dropped
    // while one is open ends it before its command buffer is committed.
    void EncoderOpened(MTL::CommandEncoder* encoder) { mOpenEncoder = encoder; }
    void EndEncoding();

private:
    CommandQueueMetal& mQueue;
    MetalRef<MTL::CommandBuffer> mCommandBuffer;
    MTL::CommandEncoder* mOpenEncoder = nullptr; // the command buffer's

};

} // namespace qe::render
