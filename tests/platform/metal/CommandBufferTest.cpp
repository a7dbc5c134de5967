#include "MetalTest.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace brimlow::test {
namespace {

class CommandBufferTest : public MetalTest {
protected:
    // A command buffer that copies `size` bytes.
    MTL::CommandBuffer* Copy(MTL::Buffer* from, MTL::Buffer* to, NS::UInteger size)
    {
        MTL::CommandBuffer* commands = mQueue->commandBuffer();
        MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
        blit->copyFromBuffer(from, 0, to, 0, size);
        blit->endEncoding();
        return commands;
    }
};

TEST_F(CommandBufferTest, CompletedHandlersRunInOrderOnceTheBufferHasCompleted)
{
    MTL::Buffer* buffer = mDevice->newBuffer(64, MTL::ResourceStorageModeShared);
    MTL::CommandBuffer* commands = Copy(buffer, buffer, 0);
    std::vector<std::pair<int, MTL::CommandBufferStatus>> calls;
    std::mutex lock;
    for (int handler : {1, 2}) {
        commands->addCompletedHandler([&, handler](MTL::CommandBuffer* completed) {
            const std::lock_guard guard(lock);
            calls.emplace_back(handler, completed->status());
        });
    }
    EXPECT_EQ(commands->status(), MTL::CommandBufferStatusNotEnqueued);
    EXPECT_EQ(Run(commands), MTL::CommandBufferStatusCompleted);
    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(calls, (std::vector<std::pair<int, MTL::CommandBufferStatus>>{
                             {1, MTL::CommandBufferStatusCompleted}, {2, MTL::CommandBufferStatusCompleted}}));
    }
    bool late = false;
    commands->addCompletedHandler([&](MTL::CommandBuffer*) { late = true; });
    EXPECT_TRUE(late) << "a handler added after completion runs at once";
    buffer->release();
}

TEST_F(CommandBufferTest, HandlerRunsWithoutAnyoneWaiting)
{
    MTL::Buffer* buffer = mDevice->newBuffer(4, MTL::ResourceStorageModeShared);
    std::atomic<bool> called = false;
    MTL::CommandBuffer* commands = Copy(buffer, buffer, 0);
    commands->addCompletedHandler([&](MTL::CommandBuffer*) { called = true; });
    commands->commit();
    for (int i = 0; i < 500 && !called; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(called);
    commands->waitUntilCompleted();
    buffer->release();
}

// A writes the value, B copies it on: B runs after A because A was enqueued first, although B
// is committed first.
TEST_F(CommandBufferTest, BuffersRunInEnqueueOrderNotCommitOrder)
{
    const uint32_t value = 0xC0FFEE;
    MTL::Buffer* source = NewBuffer(&value, 4);
    MTL::Buffer* middle = mDevice->newBuffer(4, MTL::ResourceStorageModePrivate);
    MTL::Buffer* result = mDevice->newBuffer(4, MTL::ResourceStorageModeShared);
    std::memset(result->contents(), 0, 4);
    MTL::CommandBuffer* first = Copy(source, middle, 4);
    MTL::CommandBuffer* second = Copy(middle, result, 4);
    first->enqueue();
    second->enqueue();
    EXPECT_EQ(first->status(), MTL::CommandBufferStatusEnqueued);

    second->commit();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(second->status(), MTL::CommandBufferStatusCommitted) << "waits for the buffer enqueued before it";
    first->commit();
    second->waitUntilCompleted();
    EXPECT_EQ(first->status(), MTL::CommandBufferStatusCompleted);
    EXPECT_EQ(second->status(), MTL::CommandBufferStatusCompleted);
    EXPECT_EQ(Read<uint32_t>(result, 1)[0], value);
    source->release();
    middle->release();
    result->release();
}

TEST_F(CommandBufferTest, EncoderLeftOpenFailsTheCommit)
{
    MTL::CommandBuffer* commands = mQueue->commandBuffer();
    commands->blitCommandEncoder();
    commands->computeCommandEncoder()->endEncoding();
    EXPECT_EQ(Run(commands), MTL::CommandBufferStatusError);
    EXPECT_EQ(ErrorText(commands->error()), "computeCommandEncoder while another encoder is open (missing endEncoding)");
}

} // namespace
} // namespace brimlow::test
