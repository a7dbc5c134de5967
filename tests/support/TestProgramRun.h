#pragma once

// This test program, run again by a test in a process of its own.

#include <cstddef>
#include <filesystem>
#include <string>

namespace brimlow::test {

inline std::string ThisTestProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Another test program's output as this test shows it. ctest takes "[  SKIPPED ]" anywhere in a
// test's output for that test's own skip, even where the test failed, so the other run's marks are
// shown as "<  SKIPPED >".
inline std::string AsAnotherRunsOutput(std::string output)
{
    static const std::string mark = "[  SKIPPED ]";
    for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at))
        output.replace(at, mark.size(), "<  SKIPPED >");
    return output;
}

} // namespace brimlow::test
