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
    Parts(const Executor& executor, size_t count)
        : mExecutor(executor)
        , mCount(count)
        , mParts(std::clamp<size_t>(count / 65536, 1, WorkerCount(executor)))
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
        ParallelFor(mExecutor, mParts, 1, [&](size_t first, size_t last) {
            for (size_t part = first; part < last; ++part)
                body(part, mCount * part / mParts, mCount * (part + 1) / mParts);
        });
    }

    const Executor& mExecutor;
    size_t mCount;
    size_t mParts;
    std::vector<uint32_t> mCursors; // per part, one per bucket
};

// Sorts the rows of one bucket by their keys (in `keys`, resized to the bucket) and gives each its
// rank, the bucket's first position being `start`.
template <class Keys, class Sort>
void SortBucket(const LargeVector<uint64_t>& codes, uint32_t* rows, size_t count, uint32_t start, uint32_t* ranks,
                Keys& keys, const Sort& sort)
{
    keys.resize(count);
    for (size_t k = 0; k < count; ++k)
        keys[k] = {codes[rows[k]], rows[k]};
    sort(keys);
    for (size_t k = 0; k < count; ++k) {
        rows[k] = keys[k].mRow;
        ranks[keys[k].mRow] = start + static_cast<uint32_t>(k);
    }
}

} // namespace

MortonOrdering SortByCode(const Executor& executor, const LargeVector<uint64_t>& codes)
{
    const size_t count = codes.size();
    MortonOrdering ordering{LargeVector<uint32_t>(count), LargeVector<uint32_t>(count)};
    Parts parts(executor, count);
    const std::vector<uint32_t> starts = parts.Count(codes);
    // Deal the rows into their buckets; each bucket is then sorted in full: the small ones on
    // one thread each, the large ones (a dense cluster) one after another on all threads.
    parts.Deal(codes, ordering.mOrder.data());
    uint32_t* order = ordering.mOrder.data();
    uint32_t* ranks = ordering.mRank.data();
    const auto size = [&](size_t b) { return size_t(starts[b + 1] - starts[b]); };
    std::vector<std::vector<Key>> keys(WorkerCount(executor));
    ParallelForWorkers(executor, kBuckets, 256, [&](size_t worker, size_t begin, size_t end) {
        for (size_t b = begin; b < end; ++b)
            if (size(b) > 0 && size(b) <= kLargeBucket)
                SortBucket(codes, order + starts[b], size(b), starts[b], ranks, keys[worker],
                           [](std::vector<Key>& k) { std::sort(k.begin(), k.end()); });
    });
    for (size_t b = 0; b < kBuckets; ++b)
        if (size(b) > kLargeBucket) {
            LargeVector<Key> large;
            SortBucket(codes, order + starts[b], size(b), starts[b], ranks, large,
                       [&](LargeVector<Key>& k) { ParallelSort(executor, k, std::less<Key>()); });
        }
    return ordering;
}

} // namespace splat
