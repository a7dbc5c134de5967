#pragma once

// Processes of a test in namespaces of their own, as containers run them: a new PID namespace, where
// the first process is one the kernel ends by no signal left to its default action, and a new mount
// namespace, where the test mounts what it needs without touching the machine's mounts. Where this
// process is not root, or is a root without the right to make them (as in a container), they are
// made in a new user namespace too, whose root is this user. A machine's policy may refuse that user
// namespace its map (Ubuntu's AppArmor lets a user make one but holds every capability there back):
// such a namespace cannot be used, and the starters say so, as they say where none can be made, for
// the test to skip.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::test {

namespace detail {

// A write to a file of /proc that maps a new user namespace.
struct ProcWrite {
    const char* file;
    std::string text;
};

// What maps a new user namespace's root to this process's user and group, in the order written.
// Made before the namespace is entered, where this process's own ids are still the ones to map.
using RootMap = std::array<ProcWrite, 3>;

inline RootMap MapToThisUser()
{
    return {{{"/proc/self/uid_map", "0 " + std::to_string(::geteuid()) + " 1"},
             {"/proc/self/setgroups", "deny"},
             {"/proc/self/gid_map", "0 " + std::to_string(::getegid()) + " 1"}}};
}

// Where writing a map failed: the write (-1: none failed), whether at its open, and the error.
struct MapFailure {
    int write = -1;
    bool atTheOpen = false;
    int error = 0;
};

// Writes the map; allocates nothing, as the child of a process with threads must not.
inline MapFailure WriteMap(const RootMap& map)
{
    for (int index = 0; index < int(map.size()); ++index) {
        const ProcWrite& write = map[size_t(index)];
        const int file = ::open(write.file, O_WRONLY | O_CLOEXEC);
        if (file < 0)
            return {index, true, errno};
        const ssize_t written = ::write(file, write.text.data(), write.text.size());
        const int error = written < 0 ? errno : EIO;
        ::close(file);
        if (written != ssize_t(write.text.size()))
            return {index, false, error};
    }
    return {};
}

inline std::string WhyUnmapped(const RootMap& map, const MapFailure& failure)
{
    return std::string("a new user namespace cannot be mapped here: ") + (failure.atTheOpen ? "opening " : "writing ") +
           map[size_t(failure.write)].file + " failed: " + std::strerror(failure.error);
}

struct FirstProcessStart {
    int (*run)(void*);
    void* argument;
    bool inANewUserNamespace;
    const RootMap* map;
    int told[2]; // the pipe the child tells its map's failure on, closed before it runs
};

inline int BeginFirstProcess(void* start)
{
    const auto& begun = *static_cast<const FirstProcessStart*>(start);
    const MapFailure failure = begun.inANewUserNamespace ? WriteMap(*begun.map) : MapFailure{};
    if (failure.write >= 0 && ::write(begun.told[1], &failure, sizeof(failure)) != sizeof(failure))
        ::_exit(125);
    ::close(begun.told[0]);
    ::close(begun.told[1]);
    if (failure.write >= 0)
        ::_exit(126);
    return begun.run(begun.argument);
}

} // namespace detail

// A child started as the first process of a new PID namespace: its id as this process sees it, or -1
// and why none could be started.
struct FirstProcess {
    pid_t id = -1;
    std::string refusal;
};

// Starts a child that runs `run(argument)` and exits with what it returns, as the first process of a
// new PID namespace: as fork does, with a copy of this process's memory, and its end is this
// process's to wait for. Returns once the child has its namespace, and before it runs.
inline FirstProcess StartAsFirstProcessOfANewPidNamespace(int (*run)(void*), void* argument)
{
    const detail::RootMap map = detail::MapToThisUser();
    detail::FirstProcessStart start{run, argument, false, &map, {-1, -1}};
    if (::pipe2(start.told, O_CLOEXEC) != 0)
        return {-1, std::string("no pipe to the child: ") + std::strerror(errno)};
    std::vector<char> stack(1 << 20); // the child's own copy of it, since the two share no memory
    pid_t child = ::geteuid() == 0 ? ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(),
                                             CLONE_NEWPID | SIGCHLD, &start)
                                   : -1;
    if (child < 0) {
        start.inANewUserNamespace = true;
        child = ::clone(&detail::BeginFirstProcess, stack.data() + stack.size(), CLONE_NEWPID | CLONE_NEWUSER | SIGCHLD,
                        &start);
    }
    const int error = errno;
    ::close(start.told[1]);
    detail::MapFailure failure;
    const bool told = child > 0 && ::read(start.told[0], &failure, sizeof(failure)) == sizeof(failure);
    ::close(start.told[0]);
    if (child < 0)
        return {-1, std::string("no PID namespace can be made here: ") + std::strerror(error)};
    if (!told)
        return {child, {}};
    ::waitpid(child, nullptr, 0);
    return {-1, detail::WhyUnmapped(map, failure)};
}

// Moves this process, which must have one thread (a child the test forked), into a new mount
// namespace whose mounts change no other process's; why it cannot, or empty where it did.
inline std::string EnterANewMountNamespace()
{
    const detail::RootMap map = detail::MapToThisUser();
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWNS | CLONE_NEWUSER) != 0)
            return std::string("no mount namespace can be made here: ") + std::strerror(errno);
        const detail::MapFailure failure = detail::WriteMap(map);
        if (failure.write >= 0)
            return detail::WhyUnmapped(map, failure);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the new namespace's mounts cannot be made its own: ") + std::strerror(errno);
    return {};
}

// Mounts `folder` read-only over itself, in a mount namespace of this process's own
// (EnterANewMountNamespace); why it cannot, or empty where it did.
inline std::string MountReadOnly(const std::filesystem::path& folder)
{
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0)
        return {};
    return folder.string() + " cannot be mounted read-only: " + std::strerror(errno);
}

} // namespace brimlow::test
