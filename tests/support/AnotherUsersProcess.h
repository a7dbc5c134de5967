#pragma once

// A process of another user than the test's, waiting in a working folder of the test's choosing:
// procfs shows its own entries (/proc/PID/cwd, a link of the system's) as that user's.

#include "support/AnotherUsersFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace brimlow::test {

class AnotherUsersProcess {
public:
    // Starts the process in `folder`; only the root user may (WhyNot() says so elsewhere). It is
    // another user's once the constructor returns: it says so through a pipe, never by a wait.
    explicit AnotherUsersProcess(const std::filesystem::path& folder)
    {
        int ready[2];
        if (::geteuid() != 0 || ::pipe(ready) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(ready[0]);
            if (::chdir(folder.c_str()) != 0 || ::setresgid(kAnotherUser, kAnotherUser, kAnotherUser) != 0 ||
                ::setresuid(kAnotherUser, kAnotherUser, kAnotherUser) != 0 ||
                ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) // else procfs shows its entries as root's
                ::_exit(1);
            const char byte = 1;
            static_cast<void>(::write(ready[1], &byte, 1));
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        mStarted = mPid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }

    AnotherUsersProcess(const AnotherUsersProcess&) = delete;
    AnotherUsersProcess& operator=(const AnotherUsersProcess&) = delete;

    ~AnotherUsersProcess()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
    }

    // Why the process cannot serve here; empty where it can: it was started, and procfs lets this
    // process reach into it, which a root without CAP_SYS_PTRACE (a container's) may not.
    std::string WhyNot() const
    {
        if (::geteuid() != 0)
            return "only the root user may start a process of another user";
        if (!mStarted)
            return "a process of another user could not be started";
        const int folder = ::open(WorkingFolder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return WorkingFolder().string() + " cannot be reached (" + std::strerror(errno) +
                   "): procfs lets a process reach into another user's only with CAP_SYS_PTRACE";
        ::close(folder);
        return {};
    }

    // Its working folder as procfs gives it: a link of the system's, owned by the other user.
    std::filesystem::path WorkingFolder() const { return "/proc/" + std::to_string(mPid) + "/cwd"; }

private:
    pid_t mPid = -1;
    bool mStarted = false;
};

} // namespace brimlow::test
