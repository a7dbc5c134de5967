#include "VulkanCore/AddressSpace.h"
#include "VulkanCore/CommandList.h"
#include "VulkanCore/Device.h"
#include "VulkanCore/DriverThreadWatch.h"
#include "VulkanCore/Queue.h"
#include "support/AddressSpaceLimit.h"
#include "support/NextFunction.h"
#include "support/OneProcessor.h"
#include "support/ThreadLimit.h"
#include "support/ThreadsCannotStart.h"
#include "support/ThreadsTakingTheRoom.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using brimlow::test::ThreadsOfThisProcess;

// The room the limit of processes leaves for the driver's threads when it starts them: the rest is
// taken by then, as another program of the user would take it after the device has tried them;
// nothing taken when unset.
std::optional<size_t> gRoomForTheDriver;

} // namespace

// The Vulkan loader's vkCreateDevice, which the driver starts its threads in, with the room taken
// first as gRoomForTheDriver says: the stand-ins' calls come here, as the test's definition comes
// before the loader's.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkCreateDevice(VkPhysicalDevice physical, const VkDeviceCreateInfo* info,
                                                         const VkAllocationCallbacks* allocator, VkDevice* device)
{
    static auto* const next = brimlow::test::NextFunction<decltype(vkCreateDevice)>("vkCreateDevice");
    if (!gRoomForTheDriver)
        return next(physical, info, allocator, device);
    const brimlow::test::ThreadsTakingTheRoom others(*gRoomForTheDriver);
    return next(physical, info, allocator, device);
}

namespace {

// The watch routes through itself the thread starts of each Vulkan driver loaded, of no other
// library, also where the driver's global offset table is read-only once relocated (as hardened
// builds link drivers): it sees each start, keeps the error of a failed one, and puts the driver's
// table back as it goes.
TEST(DriverThreadWatch, WatchesTheThreadStartsOfDriversAlone)
{
    const struct {
        const char* path;
        bool driver;
    } libraries[] = {{BRIMLOW_STARTS_A_THREAD_DRIVER, true}, {BRIMLOW_STARTS_A_THREAD_LIBRARY, false}};
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.path);
        void* handle = dlopen(library.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        const auto startAThread = reinterpret_cast<int (*)()>(dlsym(handle, "StartAThread"));
        const unsigned before = vkcore::DriverThreadWatch::StartedEver();
        const std::optional<int> failed = library.driver ? std::optional(EAGAIN) : std::nullopt;
        {
            const vkcore::DriverThreadWatch watch;
            EXPECT_EQ(startAThread(), 0);
            EXPECT_EQ(watch.Failure(), std::nullopt);
            const brimlow::test::ThreadsCannotStart noThreads;
            EXPECT_EQ(startAThread(), EAGAIN);
            EXPECT_EQ(watch.Failure(), failed);
        }
        EXPECT_EQ(startAThread(), 0);
        EXPECT_EQ(vkcore::DriverThreadWatch::StartedEver() - before, library.driver ? 1u : 0u);
        dlclose(handle);
    }
}

