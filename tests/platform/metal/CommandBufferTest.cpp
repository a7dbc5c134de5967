#include "MetalTest.h"

#include "VulkanCore/Device.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace brimlow::test {
namespace {

class CommandBufferTest : public MetalTest {
protected:
    // A command buffer that copies `size` bytes.
    MTL::CommandBuffer* Copy(MTL::Buffer* from, MTL::Buffer* to, NS::UInteger size, MTL::CommandQueue* queue = nullptr)
    {
        MTL::CommandBuffer* commands = (queue ? queue : mQueue)->commandBuffer();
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
    EXPECT_THAT(vkcore::TakeValidationMessages(),
                ::testing::ElementsAre(::testing::HasSubstr("computeCommandEncoder while another encoder is open")));
}

// Misuse that Metal's API validation refuses: each is one validation error of the run.
TEST_F(CommandBufferTest, MisuseIsAValidationError)
{
    MTL::Buffer* buffer = mDevice->newBuffer(64, MTL::ResourceStorageModeShared);
    MTL::Buffer* target = mDevice->newBuffer(64, MTL::ResourceStorageModeShared);
    struct Case {
        const char* name;
        std::function<void()> misuse;
        const char* error;
    };
    const Case cases[] = {
        {"encoder open at commit",
         [&] {
             MTL::CommandBuffer* commands = mQueue->commandBuffer();
             commands->blitCommandEncoder();
             Run(commands);
         },
         "commit while an encoder is open (missing endEncoding)"},
        {"second commit",
         [&] {
             MTL::CommandBuffer* commands = Copy(buffer, target, 4);
             Run(commands);
             commands->commit();
         },
         "commit of a command buffer that was already committed"},
        {"wait before commit", [&] { Copy(buffer, target, 4)->waitUntilCompleted(); },
         "waitUntilCompleted on a command buffer that was never committed"},
        {"blit size not a multiple of 4", [&] { Run(Copy(buffer, target, 27)); },
         "copyFromBuffer:toBuffer: offsets 0 and 0 and size 27 must be multiples of 4"},
        {"released while an unretained command buffer uses it",
         [&] {
             MTL::Buffer* early = mDevice->newBuffer(4, MTL::ResourceStorageModePrivate);
             MTL::CommandBuffer* commands = mQueue->commandBufferWithUnretainedReferences();
             MTL::BlitCommandEncoder* blit = commands->blitCommandEncoder();
             blit->copyFromBuffer(early, 0, buffer, 0, 4);
             blit->endEncoding();
             early->release();
             Run(commands);
         },
         "a buffer was released while a command buffer with unretained references that uses it had not completed"},
        {"pipeline released while an unretained command buffer uses it",
         [&] {
             MTL::ComputePipelineState* pipeline = NewComputePipeline("ReadWord", "ReadWord");
             MTL::CommandBuffer* commands = mQueue->commandBufferWithUnretainedReferences();
             MTL::ComputeCommandEncoder* encoder = commands->computeCommandEncoder();
             encoder->setComputePipelineState(pipeline);
             encoder->setBuffer(buffer, 0, 0);
             encoder->setBuffer(target, 0, 1);
             encoder->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(1, 1, 1));
             pipeline->release(); // still encoding: the encoder keeps it until endEncoding
             encoder->endEncoding();
             Run(commands);
         },
         "a compute pipeline state was released while a command buffer with unretained references"},
    };
    for (const Case& test : cases) {
        test.misuse();
        EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::ElementsAre(::testing::HasSubstr(test.error))) << test.name;
    }
    buffer->release();
    target->release();
}

// Queues run side by side on Metal: using what an unfinished command buffer of another queue
// writes, with no wait between them, is an error; once the writer has completed it is not.
TEST_F(CommandBufferTest, UsingWhatAnotherQueueStillWritesIsAnError)
{
    const uint32_t value = 7;
    MTL::CommandQueue* other = mDevice->newCommandQueue();
    MTL::Buffer* source = NewBuffer(&value, 4);
    MTL::Buffer* middle = mDevice->newBuffer(4, MTL::ResourceStorageModePrivate);
    MTL::Buffer* result = mDevice->newBuffer(4, MTL::ResourceStorageModeShared);
    MTL::CommandBuffer* held = other->commandBuffer(); // the writer waits behind it
    held->enqueue();
    MTL::CommandBuffer* writer = Copy(source, middle, 4, other);
    writer->commit();
    Run(Copy(middle, result, 4));
    EXPECT_THAT(vkcore::TakeValidationMessages(),
                ::testing::ElementsAre(::testing::HasSubstr(
                    "a command buffer uses a buffer that an unfinished command buffer of another queue writes")));
    held->commit();
    writer->waitUntilCompleted();
    EXPECT_EQ(Run(Copy(middle, result, 4)), MTL::CommandBufferStatusCompleted);
    EXPECT_EQ(Read<uint32_t>(result, 1)[0], value);
    for (NS::Object* object : std::initializer_list<NS::Object*>{result, middle, source, other})
        object->release();
}

} // namespace
} // namespace brimlow::test
