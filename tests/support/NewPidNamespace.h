#pragma once

// A child process started as a container runtime starts a container's first process: with the id 1
// of a new PID namespace, where the kernel ends it by no signal left to its default action.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace brimlow::test {

namespace detail {

struct FirstProcessStart {
    int (*run)(void*);
    void* argument;
    uid_t user; // this process's, mapped to the root of a new user namespace; -1: none is made
    gid_t group;
};

inline bool WriteProcFile(const char* name, const std::string& text)
{
    const int file = ::open(name, O_WRONLY | O_CLOEXEC);
    const bool written = file >= 0 && ::write(file, text.data(), text.size()) == ssize_t(text.size());
    return ::close(file) == 0 && written;
}

inline int BeginFirstProcess(void* start)
{
    const auto& begun = *static_cast<const FirstProcessStart*>(start);
    if (begun.user != static_cast<uid_t>(-1) &&
        !(WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(begun.user) + " 1") &&
          WriteProcFile("/proc/self/setgroups", "deny") &&
          WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(begun.group) + " 1")))
        ::_exit(126);
    return begun.run(begun.argument);
}

} // namespace detail

// Starts a child that runs `run(argument)` and exits with what it returns, as the first process of a
// new PID namespace: as fork does, with a copy of this process's memory, and its end is this
// process's to wait for. Where the PID namespace alone cannot be made (no root, or a root without
// the right to make one, as in a container), in a new user namespace too, whose root is this user.
// The child's id as this process sees it, or -1 with errno where neither can be made.
inline pid_t StartAsFirstProcessOfANewPidNamespace(int (*run)(void*), void* argument)
{
    std::vector<char> stack(1 << 20); // the child's own copy of it, since the two share no memory
    detail::FirstProcessStart start{run, argument, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
    pid_t child = ::geteuid() == 0 ? ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(),
                                             CLONE_NEWPID | SIGCHLD, &start)
                                   : -1;
    if (child < 0) {
        start.user = ::geteuid();
        start.group = ::getegid();
        child = ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(), CLONE_NEWPID | CLONE_NEWUSER | SIGCHLD,
                        &start);
    }
    return child;
}

} // namespace brimlow::test
