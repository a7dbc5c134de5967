#include "VulkanCore/AddressSpace.h"
#include "VulkanCore/Device.h"
#include "VulkanCore/Queue.h"
#include "support/AddressSpaceLimit.h"
#include "support/NextFunction.h"
#include "support/OneProcessor.h"
#include "support/ThreadLimit.h"
#include "support/ThreadsTakingTheRoom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the driver answers when the instance is made; the driver's own answer when unset.
std::optional<VkResult> gInstanceAnswer;

} // namespace

// The Vulkan loader's vkCreateInstance, answering gInstanceAnswer where it is set: the stand-ins'
// calls come here, as the test's definition comes before the loader's.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateInstance(const VkInstanceCreateInfo* info,
                                                           const VkAllocationCallbacks* allocator, VkInstance* instance)
{
    static auto* const next = brimlow::test::NextFunction<decltype(vkCreateInstance)>("vkCreateInstance");
    return gInstanceAnswer ? *gInstanceAnswer : next(info, allocator, instance);
}

namespace {

using brimlow::test::ThreadsOfThisProcess;

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The threads the device's room is reckoned for are those the driver starts: two for each of its
// rasterizer threads (LP_NUM_THREADS, at most 32), its queue's and its shader cache's (which it
// leaves out when the cache is off), and the completion thread of the device's first queue, started
// with it; a thread takes its stack, of the stack limit's size, and a memory arena.
TEST(AddressSpace, TheDeviceIsReckonedForTheDriversThreads)
{
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    EXPECT_EQ(vkcore::ThreadStackBytes(), stack.rlim_cur == RLIM_INFINITY ? 2 * kMiB : stack.rlim_cur);
    for (const auto& [asked, reckoned] : {std::pair{"0", 2u}, {"3", 8u}, {"100", 66u}}) {
        ::setenv("LP_NUM_THREADS", asked, 1);
        EXPECT_EQ(vkcore::DriverThreads(), reckoned) << asked;
    }
    ::setenv("LP_NUM_THREADS", "3", 1);
    const size_t before = ThreadsOfThisProcess();
    {
        vkcore::Device device(vkcore::Settings{});
        device.RunNow([](VkCommandBuffer) {});
        const size_t started = ThreadsOfThisProcess() - before - 1; // the first queue's
        EXPECT_LE(started, vkcore::DriverThreads());
        EXPECT_GE(started, vkcore::DriverThreads() - 1);
    }
    ::unsetenv("LP_NUM_THREADS");
}

// The driver does not check its allocations: a device that would take more address space than
// the limit leaves is refused before the driver makes it, naming the limit; with room for it, it
// is made. Each in a process of its own, under its limit. The sanitizer lane, whose shadow memory
// cannot fit under a limit, leaves out the suites named ...UnderLimits.
TEST(DeviceUnderLimits, IsRefusedWhenTheLimitLeavesTooLittleRoom)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Less room than the driver's libraries take (a large input read before the device is made
    // leaves so little): refused before the driver is first called, which would fail as it loads
    // them, or end the process.
    EXPECT_EXIT(
        {
            try {
                const brimlow::test::AddressSpaceLimit limit(32 * kMiB);
                vkcore::Device device(vkcore::Settings{});
                std::fprintf(stderr, "made\n");
            } catch (const vkcore::Error& error) {
                std::fprintf(stderr, "%s (%s)\n", error.what(), vkcore::Device::WantedMemory() ? "wanted memory" : "");
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^The Vulkan device needs [0-9]+ KiB of address space for its driver's [0-9]+ threads and memory, more than the "
        "[0-9]+ KiB that the address space limit \\(ulimit -v [0-9]+\\) leaves \\(wanted memory\\)\n$");
    // Loading the driver's libraries takes some of the room before the device is made.
    EXPECT_EXIT(
        {
            try {
                const brimlow::test::AddressSpaceLimit limit(vkcore::DeviceAddressSpace());
                vkcore::Device device(vkcore::Settings{});
                std::fprintf(stderr, "made\n");
            } catch (const vkcore::Error& error) {
                std::fprintf(stderr, "%s (%d)\n", error.what(), static_cast<int>(error.GetResult()));
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^The Vulkan device needs [0-9]+ KiB of address space for its driver's [0-9]+ threads and memory, more than the "
        "[0-9]+ KiB that the address space limit \\(ulimit -v [0-9]+\\) leaves \\(-1\\)\n$");
    // With the driver's libraries loaded already (by a first device, whose threads have all taken
    // their room once it is made), a limit 1 MiB short of the room the device is reckoned for beside
    // what the process takes now.
    EXPECT_EXIT(
        {
            const vkcore::Device first(vkcore::Settings{});
            try {
                const brimlow::test::AddressSpaceLimit limit(vkcore::DeviceAddressSpace() - kMiB);
                vkcore::Device device(vkcore::Settings{});
                std::fprintf(stderr, "made\n");
            } catch (const vkcore::Error& error) {
                std::fprintf(stderr, "%s\n", error.what());
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^The Vulkan device needs [0-9]+ KiB of address space");
    EXPECT_EXIT(
        {
            const brimlow::test::AddressSpaceLimit limit(vkcore::DeviceAddressSpace() + 512 * kMiB);
            vkcore::Device device(vkcore::Settings{});
            device.RunNow([](VkCommandBuffer) {});
            std::fprintf(stderr, "made\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^made\n$");
}

// A driver that answers VK_ERROR_OUT_OF_HOST_MEMORY as the device is made: the device is refused in
// words that say memory was wanting, and the process knows it (Device::WantedMemory), which a
// program that runs the stand-ins tells its user; a device refused for another reason is not one.
TEST(AddressSpace, ADriverShortOfMemoryIsNamed)
{
    gInstanceAnswer = VK_ERROR_OUT_OF_HOST_MEMORY;
    try {
        const vkcore::Device device(vkcore::Settings{});
        ADD_FAILURE() << "made";
    } catch (const vkcore::Error& error) {
        EXPECT_NE(dynamic_cast<const vkcore::OutOfMemory*>(&error), nullptr);
        EXPECT_STREQ(error.what(), "The Vulkan device cannot be made for want of memory: vkCreateInstance(&info, "
                                   "nullptr, &mInstance) failed with VK_ERROR_OUT_OF_HOST_MEMORY (-1)");
    }
    EXPECT_TRUE(vkcore::Device::WantedMemory());
    gInstanceAnswer = VK_ERROR_INITIALIZATION_FAILED;
    try {
        const vkcore::Device device(vkcore::Settings{});
        ADD_FAILURE() << "made";
    } catch (const vkcore::Error& error) {
        EXPECT_EQ(dynamic_cast<const vkcore::OutOfMemory*>(&error), nullptr) << error.what();
    }
    EXPECT_FALSE(vkcore::Device::WantedMemory());
    gInstanceAnswer.reset();
    const vkcore::Device device(vkcore::Settings{});
    EXPECT_FALSE(vkcore::Device::WantedMemory());
}

// On one processor lavapipe starts no rasterizer or compute thread, only its queue's and its shader
// cache's (which it leaves out when the cache is off); the device is reckoned for those two. In a
// process of its own, limited to the first processor it may run on, before the driver is loaded.
TEST(AddressSpaceDeathTest, OnOneProcessorTheDriverStartsTwoThreads)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("LP_NUM_THREADS");
            brimlow::test::RunOnOneProcessor();
            const size_t before = ThreadsOfThisProcess();
            vkcore::Device device(vkcore::Settings{});
            device.RunNow([](VkCommandBuffer) {});
            const size_t started = ThreadsOfThisProcess() - before - 1; // less the first queue's
            std::fprintf(stderr, "reckoned %u, started %zu\n", vkcore::DriverThreads(), started);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^reckoned 2, started [12]\n$");
}

// The limit of processes (ulimit -u) counts every thread of the user: the device's threads are
// tried before the driver starts any (lavapipe makes a device that never finishes its work when
// some of its threads cannot start), and a device that cannot have them all is refused, naming the
// limit. The first queue's completion thread is started first. The validation layer's thread for
// the queue, when it runs, is tried with the driver's and started with the device, so that threads
// started later (the host's pool takes all that is left) cannot leave the layer without it. Where
// the limit leaves room for them all, to the thread, the device is made and finishes work. Each
// in a process of its own, as a user of its own; the time is bounded, since a device short of
// threads would never finish.
TEST(DeviceUnderLimits, IsRefusedWhenTheLimitOfProcessesLeavesTooFewThreads)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "the limit of processes counts every process of this user";
    if (const std::string why = brimlow::test::WhyThreadsCannotBeLimited(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string limited = "; the user's processes and threads are limited to [0-9]+ \\(ulimit -u\\) \\(-1\\)\n$";
    const std::string driver = "^The Vulkan driver's " + std::to_string(vkcore::DriverThreads()) + " threads";
    const struct {
        bool validation;
        unsigned room; // threads the limit leaves beside the process's own
        std::string said;
    } rows[] = {
        {false, 0, "^The Vulkan device's queue thread cannot be started: Resource temporarily unavailable" + limited},
        {false, vkcore::DriverThreads(), driver + " cannot be started: Resource temporarily unavailable" + limited},
        {false, vkcore::DriverThreads() + 1, "^finished\n$"},
        {true, vkcore::DriverThreads() + 1,
         driver + " and the validation layer's cannot be started: Resource temporarily unavailable" + limited},
        {true, vkcore::DriverThreads() + 2, "^finished\n$"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.room << (row.validation ? " under validation" : ""));
        EXPECT_EXIT(
            {
                ::alarm(60);
                if (!brimlow::test::LimitThreads(ThreadsOfThisProcess() + row.room))
                    std::_Exit(2);
                try {
                    vkcore::Settings settings;
                    settings.mValidation = row.validation;
                    const auto device = std::make_shared<vkcore::Device>(settings);
                    vkcore::Queue queue(device);
                    const brimlow::test::ThreadsTakingTheRoom rest;
                    queue.Wait(queue.Submit(std::make_shared<vkcore::CommandList>(device), nullptr));
                    std::fprintf(stderr, "finished\n");
                } catch (const vkcore::Error& error) {
                    std::fprintf(stderr, "%s (%d)\n", error.what(), static_cast<int>(error.GetResult()));
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), row.said);
    }
}

} // namespace
