#include "TestExecutors.h"

#include "Brimlow/MortonOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The rows by code, ties by row, as a plain stable sort gives them.
std::vector<uint32_t> ExpectedOrder(const splat::LargeVector<uint64_t>& codes)
{
    std::vector<uint32_t> order(codes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return codes[a] < codes[b]; });
    return order;
}

} // namespace

// Spread-out codes fall into many small buckets; a dense cluster into a few large ones (sorted
// with all threads); repeated codes keep file order.
TEST(MortonOrder, SortsByCodeWithTiesInFileOrder)
{
    std::mt19937_64 random(3);
    const brimlow::test::ThreadsExecutor threads(4);
    const uint64_t top = uint64_t(1) << 62;
    const struct {
        std::string name;
        size_t count;
        std::function<uint64_t()> code;
    } cases[] = {
        {"empty", 0, [&] { return uint64_t(0); }},
        {"one", 1, [&] { return top; }},
        {"spread", 200000, [&] { return random() >> 1; }},
        {"repeated", 100000, [&] { return (random() % 50) << 40; }},
        {"one cluster", 300000, [&] { return top + random() % 100000; }},
        {"all equal", 70000, [&] { return uint64_t(7); }},
    };
    for (const auto& c : cases) {
        splat::LargeVector<uint64_t> codes(c.count);
        for (uint64_t& code : codes)
            code = c.code();
        const std::vector<uint32_t> expected = ExpectedOrder(codes);
        for (const splat::Executor* executor : {&splat::CallingThread(), static_cast<const splat::Executor*>(&threads)}) {
            const splat::MortonOrdering ordering = splat::SortByCode(*executor, codes);
            ASSERT_TRUE(std::equal(ordering.mOrder.begin(), ordering.mOrder.end(), expected.begin(), expected.end()))
                << c.name;
            for (uint32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(ordering.mRank[ordering.mOrder[i]], i) << c.name;
        }
    }
}
