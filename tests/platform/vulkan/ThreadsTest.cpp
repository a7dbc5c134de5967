#include "VulkanCore/Threads.h"
#include "support/ContainerShapes.h"
#include "support/ThreadLimit.h"
#include "support/ThreadsCannotStart.h"
#include "support/ThreadsTakingTheRoom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>

namespace {

// A thread the limit of processes (ulimit -u) refused names it, also once the threads that took
// the room have ended (another program of the user, gone by the time the failure is told). Not
// where the thread's stack could not be had, which the system answers alike, nor for another
// error, nor for root, whom the system does not hold to the limit. In a process of its own, first
// as root and then as a user of its own.
TEST(ThreadsUnderLimits, TheLimitOfProcessesIsNamedWhereItRefusedAThread)
{
    if (!brimlow::test::ThreadLimitCountsOnlyThisProcess())
        GTEST_SKIP() << "the limit of processes counts every process of this user";
    if (const std::string why = brimlow::test::WhyThreadsCannotBeLimited(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rlimit limit{};
            ::getrlimit(RLIMIT_NPROC, &limit);
            limit.rlim_cur = brimlow::test::ThreadsOfThisProcess() + 2;
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
                std::_Exit(2);
            std::fprintf(stderr, "%s\n", vkcore::ThreadStartFailure(EAGAIN).c_str());
            if (!brimlow::test::LimitThreads(limit.rlim_cur))
                std::_Exit(2);
            const int refused = brimlow::test::ThreadsTakingTheRoom().Failure();
            std::fprintf(stderr, "%s\n", vkcore::ThreadStartFailure(refused).c_str());
            {
                const brimlow::test::ThreadsCannotStart noStacks;
                std::fprintf(stderr, "%s\n", vkcore::ThreadStartFailure(EAGAIN).c_str());
            }
            std::fprintf(stderr, "%s\n", vkcore::ThreadStartFailure(EINVAL).c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^Resource temporarily unavailable\n"
        "Resource temporarily unavailable; the user's processes and threads are limited to [0-9]+ \\(ulimit -u\\)\n"
        "Resource temporarily unavailable\n"
        "Invalid argument\n$");
}

// A death test under a limit of processes, which runs as a user of its own where the tests run as
// root, run again as the root of a container runtime's default shape (support/ContainerShapes.h).
// The others under that limit ask the same of the machine.
TEST(VulkanCoreAsAContainersRoot, TheTestsOfItsRightsPassOrSkipSayingWhy)
{
    brimlow::test::ExpectPassingAsAContainersRoot(brimlow::test::ContainerShape::RuntimesDefault,
                                                  {"ThreadsUnderLimits.TheLimitOfProcessesIsNamedWhereItRefusedAThread"});
}

} // namespace
