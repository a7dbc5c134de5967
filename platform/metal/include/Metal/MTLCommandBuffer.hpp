#pragma once

#include "Foundation/Foundation.hpp"

#include <functional>

namespace MTL {

class BlitCommandEncoder;
class CommandQueue;
class ComputeCommandEncoder;
class Device;
class RenderCommandEncoder;
class RenderPassDescriptor;

enum CommandBufferStatus : NS::UInteger {
    CommandBufferStatusNotEnqueued = 0,
    CommandBufferStatusEnqueued = 1,
    CommandBufferStatusCommitted = 2,
    CommandBufferStatusScheduled = 3,
    CommandBufferStatusCompleted = 4,
    CommandBufferStatusError = 5,
};

enum CommandBufferError : NS::UInteger {
    CommandBufferErrorNone = 0,
    CommandBufferErrorInternal = 1,
    CommandBufferErrorTimeout = 2,
    CommandBufferErrorPageFault = 3,
    CommandBufferErrorNotPermitted = 7,
    CommandBufferErrorOutOfMemory = 8,
    CommandBufferErrorInvalidResource = 9,
};

class CommandBuffer;
// Runs on the queue's completion thread, after the GPU has finished the buffer.
using CommandBufferHandler = std::function<void(CommandBuffer*)>;

// Commands for the GPU. Command buffers of one queue run in the order in which they were
// enqueued (enqueue(), or commit() for one never enqueued). An enqueued buffer that is never
// committed holds back every later buffer of its queue.
class CommandBuffer : public NS::Referencing<CommandBuffer> {
public:
    Device* device() const;
    CommandQueue* commandQueue() const;
    NS::String* label() const;
    void setLabel(const NS::String* label);
    bool retainedReferences() const;

    // Borrowed encoders, owned by this command buffer. One encoder is open at a time.
    RenderCommandEncoder* renderCommandEncoder(const RenderPassDescriptor* renderPassDescriptor);
    ComputeCommandEncoder* computeCommandEncoder();
    BlitCommandEncoder* blitCommandEncoder();

    void enqueue();
    void commit();
    void addCompletedHandler(const CommandBufferHandler& handler);
    void addScheduledHandler(const CommandBufferHandler& handler);
    void waitUntilScheduled();
    void waitUntilCompleted();
    CommandBufferStatus status() const;
    // Why the buffer ended in CommandBufferStatusError (borrowed), or null.
    NS::Error* error() const;
};

} // namespace MTL
