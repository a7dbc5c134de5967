#pragma once

// Limits the processes and threads of this process's user (ulimit -u), in a process of the test's
// own: a death test, or a child before it starts a program (only calls that are safe between fork
// and exec). The limit counts every process and thread of the user, and the system does not hold
// the root user to it: a test that runs as root gives the process a user of its own first, one
// that runs nothing else, so that the limit counts this process's threads alone. Run as another
// user, the limit counts all that user runs, so only a limit of 1 (no thread beside the process's
// main one) means the same there.

#include "support/BecomingAnotherUser.h"

#include <sys/resource.h>
#include <unistd.h>

#include <string>

namespace brimlow::test {

// Whether a limit of processes counts this process's threads alone once LimitThreads has set it.
inline bool ThreadLimitCountsOnlyThisProcess()
{
    return ::geteuid() == 0;
}

// The user of its own that LimitThreads makes a process of the test `test` where the test runs as
// root: far above the ids of accounts, with no groups, so that the test's runs, one at a time,
// share it and the files it makes.
inline uid_t UserOfItsOwn(pid_t test)
{
    return 0x40000000u + static_cast<uid_t>(test);
}

// Limits this process's user to `count` processes and threads; false when it cannot be done. As
// root, the process, a child of the test, first becomes the test's user of its own, which must reach
// `reach` (BecomeUser): the limit still holds for it, since only the privileges over resources and
// administration lift it.
inline bool LimitThreads(rlim_t count, const Reach& reach = Reach())
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    limit.rlim_cur = count;
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    return !ThreadLimitCountsOnlyThisProcess() || Became(BecomeUser(UserOfItsOwn(::getppid()), reach));
}

// Why a child of this test cannot limit its threads here (LimitThreads) and reach `reach`; empty
// where it can.
inline std::string WhyThreadsCannotBeLimited(const Reach& reach = Reach())
{
    if (!ThreadLimitCountsOnlyThisProcess())
        return {};
    const std::string why = WhyNotAsUser(UserOfItsOwn(::getpid()), reach);
    return why.empty() ? why : "a run under a limit of processes runs as a user of its own here: " + why;
}

} // namespace brimlow::test
