#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace brimlow::test {

// A child process of the test that runs `work` once the test lets it go, and exits with its answer
// (0 for true). Forked before the test takes what the child must find taken, so that the child
// starts from the state of the process before.
class ChildProcess {
public:
    explicit ChildProcess(std::function<bool()> work)
    {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        mPid = ::fork();
        if (mPid == 0) {
            ::close(pipe[1]);
            char go = 0;
            const bool gone = ::read(pipe[0], &go, 1) == 1;
            ::_exit(gone && work() ? 0 : 1);
        }
        ::close(pipe[0]);
        mGo = pipe[1];
    }
    ~ChildProcess()
    {
        if (mGo >= 0)
            ::close(mGo);
        if (mPid > 0 && !mStatus)
            Wait();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Go()
    {
        const char go = 1;
        if (::write(mGo, &go, 1) != 1)
            return;
    }

    // Whether the child has ended within `time`.
    bool EndsWithin(std::chrono::milliseconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        for (;;) {
            int status = 0;
            if (::waitpid(mPid, &status, WNOHANG) == mPid) {
                mStatus = status;
                return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // Waits for the end; whether the work answered true.
    bool Wait()
    {
        if (!mStatus) {
            int status = 0;
            ::waitpid(mPid, &status, 0);
            mStatus = status;
        }
        return WIFEXITED(*mStatus) && WEXITSTATUS(*mStatus) == 0;
    }

private:
    pid_t mPid = -1;
    int mGo = -1;
    std::optional<int> mStatus;
};

} // namespace brimlow::test
