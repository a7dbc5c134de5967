#pragma once

// A program that a test starts and waits for, with what it printed.

#include "support/ProgramEnvironment.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace brimlow::test {

// How a program ended and what it printed.
struct ProgramRun {
    int exitCode = -1;  // 128 plus the signal's number where a signal ended it; -1: not started
    std::string output; // standard output, and standard error when asked for
};

// Runs `words` (the program found on the PATH where its name has no folder) with `environment`
// ("NAME=value", the whole of it), its standard output and error together. `inChild` runs in the
// child before the program starts, with only async-signal-safe calls; where it returns false the
// child ends with 126.
template <typename InChild>
ProgramRun RunCapturingOutput(std::vector<std::string> words, std::vector<std::string> environment,
                              const InChild& inChild)
{
    const std::vector<char*> argv = ExecList(words);
    const std::vector<char*> envp = ExecList(environment);
    ProgramRun run;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) { // only async-signal-safe calls from here
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        if (!inChild())
            ::_exit(126);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::array<char, 4096> buffer{};
    for (ssize_t read; (read = ::read(output[0], buffer.data(), buffer.size())) != 0;) {
        if (read > 0)
            run.output.append(buffer.data(), static_cast<size_t>(read));
        else if (errno != EINTR)
            break;
    }
    ::close(output[0]);
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

inline ProgramRun RunCapturingOutput(std::vector<std::string> words, std::vector<std::string> environment)
{
    return RunCapturingOutput(std::move(words), std::move(environment), [] { return true; });
}

} // namespace brimlow::test
