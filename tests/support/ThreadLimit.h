#pragma once

// Limits the processes and threads of this process's user (ulimit -u), in a process of the test's
// own: a death test, or a child before it starts a program (only calls that are safe between fork
// and exec). The limit counts every process and thread of the user, and the system does not hold
// the root user to it: a test that runs as root gives the process a user of its own first, one
// that runs nothing else, so that the limit counts this process's threads alone. Run as another
// user, the limit counts all that user runs, so only a limit of 1 (no thread beside the process's
// main one) means the same there.

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brimlow::test {

// Whether a limit of processes counts this process's threads alone once LimitThreads has set it.
inline bool ThreadLimitCountsOnlyThisProcess()
{
    return ::geteuid() == 0;
}

// Keeps, of root's privileges, only the reading of any file and the search of any folder, in this
// process and in the programs it runs, once it is another user (PR_SET_KEEPCAPS set before): the
// build and its programs may lie in a folder closed to other users (a clone made with mktemp -d).
// The limit of processes still holds: only the privileges over resources and administration lift it.
inline bool KeepReadingEveryFile()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    constexpr __u32 kReadSearch = 1u << CAP_DAC_READ_SEARCH;
    data[0] = {.effective = kReadSearch, .permitted = kReadSearch, .inheritable = kReadSearch};
    return ::syscall(SYS_capset, &header, data) == 0 &&
           ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_READ_SEARCH, 0, 0) == 0;
}

// Limits this process's user to `count` processes and threads; false when it cannot be done. As
// root, the process first becomes a user that no other process is, with no groups: far above the
// ids of accounts, and made of the process id of the test that started this process (its parent),
// so that the test's runs, one at a time, share the user and the files it makes; it keeps the
// reading of every file (KeepReadingEveryFile).
inline bool LimitThreads(rlim_t count)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    limit.rlim_cur = count;
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0)
        return false;
    if (!ThreadLimitCountsOnlyThisProcess())
        return true;
    const uid_t user = 0x40000000u + static_cast<uid_t>(::getppid());
    return ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 && ::setgroups(0, nullptr) == 0 &&
           ::setresgid(user, user, user) == 0 && ::setresuid(user, user, user) == 0 && KeepReadingEveryFile();
}

} // namespace brimlow::test
