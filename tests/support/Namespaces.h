#pragma once

// Processes of a test in namespaces of their own, as containers run them: a new PID namespace, where
// the first process is one the kernel ends by no signal left to its default action, and a new mount
// namespace, where the test mounts what it needs without touching the machine's mounts. Where this
// process is not root, or is a root without the right to make them (as in a container), they are
// made in a new user namespace too, whose root is this user.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::test {

namespace detail {

inline bool WriteProcFile(const char* name, const std::string& text)
{
    const int file = ::open(name, O_WRONLY | O_CLOEXEC);
    const bool written = file >= 0 && ::write(file, text.data(), text.size()) == ssize_t(text.size());
    return ::close(file) == 0 && written;
}

// Maps `user` and `group`, this process's before it entered a new user namespace, to that
// namespace's root.
inline bool MapToRoot(uid_t user, gid_t group)
{
    return WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") &&
           WriteProcFile("/proc/self/setgroups", "deny") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(group) + " 1");
}

struct FirstProcessStart {
    int (*run)(void*);
    void* argument;
    bool inANewUserNamespace;
    uid_t user;
    gid_t group;
};

inline int BeginFirstProcess(void* start)
{
    const auto& begun = *static_cast<const FirstProcessStart*>(start);
    if (begun.inANewUserNamespace && !MapToRoot(begun.user, begun.group))
        ::_exit(126);
    return begun.run(begun.argument);
}

} // namespace detail

// Starts a child that runs `run(argument)` and exits with what it returns, as the first process of a
// new PID namespace: as fork does, with a copy of this process's memory, and its end is this
// process's to wait for. The child's id as this process sees it, or -1 with errno where no PID
// namespace can be made.
inline pid_t StartAsFirstProcessOfANewPidNamespace(int (*run)(void*), void* argument)
{
    std::vector<char> stack(1 << 20); // the child's own copy of it, since the two share no memory
    detail::FirstProcessStart start{run, argument, false, ::geteuid(), ::getegid()};
    pid_t child = ::geteuid() == 0 ? ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(),
                                             CLONE_NEWPID | SIGCHLD, &start)
                                   : -1;
    if (child < 0) {
        start.inANewUserNamespace = true;
        child = ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(), CLONE_NEWPID | CLONE_NEWUSER | SIGCHLD,
                        &start);
    }
    return child;
}

// Moves this process, which must have one thread (a child the test forked), into a new mount
// namespace whose mounts change no other process's; false, with errno, where none can be made.
inline bool EnterANewMountNamespace()
{
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (user != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWNS | CLONE_NEWUSER) != 0 || !detail::MapToRoot(user, group))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Mounts `folder` read-only over itself, in a mount namespace of this process's own
// (EnterANewMountNamespace); false, with errno, where it cannot.
inline bool MountReadOnly(const std::filesystem::path& folder)
{
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

} // namespace brimlow::test
