#pragma once

// Keeps this process on one processor, in a process of the test's own (a death test): the threads
// it starts from then on inherit it.

#include <sched.h>

namespace brimlow::test {

// Keeps this process on the first processor it may run on now.
inline void RunOnOneProcessor()
{
    cpu_set_t processors;
    sched_getaffinity(0, sizeof(processors), &processors);
    int first = 0;
    while (!CPU_ISSET(first, &processors))
        ++first;
    CPU_ZERO(&processors);
    CPU_SET(first, &processors);
    sched_setaffinity(0, sizeof(processors), &processors);
}

} // namespace brimlow::test
