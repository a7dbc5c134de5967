#pragma once

// Processes of a test that take a store's lock (StandInFiles/StoreLock.h) as other processes do:
// forked from the test, so that they find what it holds.

#include <StandInFiles/StoreLock.h>

#include "support/ChildProcess.h"
#include "support/Namespaces.h"

#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace brimlow::test {

// Takes the lock of the store at the path `store` as a stand-in takes it, through its folder reached
// (made where missing) under the rule for links.
inline std::optional<standin::StoreLock> TakeLock(const std::filesystem::path& store, std::string& unusable,
                                                  std::chrono::milliseconds wait)
{
    const auto folder = standin::StoreFolder::Reach(store.parent_path(), standin::MissingFolders::Make);
    return standin::StoreLock::Take(folder, store.filename(), unusable, wait);
}

// Why the lock file of the store at the path `store` cannot be used (StoreLock::Unusable).
inline std::string UnusableLock(const std::filesystem::path& store)
{
    const auto folder = standin::StoreFolder::Reach(store.parent_path(), standin::MissingFolders::Make);
    return standin::StoreLock::Unusable(folder, store.filename());
}

// Whether a child process, started while the caller holds what it holds, could take the lock of
// `store` within `wait`.
inline bool AnotherProcessTakes(const std::filesystem::path& store, std::chrono::milliseconds wait)
{
    ChildProcess child([&] {
        std::string unusable;
        return TakeLock(store, unusable, wait).has_value();
    });
    child.Go();
    return child.Wait();
}

// What `work` answers in a child process, forked from the test: what it holds, the child finds held.
inline std::string AnsweredByAChild(const std::function<std::string()>& work)
{
    int answer[2];
    if (::pipe(answer) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const std::string answered = work();
        const bool written = ::write(answer[1], answered.data(), answered.size()) == ssize_t(answered.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    std::string found;
    char bytes[512];
    for (ssize_t count; (count = ::read(answer[0], bytes, sizeof(bytes))) > 0;)
        found.append(bytes, static_cast<size_t>(count));
    ::close(answer[0]);
    ::waitpid(child, nullptr, 0);
    return found;
}

// What `work` answers in a child process without the root user's privileges over files but the
// capabilities `kept` (CAP_FOWNER, ...); "privileges kept" where they cannot be given up.
inline std::string AnsweredWithoutPrivileges(const std::function<std::string()>& work,
                                             std::initializer_list<int> kept = {})
{
    return AnsweredByAChild([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct capabilities[2] = {};
        for (const int capability : kept) {
            capabilities[CAP_TO_INDEX(capability)].effective |= CAP_TO_MASK(capability);
            capabilities[CAP_TO_INDEX(capability)].permitted |= CAP_TO_MASK(capability);
        }
        return ::syscall(SYS_capset, &header, capabilities) == 0 ? work() : std::string("privileges kept");
    });
}

// What `work` answers in a child process that finds `folder` mounted read-only; "no mount: REASON"
// where the child cannot mount it so.
inline std::string AnsweredOnAReadOnlyMount(const std::filesystem::path& folder,
                                            const std::function<std::string()>& work)
{
    return AnsweredByAChild([&] {
        std::string refusal = EnterANewMountNamespace();
        if (refusal.empty())
            refusal = MountReadOnly(folder);
        return refusal.empty() ? work() : "no mount: " + refusal;
    });
}

// A user that a child process of the test runs as: its id, its primary group and the other groups
// it is a member of.
struct User {
    uid_t id;
    gid_t group;
    std::vector<gid_t> groups;
};

// What `work` answers in a child process that runs as `user`, with `umask`; "not that user: REASON"
// where the child cannot become it (only the root user may).
inline std::string AnsweredAs(const User& user, mode_t umask, const std::function<std::string()>& work)
{
    return AnsweredByAChild([&] {
        if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.group) != 0 ||
            ::setuid(user.id) != 0)
            return std::string("not that user: ") + std::strerror(errno);
        ::umask(umask);
        return work();
    });
}

// Why a child process cannot run as each of `users` here (only a root user may, and in a user
// namespace only as users and groups it maps); empty where it can.
inline std::string WhyNotAs(std::initializer_list<User> users)
{
    for (const User& user : users) {
        const std::string answer = AnsweredAs(user, 022, [] { return std::string(); });
        if (!answer.empty())
            return "processes cannot run as other users here (" + answer + ")";
    }
    return {};
}

// Refuses every change of a file's mode to this process from now on (as a file system without modes
// refuses it), so that a file it makes keeps the mode it was made with; false where it cannot.
inline bool RefuseModeChanges()
{
    // The numbers are this architecture's: the test's own processes make only its native calls.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// What this process finds as it takes the lock of `store` without waiting: "taken", "held", or why
// its lock file cannot be used.
inline std::string TakenAtOnce(const std::filesystem::path& store)
{
    std::string unusable;
    const bool taken = TakeLock(store, unusable, std::chrono::milliseconds(0)).has_value();
    return !unusable.empty() ? unusable : taken ? "taken" : "held";
}

// What a child process without the root user's privileges over files (but `kept`) finds as it
// takes the lock of `store` without waiting (TakenAtOnce).
inline std::string TakenWithoutPrivileges(const std::filesystem::path& store, std::initializer_list<int> kept = {})
{
    return AnsweredWithoutPrivileges([&] { return TakenAtOnce(store); }, kept);
}

} // namespace brimlow::test
