#pragma once

// The program of the test's flavour held at moments the test names (tests/support/StopAt.cpp), so
// that the test acts exactly then: signals it, or changes its files and lets it go on.

#include "RunProgram.h"
#include "support/Flavour.h"
#include "support/Namespaces.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace brimlow::test {

// "LD_PRELOAD=..." that preloads StopAt into a program the test starts (PreloadVariable).
inline std::string StopAtPreload()
{
    return PreloadVariable(BRIMLOW_STOP_AT_LIBRARY);
}

// Where a program the test starts runs, beside its arguments.
struct Surroundings {
    std::filesystem::path errors = "/dev/null"; // where its standard error goes
    bool outputReaderGone = false;              // its standard output a pipe whose reader has gone, or nowhere
    bool firstOfANewPidNamespace = false;       // as a container started without an init runs it
};

// The program on the arguments, started as a shell starts a command (the signals' default actions,
// its standard output going nowhere, its standard error to `surroundings.errors`), with StopAt
// preloaded to hold it where `stopAt` says.
class StoppingProgram {
public:
    StoppingProgram(const std::vector<std::string>& arguments, const std::string& stopAt,
                    const Surroundings& surroundings = {})
        : mStopAt(stopAt)
    {
        int told[2] = {-1, -1};
        int go[2] = {-1, -1};
        int output[2] = {-1, -1}; // made only for an output whose reader has gone
        if (pipe2(told, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0 ||
            (surroundings.outputReaderGone && pipe2(output, O_CLOEXEC) != 0))
            return;
        mTold = told[0];
        mGo = go[1];
        const std::string program = std::string(brimlow::test::FlavourDir()) + "/bin/brimlow";
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const std::vector<char*> argv = ExecList(words);
        std::vector<std::string> variables = EnvironmentWith(
            {StopAtPreload(), "BRIMLOW_TEST_STOP_AT=" + stopAt, "BRIMLOW_TEST_STOP_TELL=" + std::to_string(told[1]),
             "BRIMLOW_TEST_STOP_GO=" + std::to_string(go[0])});
        const std::vector<char*> envp = ExecList(variables);
        if (surroundings.outputReaderGone)
            close(output[0]); // its reader gone before the program starts
        Start start{program.c_str(), argv.data(), envp.data(), surroundings.errors.c_str(), output[1], told[1], go[0]};
        if (surroundings.firstOfANewPidNamespace) {
            const FirstProcess first = StartAsFirstProcessOfANewPidNamespace(&Exec, &start);
            mChild = first.id;
            mStartRefusal = first.refusal;
        } else if ((mChild = fork()) == 0) {
            Exec(&start);
        } else if (mChild < 0) {
            mStartRefusal = std::string("the program cannot be started: ") + std::strerror(errno);
        }
        if (surroundings.outputReaderGone)
            close(output[1]);
        close(told[1]);
        close(go[0]);
    }

    ~StoppingProgram()
    {
        if (mChild > 0 && !mEnded) {
            kill(mChild, SIGKILL);
            waitpid(mChild, nullptr, 0);
        }
        close(mTold);
        close(mGo);
    }

    StoppingProgram(const StoppingProgram&) = delete;
    StoppingProgram& operator=(const StoppingProgram&) = delete;

    pid_t Pid() const { return mChild; }

    // Why the program could not be started (where it needs a namespace, none can be made or used
    // here); empty where it was.
    const std::string& StartRefusal() const { return mStartRefusal; }

    // Whether the program reached the (next) moment; false when it ended first.
    bool WaitForTheMoment()
    {
        char byte = 0;
        return mChild > 0 && read(mTold, &byte, 1) == 1;
    }

    // Lets a program paused at a moment ("pause:...") go on; false when it cannot be told.
    bool Go()
    {
        const char byte = 1;
        return write(mGo, &byte, 1) == 1;
    }

    // Sends the signal, lets a program held at its end end, and waits (WaitForTheEnd).
    int SignalAndWait(int signal)
    {
        kill(mChild, signal);
        if (mStopAt == "exit")
            syscall(SYS_tgkill, mChild, mChild, SIGUSR1); // to the main thread, held at the end
        return WaitForTheEnd();
    }

    // The wait status, or -1 when the program has not ended within a minute (and is killed).
    int WaitForTheEnd()
    {
        const int ended = static_cast<int>(syscall(SYS_pidfd_open, mChild, 0));
        pollfd poll{ended, POLLIN, 0};
        const bool inTime = ended >= 0 && ::poll(&poll, 1, 60000) == 1;
        close(ended);
        if (!inTime)
            return -1;
        int status = 0;
        waitpid(mChild, &status, 0);
        mEnded = true;
        return status;
    }

private:
    // What the child needs to start the program, made before it is started.
    struct Start {
        const char* program;
        char* const* argv;
        char* const* envp;
        const char* errors;
        int output; // -1: nowhere
        int told;
        int go;
    };

    // The child: the program in place of the test, with the surroundings a shell gives it.
    static int Exec(void* started)
    {
        const Start& start = *static_cast<const Start*>(started);
        const int output = start.output >= 0 ? start.output : open("/dev/null", O_WRONLY);
        const int error = open(start.errors, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        fcntl(start.told, F_SETFD, 0);
        fcntl(start.go, F_SETFD, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int signal = 1; signal < SIGRTMIN; ++signal)
            ::signal(signal, SIG_DFL);
        execve(start.program, start.argv, start.envp);
        _exit(127);
    }

    std::string mStopAt;
    int mTold = -1; // the reading end of the pipe StopAt tells the moment on
    int mGo = -1;   // the writing end of the pipe a paused StopAt waits on
    pid_t mChild = -1;
    std::string mStartRefusal;
    bool mEnded = false;
};

} // namespace brimlow::test
