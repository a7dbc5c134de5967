#include "Brimlow/MortonOrder.h"

#include "Brimlow/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace splat {

namespace {

// Buckets by the top 16 of the 63 code bits: about a dozen rows each for a million spread-out
// splats, a few large ones for a dense cluster (sorted with all threads).
constexpr int kBucketBits = 16;
constexpr int kBucketShift = 63 - kBucketBits;
constexpr size_t kBuckets = size_t(1) << kBucketBits;
constexpr size_t kLargeBucket = 1 << 16;

struct Key {
    uint64_t mCode;
    uint32_t mRow;
};

bool operator<(const Key& a, const Key& b) { return a.mCode != b.mCode ? a.mCode < b.mCode : a.mRow < b.mRow; }

// The first position of each bucket in the order (kBuckets + 1 entries, the last the count).
std::vector<uint32_t> BucketStarts(const LargeVector<uint64_t>& codes)
{
    const auto counts = std::make_unique<std::atomic<uint32_t>[]>(kBuckets);
    ParallelFor(codes.size(), 65536, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            counts[codes[i] >> kBucketShift].fetch_add(1, std::memory_order_relaxed);
    });
    std::vector<uint32_t> starts(kBuckets + 1);
    uint32_t start = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
        starts[b] = start;
        start += counts[b].load(std::memory_order_relaxed);
    }
    starts[kBuckets] = start;
    return starts;
}

// Sorts the rows order[begin, end) of one bucket by their keys.
void SortBucket(const LargeVector<uint64_t>& codes, uint32_t* rows, size_t count)
{
    const auto sort = [&](auto& keys) {
        for (size_t k = 0; k < count; ++k)
            keys[k] = {codes[rows[k]], rows[k]};
        if (count > kLargeBucket)
            ParallelSort(keys, std::less<Key>());
        else
            std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < count; ++k)
            rows[k] = keys[k].mRow;
    };
    if (count > kLargeBucket) {
        LargeVector<Key> keys(count);
        sort(keys);
        return;
    }
    thread_local std::vector<Key> keys;
    keys.resize(count);
    sort(keys);
}

} // namespace

MortonOrdering SortByCode(const LargeVector<uint64_t>& codes)
{
    const size_t count = codes.size();
    MortonOrdering ordering{LargeVector<uint32_t>(count), LargeVector<uint32_t>(count)};
    const std::vector<uint32_t> starts = BucketStarts(codes);
    {
        // Deal the rows into their buckets, in any order: each bucket is sorted in full next.
        const auto cursors = std::make_unique<std::atomic<uint32_t>[]>(kBuckets);
        for (size_t b = 0; b < kBuckets; ++b)
            cursors[b].store(starts[b], std::memory_order_relaxed);
        ParallelFor(count, 65536, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                ordering.mOrder[cursors[codes[i] >> kBucketShift].fetch_add(1, std::memory_order_relaxed)] =
                    static_cast<uint32_t>(i);
        });
    }
    ParallelFor(kBuckets, 256, [&](size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b)
            if (starts[b + 1] - starts[b] > 1)
                SortBucket(codes, ordering.mOrder.data() + starts[b], starts[b + 1] - starts[b]);
    });
    ParallelFor(count, 65536, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            ordering.mRank[ordering.mOrder[i]] = static_cast<uint32_t>(i);
    });
    return ordering;
}

} // namespace splat
