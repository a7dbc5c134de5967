#include "VulkanCore/AddressSpace.h"
#include "VulkanCore/Device.h"
#include "support/AddressSpaceLimit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/resource.h>

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

size_t ThreadsOfThisProcess()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// The threads the device's room is reckoned for are those the driver starts: two for each of its
// rasterizer threads (LP_NUM_THREADS, at most 32), its queue's and its shader cache's (which it
// leaves out when the cache is off); a thread takes its stack, of the stack limit's size, and a
// memory arena.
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
        const size_t started = ThreadsOfThisProcess() - before;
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

} // namespace
