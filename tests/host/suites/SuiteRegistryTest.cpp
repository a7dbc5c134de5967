// The host's table of suites, as the plug-ins acquire and release them.
#include "BrimlowHost/suites/SuiteRegistry.h"
#include "support/ReplacedNew.h"

#include <gtest/gtest.h>

namespace {

using namespace brimlow::host;

TEST(SuiteRegistry, CountsAcquisitionsAndRefusesUnknownSuites)
{
    SuiteRegistry registry;
    const int table = 0;
    registry.Add("Some Suite", 3, &table);
    const void* suite = nullptr;
    EXPECT_EQ(registry.Acquire("Some Suite", 2, &suite), kSPSuiteNotFoundError);
    EXPECT_EQ(suite, nullptr);
    EXPECT_EQ(registry.Acquire("Some Suite", 3, &suite), kSPNoError);
    EXPECT_EQ(suite, &table);
    EXPECT_EQ(registry.GetOutstanding(), 1);
    EXPECT_EQ(registry.Release("Some Suite", 3), kSPNoError);
    EXPECT_EQ(registry.Release("Some Suite", 3), kSPSuiteNotFoundError); // more releases than acquisitions
    EXPECT_EQ(registry.GetOutstanding(), 0);
}

// A suite is acquired and released where memory has run out: a plug-in's drawing or event then
// fails for want of memory where it allocates, never because a suite seemed missing.
TEST(SuiteRegistry, ASuiteIsAcquiredAndReleasedWhereMemoryRunsOut)
{
    SuiteRegistry registry;
    const int suite = 0;
    registry.Add("PF Effect Custom UI Suite", 2, &suite);
    const void* acquired = nullptr;
    {
        const brimlow::test::AllocationsFailAfter shortage(0);
        EXPECT_EQ(registry.Acquire("PF Effect Custom UI Suite", 2, &acquired), kSPNoError);
        EXPECT_EQ(registry.Release("PF Effect Custom UI Suite", 2), kSPNoError);
    }
    EXPECT_EQ(acquired, &suite);
}

} // namespace
