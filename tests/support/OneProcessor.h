#pragma once

// Keeps this process on one processor, in a process of the test's own (a death test): the threads
// it starts from then on inherit it. There a thread may also be made to run again the moment it is
// woken, before the thread that woke it goes on.

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Makes the calling thread a real-time one whose threads started from then on are not (they get
// the usual policy): on one processor, such a thread runs the moment one of them wakes it, and the
// waker goes on only once it waits again. False where the system refuses real-time scheduling (no
// CAP_SYS_NICE nor RLIMIT_RTPRIO, or a control group given no real-time time, as in many containers).
inline bool RunAheadOfLaterThreads()
{
    const sched_param lowestRealTime{sched_get_priority_min(SCHED_FIFO)};
    return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &lowestRealTime) == 0;
}

// Whether RunAheadOfLaterThreads may succeed here: tried by a child process, so that this process
// starts no thread for it (an ended thread leaves its stack and memory arena to the next).
inline bool MayRunAheadOfLaterThreads()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(RunAheadOfLaterThreads() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace brimlow::test
