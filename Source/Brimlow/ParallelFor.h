#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace splat {

// Number of threads ParallelFor uses: the machine's hardware threads (at least 1).
size_t WorkerCount();

// Runs body(begin, end) over the pieces of [0, count), each at least `grain` items long, on up to
// WorkerCount() threads (the calling thread among them), and returns when every piece is done.
// The threads live only for this call: the system keeps no threads of its own between calls.
// Pieces are handed out dynamically, so uneven work balances. When pieces throw, the first
// exception is rethrown after all threads have joined; pieces not yet started are skipped.
void ParallelFor(size_t count, size_t grain, const std::function<void(size_t begin, size_t end)>& body);

// Sorts the items by `less` with ParallelFor: parts sorted at once, then merged pairwise. The
// order of equal items is unspecified, so `less` should be a total order for a determined result.
template <class Vector, class Less>
void ParallelSort(Vector& items, Less less)
{
    const size_t count = items.size();
    size_t parts = 1;
    while (parts < WorkerCount() && count / (parts * 2) >= 16384)
        parts *= 2;
    if (parts == 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    const auto bound = [&](size_t part) { return count * part / parts; };
    ParallelFor(parts, 1, [&](size_t begin, size_t end) {
        for (size_t part = begin; part < end; ++part)
            std::sort(items.begin() + bound(part), items.begin() + bound(part + 1), less);
    });
    Vector scratch(count);
    Vector* from = &items;
    Vector* to = &scratch;
    for (size_t width = 1; width < parts; width *= 2) {
        ParallelFor(parts / (2 * width), 1, [&](size_t begin, size_t end) {
            for (size_t pair = begin; pair < end; ++pair) {
                const size_t first = bound(pair * 2 * width);
                const size_t middle = bound(pair * 2 * width + width);
                const size_t last = bound(pair * 2 * width + 2 * width);
                std::merge(from->begin() + first, from->begin() + middle, from->begin() + middle,
                           from->begin() + last, to->begin() + first, less);
            }
        });
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(*from);
}

} // namespace splat
