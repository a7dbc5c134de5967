#include "PluginBase/Misc/RangesManager.h"
#include "plugin-base/Render/ExpectThrow.h"

namespace {

using qe::RangesManager;
using Free = std::map<int32_t, int32_t>;

TEST(RangesManager, BumpsTheTopUntilFull)
{
    RangesManager ranges(10);
    EXPECT_EQ(ranges.GetRange(3), 0);
    EXPECT_EQ(ranges.GetRange(4), 3);
    EXPECT_EQ(ranges.GetRange(2), 7);
    EXPECT_EQ(ranges.GetTop(), 9);
    EXPECT_THROW_512(ranges.GetRange(2), "Failed to get range of size 2");
    EXPECT_EQ(ranges.GetTop(), 9);
}

// Cut from the end of a larger free run; neighbours merge; a run reaching the top returns to it.
TEST(RangesManager, ReusesMergesAndGivesBackToTheTop)
{
    RangesManager ranges(10);
    ranges.GetRange(3);
    ranges.GetRange(4);
    ranges.GetRange(2);
    ranges.ReleaseRange(3, 4);
    EXPECT_EQ(ranges.GetRange(1), 6);
    EXPECT_EQ(ranges.GetFreeRanges(), (Free{{3, 3}}));
    ranges.ReleaseRange(0, 3);
    EXPECT_EQ(ranges.GetFreeRanges(), (Free{{0, 6}}));
    ranges.ReleaseRange(7, 2);
    EXPECT_EQ(ranges.GetTop(), 7);
    ranges.ReleaseRange(6, 1);
    EXPECT_EQ(ranges.GetTop(), 0);
    EXPECT_TRUE(ranges.GetFreeRanges().empty());
}

TEST(RangesManager, BestFit)
{
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> mFree; // made by taking everything and releasing these
        int32_t mRequest;
        int32_t mExpected;
    };
    const Case cases[] = {
        {{{2, 4}, {10, 4}}, 4, 2},  // equal sizes: the lowest offset, handed out whole
        {{{2, 5}, {10, 3}}, 3, 10}, // the exact fit beats a larger run
        {{{2, 5}, {10, 3}}, 4, 3},  // only the larger run fits: cut from its end
    };
    for (const Case& c : cases) {
        RangesManager ranges(20);
        ranges.GetRange(20);
        for (const auto& [offset, count] : c.mFree)
            ranges.ReleaseRange(offset, count);
        EXPECT_EQ(ranges.GetRange(c.mRequest), c.mExpected);
    }
}

TEST(RangesManager, CallerErrors)
{
    RangesManager ranges(20);
    ranges.GetRange(20);
    ranges.ReleaseRange(2, 5);
    EXPECT_THROW_512(ranges.ReleaseRange(2, 5), "Register a size of a range with index of 2 for size of 5 twice");
    EXPECT_THROW_512(ranges.ReleaseRange(4, 2), "Failed to release already free space of a range");
    RangesManager other(20);
    other.GetRange(20);
    other.ReleaseRange(2, 5);
    EXPECT_THROW_512(other.ReleaseRange(2, 3), "Trying to release an already free range");
    RangesManager top(10);
    top.GetRange(4);
    EXPECT_THROW_512(top.ReleaseRange(2, 4), "Failed to release already free space of a range");
}

} // namespace
