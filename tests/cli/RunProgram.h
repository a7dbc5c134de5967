#pragma once

// The brimlow program of the test's flavour run as a user runs it.

#include "support/Capabilities.h"
#include "support/Flavour.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramRun.h"
#include "support/ThreadLimit.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace brimlow::test {

// The program of the test's flavour, or a copy of it elsewhere (`program`), which loads the plug-ins
// of its own ../lib.
inline std::string ProgramCommand(const std::string& arguments, const std::filesystem::path& program = {})
{
    return (program.empty() ? std::string(brimlow::test::FlavourDir()) + "/bin/brimlow" : program.string()) + " " + arguments;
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

// A variable ("NAME=value") as a shell command line sets it for a command: its value quoted, so that
// a list in it (the libraries a sanitizer's lane preloads, and the test's) stays one word.
inline std::string ShellAssignment(const std::string& variable)
{
    const size_t equals = variable.find('=');
    return variable.substr(0, equals + 1) + "'" + variable.substr(equals + 1) + "'";
}

// The command before the program that runs it without the root user's rights to read and write any
// file and search any folder, where the test runs as root; none otherwise.
inline std::string WithoutRootsFileRights()
{
    std::string command;
    if (geteuid() == 0)
        for (const std::string& word : WithoutCapabilities({"dac_override", "dac_read_search"}))
            command += word + " ";
    return command;
}

// Runs the program after shell commands that set its surroundings up (limits, traps), with its
// standard error.
inline ProgramRun RunProgramAfter(const std::string& setup, const std::string& arguments)
{
    return RunProgram(arguments, true, setup);
}

// A process limit of a run: a resource of setrlimit and its soft limit (RLIM_INFINITY: none).
struct ProcessLimit {
    int resource;
    rlim_t value;
};

// What the program run on `arguments` in `folder` with `environment` (RunProgramUnderLimits) must
// reach: what every run does (PlacesOfARun), and the files and folders its arguments name.
inline Reach ReachOfTheProgram(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                               const std::vector<std::string>& environment)
{
    std::vector<std::filesystem::path> places =
        PlacesOfARun(std::string(brimlow::test::FlavourDir()) + "/bin/brimlow", folder, EnvironmentWith(environment));
    for (const std::string& argument : arguments)
        if (!argument.empty() && std::filesystem::exists(folder / argument))
            places.push_back(folder / argument);
    return Reach(places);
}

// Why the program cannot run on `arguments` under a limit of processes in `folder` with
// `environment` here (RunProgramUnderLimits); empty where it can.
inline std::string WhyNotUnderALimitOfProcesses(const std::vector<std::string>& arguments,
                                                const std::filesystem::path& folder,
                                                const std::vector<std::string>& environment = {})
{
    return WhyThreadsCannotBeLimited(ReachOfTheProgram(arguments, folder, environment));
}

// Runs the program in `folder` under the process limits, set in the child before it starts the
// program (no shell, whose own start could fail under them), with its standard output and error
// together. `exitCode` is 128 plus the signal's number when a signal ended it. A limit of processes
// (RLIMIT_NPROC) is set as LimitThreads sets it: run as root, the program runs as a user of its
// own, so the folder must let any user write. `environment`: variables set for the run alone
// ("NAME=value"), in place of the test's own of those names.
inline ProgramRun RunProgramUnderLimits(const std::vector<std::string>& arguments,
                                        const std::vector<ProcessLimit>& limits, const std::filesystem::path& folder,
                                        const std::vector<std::string>& environment = {})
{
    std::vector<std::string> words{std::string(brimlow::test::FlavourDir()) + "/bin/brimlow"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const Reach reach = ReachOfTheProgram(arguments, folder, environment);
    std::vector<std::pair<int, rlimit>> set;
    for (const ProcessLimit& limit : limits) {
        rlimit value{};
        getrlimit(limit.resource, &value);
        value.rlim_cur = limit.value;
        if (limit.value == RLIM_INFINITY)
            value.rlim_max = RLIM_INFINITY;
        set.emplace_back(limit.resource, value);
    }
    const auto setUp = [&] {
        ::syscall(SYS_close_range, 3u, ~0u, 0u); // the open-file limit counts from the standard streams
        if (::chdir(folder.c_str()) != 0)
            return false;
        for (const auto& [resource, value] : set)
            if (resource != RLIMIT_NPROC && ::setrlimit(resource, &value) != 0)
                return false;
        for (const auto& [resource, value] : set) // last: it may give up the root user's rights
            if (resource == RLIMIT_NPROC && !LimitThreads(value.rlim_cur, reach))
                return false;
        return true;
    };
    return RunCapturingOutput(std::move(words), EnvironmentWith(environment), setUp);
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