// lavapipe's threads each take a memory arena as they start, for which the C library maps twice
// the arena's size for a moment: many at once would pass the address space a device is reckoned
// for. A thread the driver starts has taken its stack and its arena when its start returns, even
// one that allocates nothing, so that the driver's threads take theirs one at a time and all before
// the device is made. In a process of its own, where the C library has no arena of an ended thread
// to give it, on one processor, with the starter a real-time thread above the one it starts: the
// starter runs again the moment anything wakes it, so a start that returned before the thread has
// taken its arena is seen so every time, never by chance. Skipped where real-time scheduling is
// refused, since the order is then the scheduler's to choose.
TEST(DriverThreadWatchDeathTest, AThreadOfTheDriverHasTakenItsArenaWhenItsStartReturns)
{
    if (!brimlow::test::MayRunAheadOfLaterThreads())
        GTEST_SKIP() << "real-time scheduling is refused here, which alone makes the order of the two threads certain";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            brimlow::test::RunOnOneProcessor();
            void* handle = dlopen(BRIMLOW_STARTS_A_THREAD_DRIVER, RTLD_NOW | RTLD_LOCAL);
            const auto startAParkedThread = reinterpret_cast<int (*)()>(dlsym(handle, "StartAParkedThread"));
            const vkcore::DriverThreadWatch watch;
            const uint64_t before = brimlow::test::AddressSpaceInUse();
            if (startAParkedThread == nullptr || !brimlow::test::RunAheadOfLaterThreads() || startAParkedThread() != 0)
                std::_Exit(2);
            const uint64_t taken = brimlow::test::AddressSpaceInUse() - before;
            if (taken >= vkcore::ThreadAddressSpace())
                std::fprintf(stderr, "taken\n");
            else
                std::fprintf(stderr, "%llu of the %llu KiB a thread is reckoned for taken\n",
                             static_cast<unsigned long long>(taken >> 10),
                             static_cast<unsigned long long>(vkcore::ThreadAddressSpace() >> 10));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^taken\n$");
}

// Every thread the driver starts with a device starts while it is watched: the process gains, beside
// the completion thread of the device's first queue, the threads the watch saw start.
TEST(DriverThreadWatch, SeesEveryThreadTheDriverStartsWithADevice)
{
    const size_t before = ThreadsOfThisProcess();
    const unsigned seen = vkcore::DriverThreadWatch::StartedEver();
    const vkcore::Device device(vkcore::Settings{});
    const unsigned watched = vkcore::DriverThreadWatch::StartedEver() - seen;
    EXPECT_EQ(ThreadsOfThisProcess() - before - 1, watched);
    EXPECT_GE(watched + 1, vkcore::DriverThreads()); // its shader cache's it leaves out when the cache is off
}

// The driver's threads are tried before it starts them, but the limit of processes (ulimit -u)
// counts every program of the user: another may take the room in between. The driver then makes a
// device with the threads it got, which would never finish a draw, or none when it got none: either
// way the device is refused, naming the limit. With the room for all of them, it is made and
// finishes work. Each in a process of its own, as a user of its own, where the device's threads
// tried have room; the time is bounded, since a device short of threads would never finish.
TEST(DeviceUnderLimits, IsRefusedWhenTheRoomIsTakenBeforeTheDriverStartsItsThreads)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "the limit of processes counts every process of this user";
    if (const std::string why = brimlow::test::WhyThreadsCannotBeLimited(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const unsigned driver = vkcore::DriverThreads();
    const std::string refused = "^The Vulkan driver's " + std::to_string(driver) +
                                " threads cannot be started: Resource temporarily unavailable; the user's processes "
                                "and threads are limited to [0-9]+ \\(ulimit -u\\) \\(-1\\)\n$";
    // The driver asks for all its threads but its shader cache's, which it leaves out when the cache
    // is off: room for fewer than that leaves it short.
    std::vector<std::pair<size_t, std::string>> rows = {{driver, "^finished\n$"}};
    for (const size_t room : {size_t{0}, size_t{1}, size_t{driver / 2}})
        if (room + 1 < driver)
            rows.emplace_back(room, refused);
    for (const auto& [room, said] : rows) {
        SCOPED_TRACE(::testing::Message() << "room for " << room);
        EXPECT_EXIT(
            {
                ::alarm(60);
                if (!brimlow::test::LimitThreads(ThreadsOfThisProcess() + driver + 1))
                    std::_Exit(2);
                gRoomForTheDriver = room;
                try {
                    const auto device = std::make_shared<vkcore::Device>(vkcore::Settings{});
                    vkcore::Queue queue(device);
                    queue.Wait(queue.Submit(std::make_shared<vkcore::CommandList>(device), nullptr));
                    std::fprintf(stderr, "finished\n");
                } catch (const vkcore::Error& error) {
                    std::fprintf(stderr, "%s (%d)\n", error.what(), static_cast<int>(error.GetResult()));
                }
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), said);
    }
}

} // namespace
