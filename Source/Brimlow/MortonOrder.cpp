#include "Brimlow/MortonOrder.h"

#include "Brimlow/ParallelFor.h"

#include <algorithm>
#include <memory>
#include <utility>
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

uint32_t Bucket(uint64_t code) { return static_cast<uint32_t>(code >> kBucketShift); }

// The rows split into parts dealt on one thread each, so that each part counts and deals into
// counters of its own instead of counters shared (and contended) by all threads.
class Parts {
public:
    explicit Parts(size_t count)
        : mCount(count)
        , mParts(std::clamp<size_t>(count / 65536, 1, WorkerCount()))
        , mCursors(mParts * kBuckets, 0)
    {
    }

    // Counts the rows of each bucket per part, then sets each part's cursors to where its rows
    // of each bucket go: buckets in order, within a bucket the parts in order. Returns the first
    // position of each bucket (kBuckets + 1 entries, the last the count).
    std::vector<uint32_t> Count(const LargeVector<uint64_t>& codes)
    {
        ForEach([&](size_t part, size_t begin, size_t end) {
            uint32_t* counts = Cursors(part);
            for (size_t i = begin; i < end; ++i)
                ++counts[Bucket(codes[i])];
        });
        std::vector<uint32_t> starts(kBuckets + 1);
        uint32_t start = 0;
        for (size_t b = 0; b < kBuckets; ++b) {
            starts[b] = start;
            for (size_t part = 0; part < mParts; ++part)
                start += std::exchange(Cursors(part)[b], start);
        }
        starts[kBuckets] = start;
        return starts;
    }

    // Writes each row at its part's cursor for its bucket.
    void Deal(const LargeVector<uint64_t>& codes, uint32_t* order)
    {
        ForEach([&](size_t part, size_t begin, size_t end) {
            uint32_t* cursors = Cursors(part);
            for (size_t i = begin; i < end; ++i)
                order[cursors[Bucket(codes[i])]++] = static_cast<uint32_t>(i);
        });
    }

private:
    uint32_t* Cursors(size_t part) { return mCursors.data() + part * kBuckets; }

    template <class Body>
    void ForEach(const Body& body)
    {
        ParallelFor(mParts, 1, [&](size_t first, size_t last) {
            for (size_t part = first; part < last; ++part)
                body(part, mCount * part / mParts, mCount * (part + 1) / mParts);
        });
    }

    size_t mCount;
    size_t mParts;
    std::vector<uint32_t> mCursors; // per part, one per bucket
};

// Sorts the rows of one bucket by their keys and gives each its rank, the bucket's first
// position being `start`.
void SortBucket(const LargeVector<uint64_t>& codes, uint32_t* rows, size_t count, uint32_t start, uint32_t* ranks)
{
    const auto sort = [&](auto& keys) {
        for (size_t k = 0; k < count; ++k)
            keys[k] = {codes[rows[k]], rows[k]};
        if (count > kLargeBucket)
            ParallelSort(keys, std::less<Key>());
        else
            std::sort(keys.begin(), keys.end());
        for (size_t k = 0; k < count; ++k) {
            rows[k] = keys[k].mRow;
            ranks[keys[k].mRow] = start + static_cast<uint32_t>(k);
        }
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
    Parts parts(count);
    const std::vector<uint32_t> starts = parts.Count(codes);
    // Deal the rows into their buckets; each bucket is then sorted in full.
    parts.Deal(codes, ordering.mOrder.data());
    ParallelFor(kBuckets, 256, [&](size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b)
            if (starts[b + 1] > starts[b])
                SortBucket(codes, ordering.mOrder.data() + starts[b], starts[b + 1] - starts[b], starts[b],
                           ordering.mRank.data());
    });
    return ordering;
}

} // namespace splat
