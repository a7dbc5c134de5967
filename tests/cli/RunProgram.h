#pragma once

// The brimlow program of the test's flavour run as a user runs it.

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace brimlow::test {

struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output, and standard error when asked for
};

// The program of the test's flavour, or a copy of it elsewhere (`program`), which loads the plug-ins
// of its own ../lib.
inline std::string ProgramCommand(const std::string& arguments, const std::filesystem::path& program = {})
{
    return (program.empty() ? std::string(BRIMLOW_FLAVOUR_DIR) + "/bin/brimlow" : program.string()) + " " + arguments;
}

// Runs the program through the shell, in `folder` when one is given. `environment`: variables set
// for the run alone, as the shell takes them ("NAME=value ...").
inline ProgramRun RunProgram(const std::string& arguments, bool withErrors = true, const std::string& environment = "",
                             const std::filesystem::path& folder = {}, const std::filesystem::path& program = {})
{
    const std::string command = (folder.empty() ? "" : "cd '" + folder.string() + "' && ") + environment + " " +
                                ProgramCommand(arguments, program) + (withErrors ? " 2>&1" : " 2>/dev/null");
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), read);
    run.exitCode = WEXITSTATUS(pclose(pipe));
    return run;
}

// Runs the program after shell commands that set its surroundings up (limits, traps), with its
// standard error.
inline ProgramRun RunProgramAfter(const std::string& setup, const std::string& arguments)
{
    return RunProgram(arguments, true, setup);
}

// Runs the program with a terminal as its standard output and error, as a user at a terminal
// sees it: everything it writes, in order, with the terminal's line ends ("\r\n").
inline ProgramRun RunProgramOnTerminal(const std::string& arguments)
{
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", ProgramCommand(arguments).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ProgramRun run;
    if (child < 0)
        return run;
    std::array<char, 4096> buffer{};
    // Reading ends with EIO once the program and its children have closed the terminal.
    for (ssize_t read; (read = ::read(terminal, buffer.data(), buffer.size())) != 0;) {
        if (read > 0)
            run.output.append(buffer.data(), static_cast<size_t>(read));
        else if (errno != EINTR)
            break;
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace brimlow::test
