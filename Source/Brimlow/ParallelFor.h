#pragma once

#include "Brimlow/Executor.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace splat {

// Runs body(worker, begin, end) over pieces of [0, count), each at least `grain` items long, on
// the executor's threads, and returns when every piece is done. Pieces are handed out
// dynamically, each a share of what is left (large first, small at the end), so uneven work and
// a thread the system stops for a while balance out. `worker` is below WorkerCount(executor) and
// a worker runs its pieces one after another, so a body may keep scratch space per worker. The
// calling thread does whatever the executor leaves undone: at worst every piece. When pieces
// throw, the first exception is rethrown once no thread works on the call any more; pieces not
// yet started are skipped. A body must not call ParallelFor itself: a host may refuse to nest.
using PieceBody = std::function<void(size_t worker, size_t begin, size_t end)>;
void ParallelForWorkers(const Executor& executor, size_t count, size_t grain, const PieceBody& body);

// The same without the worker's number.
void ParallelFor(const Executor& executor, size_t count, size_t grain,
                 const std::function<void(size_t begin, size_t end)>& body);

// The workers that a ParallelFor on the executor may use: its threads.
inline size_t WorkerCount(const Executor& executor) { return std::max<size_t>(1, executor.ThreadCount()); }

// The number of elements of `a` among the first k of the merge of a and b, where equal
// elements of a come first (the merge-path split of the two sorted ranges).
template <class Iterator, class Less>
size_t MergeSplit(Iterator a, size_t aCount, Iterator b, size_t bCount, size_t k, Less less)
{
    size_t low = k > bCount ? k - bCount : 0;
    size_t high = std::min(k, aCount);
    while (low < high) {
        const size_t taken = (low + high) / 2;
        if (!less(b[k - taken - 1], a[taken]))
            low = taken + 1; // a[taken] belongs before b[k - taken - 1]: take more of a
        else
            high = taken;
    }
    return low;
}

// Sorts the items by `less` with ParallelFor: parts sorted at once, then merged pairwise, each
// merge cut into pieces along its merge path so that every level keeps all threads busy. The
// order of equal items is unspecified, so `less` should be a total order for a determined result.
template <class Vector, class Less>
void ParallelSort(const Executor& executor, Vector& items, Less less)
{
    const size_t count = items.size();
    size_t parts = 1;
    while (parts < WorkerCount(executor) && count / (parts * 2) >= 16384)
        parts *= 2;
    if (parts == 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto bound = [&](size_t part) { return count * part / parts; };
    ParallelFor(executor, parts, 1, [&](size_t begin, size_t end) {
        for (size_t part = begin; part < end; ++part)
            std::sort(items.begin() + bound(part), items.begin() + bound(part + 1), less);
    });
    Vector scratch(count);
    Vector* from = &items;
    Vector* to = &scratch;
    for (size_t width = 1; width < parts; width *= 2) {
        const size_t merges = parts / (2 * width);
        const size_t pieces = std::max<size_t>(1, parts / merges); // pieces per merge
        ParallelFor(executor, merges * pieces, 1, [&](size_t begin, size_t end) {
            for (size_t job = begin; job < end; ++job) {
                const size_t merge = job / pieces;
                const size_t piece = job % pieces;
                const size_t first = bound(merge * 2 * width);
                const size_t middle = bound(merge * 2 * width + width);
                const size_t last = bound(merge * 2 * width + 2 * width);
                const auto a = from->begin() + first;
                const auto b = from->begin() + middle;
                const size_t aCount = middle - first, bCount = last - middle;
                const size_t k0 = (last - first) * piece / pieces;
                const size_t k1 = (last - first) * (piece + 1) / pieces;
                const size_t a0 = MergeSplit(a, aCount, b, bCount, k0, less);
                const size_t a1 = MergeSplit(a, aCount, b, bCount, k1, less);
                std::merge(a + a0, a + a1, b + (k0 - a0), b + (k1 - a1), to->begin() + first + k0, less);
            }
        });
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(*from);
}

} // namespace splat
