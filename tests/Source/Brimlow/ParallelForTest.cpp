#include "Brimlow/ByteVector.h"
#include "Brimlow/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>

TEST(ParallelFor, VisitsEveryIndexOnceAndPassesOnTheFirstError)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(1000), size_t(1000003)}) {
        std::vector<std::atomic<int>> visits(count);
        splat::ParallelFor(count, 1000, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                ++visits[i];
        });
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i], 1) << count << " " << i;
    }
    EXPECT_THROW(splat::ParallelFor(100000, 10, [](size_t begin, size_t) {
                     if (begin >= 50000)
                         throw std::runtime_error("piece failed");
                 }),
                 std::runtime_error);
}

TEST(ParallelSort, MatchesStdSort)
{
    struct Key {
        uint32_t mCode;
        uint32_t mIndex;
        bool operator==(const Key&) const = default;
    };
    const auto less = [](const Key& a, const Key& b) { return a.mCode != b.mCode ? a.mCode < b.mCode : a.mIndex < b.mIndex; };
    std::mt19937 random(5);
    // Sizes around the parts' edges; few distinct codes, so that merges meet many equal codes.
    for (const size_t count : {size_t(0), size_t(5), size_t(32768 + 3), size_t(300007), size_t(1 << 20)}) {
        splat::LargeVector<Key> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = {uint32_t(random() % 1000), uint32_t(i)};
        std::vector<Key> expected(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end(), less);
        splat::ParallelSort(keys, less);
        ASSERT_TRUE(std::equal(keys.begin(), keys.end(), expected.begin(), expected.end())) << count;
    }
}
