#pragma once

// The processor time a piece of work takes on the calling thread, for tests of how a cost grows with
// its input: a ratio between two sizes measured in one run, never an absolute time.

#include <time.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace brimlow::test {

// The least processor time, in seconds, that `work` takes on the calling thread in `runs` runs.
// Other processes' load lengthens a run's wall time, seldom its thread's processor time; the least
// of a few runs leaves out what the load does add (a cache shared with them, a slower processor).
inline double LeastThreadSeconds(const std::function<void()>& work, int runs = 5)
{
    const auto now = [] {
        timespec time{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
    };
    double least = std::numeric_limits<double>::max();
    for (int run = 0; run < runs; ++run) {
        const double start = now();
        work();
        least = std::min(least, now() - start);
    }
    return least;
}

} // namespace brimlow::test
