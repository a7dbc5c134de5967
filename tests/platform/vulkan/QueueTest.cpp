#include "VulkanCore/CommandList.h"
#include "VulkanCore/Queue.h"
#include "support/ThreadsCannotStart.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::shared_ptr<vkcore::Device> MakeDevice()
{
    vkcore::Settings settings;
    settings.mValidation = true;
    return std::make_shared<vkcore::Device>(settings);
}

// Submissions complete in order, each callback before Wait returns for it, and the upload
// ring hands out aligned slices that copies can read.
TEST(Queue, CompletesSubmissionsInOrder)
{
    auto device = MakeDevice();
    vkcore::TakeValidationMessages();
    vkcore::Queue queue(device);
    auto target = std::make_shared<vkcore::Buffer>(device, 64, true);
    std::vector<uint64_t> completed;
    std::mutex lock;
    for (uint32_t i = 0; i < 3; ++i) {
        auto list = std::make_shared<vkcore::CommandList>(device);
        const uint32_t value = 10 + i;
        const vkcore::UploadSlice slice = list->Upload(&value, 4, 16);
        EXPECT_EQ(slice.mOffset % 16, 0u);
        list->FullBarrier();
        list->CopyBuffer(*slice.mBuffer, slice.mOffset, *target, i * 4, 4);
        queue.Submit(list, [&, i](VkResult result) {
            EXPECT_EQ(result, VK_SUCCESS);
            const std::lock_guard guard(lock);
            completed.push_back(i);
        });
    }
    const uint64_t last = queue.Submit(nullptr, nullptr);
    queue.Wait(last);
    EXPECT_EQ(queue.CompletedValue(), last);
    EXPECT_EQ(completed, (std::vector<uint64_t>{0, 1, 2}));
    uint32_t values[3];
    std::memcpy(values, target->Mapped(), sizeof(values));
    EXPECT_EQ(std::vector<uint32_t>(values, values + 3), (std::vector<uint32_t>{10, 11, 12}));
    EXPECT_THAT(vkcore::TakeValidationMessages(), ::testing::IsEmpty());
}

// The device's first queue completes on a thread started with the device, before the driver's
// threads: it is made, and completes its work, when no thread can start any more. (The validation
// layer starts threads of its own as work is submitted: the device is made without it.)
TEST(Queue, TheDevicesFirstHasAThreadStartedWithTheDevice)
{
    auto device = std::make_shared<vkcore::Device>(vkcore::Settings{});
    const brimlow::test::ThreadsCannotStart noThreads;
    vkcore::Queue first(device);
    first.Wait(first.Submit(std::make_shared<vkcore::CommandList>(device), nullptr));
    EXPECT_EQ(first.CompletedValue(), 1u);
}

// A queue whose completion thread the system cannot start is refused as Vulkan refuses what it
// has no memory for; once threads start again, a queue is made.
TEST(Queue, OneWhoseThreadCannotStartIsRefused)
{
    auto device = MakeDevice();
    const vkcore::Queue first(device); // the device's first takes the thread started with it
    try {
        const brimlow::test::ThreadsCannotStart noThreads;
        vkcore::Queue queue(device);
        ADD_FAILURE() << "a queue was made without its thread";
    } catch (const vkcore::Error& error) {
        EXPECT_STREQ(error.what(), "The queue's completion thread cannot be started: Resource temporarily unavailable");
        EXPECT_EQ(error.GetResult(), VK_ERROR_OUT_OF_HOST_MEMORY);
    }
    vkcore::Queue queue(device);
    queue.Wait(queue.Submit(nullptr, nullptr));
    EXPECT_EQ(queue.CompletedValue(), 1u);
}

// The last references to the queue and the device go on the completion thread, from within
// the callback, while the main thread is already in exit(): the process waits for that work
// (the callback prints last, after a pause) instead of unloading the driver under it.
TEST(QueueDeathTest, ExitWaitsForACallbackThatDestroysItsQueue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto queue = std::make_shared<vkcore::Queue>(MakeDevice());
            vkcore::Queue* raw = queue.get();
            auto list = std::make_shared<vkcore::CommandList>(queue->GetDevice().shared_from_this());
            raw->Submit(list, [queue = std::move(queue)](VkResult) mutable {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                queue.reset(); // the queue, then its state and the device, go here
                std::fprintf(stderr, "callback finished\n");
            });
            list.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "callback finished");
}

} // namespace
