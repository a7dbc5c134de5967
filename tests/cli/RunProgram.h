#pragma once

// The brimlow program of the test's flavour run as a user runs it.

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace brimlow::test {

struct ProgramRun {
    int exitCode = -1;
    std::string output; // standard output, and standard error when asked for
};

// `environment`: variables set for the run alone, as the shell takes them ("NAME=value ...").
inline ProgramRun RunProgram(const std::string& arguments, bool withErrors = true, const std::string& environment = "")
{
    const std::string command = environment + " " + std::string(BRIMLOW_FLAVOUR_DIR) + "/bin/brimlow " + arguments +
                                (withErrors ? " 2>&1" : " 2>/dev/null");
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (size_t read = fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), read);
    run.exitCode = WEXITSTATUS(pclose(pipe));
    return run;
}

} // namespace brimlow::test
