#pragma once

// The processor time a piece of work takes on the calling thread, for tests of how a cost grows with
// the size of what it works on: a ratio of its costs at two sizes measured in one run, never an
// absolute time. Each cost is the least of a few runs, so that other processes' load (which stops
// the thread, not its clock) weighs little, each run started with caches that hold none of the
// work's memory, so that the work of the smaller size is not favoured for fitting in them. Work in
// proportion to its size costs as much a unit at either size; work that searches its objects for
// each of them (a cost that grows as the size squared) costs the sizes' ratio more a unit.

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace brimlow::test {

// The processor time this thread has taken, in seconds.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Fills the processor's caches with other memory than the work's, so that the work finds none of
// its own there at any size: a block larger than the caches, written through.
inline void LeaveCachesCold()
{
    static std::vector<char> block(size_t{64} << 20);
    static char round = 0;
    ++round;
    for (size_t at = 0; at < block.size(); at += 64)
        block[at] = round;
}

// The least processor time, in seconds, that `work` takes on the calling thread in `runs` runs,
// each started with caches that hold none of its memory.
inline double LeastThreadSeconds(const std::function<void()>& work, int runs = 5)
{
    double least = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        LeaveCachesCold();
        const double start = ThreadSeconds();
        work();
        least = std::min(least, ThreadSeconds() - start);
    }
    return least;
}

// How many times as much a unit of size costs at the larger size as at the smaller: about 1 for
// work in proportion to its size, the sizes' ratio for work that grows as its size squared.
inline double GrowthPerUnit(size_t small, double smallSeconds, size_t large, double largeSeconds)
{
    return (largeSeconds / static_cast<double>(large)) / (smallSeconds / static_cast<double>(small));
}

// The sizes' ratio the tests of costs measure at, and the growth per unit below which a cost is in
// proportion to its size: work that grows as its size squared costs up to thirty-two times as much a
// unit, less what is in proportion to the size beside it.
inline constexpr size_t kSizesRatio = 32;
inline constexpr double kMostGrowthInProportion = 5.0;

} // namespace brimlow::test
