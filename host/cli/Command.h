#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace brimlow::cli {

class CommandLine;

// What ends the process once a command's outputs are complete, given the command's exit code: the
// program's own, which never returns. Empty where commands run inside another program (the tests).
using Leave = std::function<void(int code)>;

// Where a command writes once its command line has been read.
struct Context {
    std::ostream& out;
    std::ostream& err;
    Leave leave;
    // The plug-in files the command loads (each library and the registration data beside it): inputs
    // of every run, which no output may replace (OutputFiles.h).
    std::vector<std::filesystem::path> pluginFiles;

    // Called by a command whose every output is written, closed and in place: ends the process
    // with `code` where it may (the operating system frees the host, the effect and their memory
    // far faster than their teardown), else answers `code`.
    int Finish(int code)
    {
        if (leave)
            leave(code);
        return code;
    }
};

// The work of a command, given the options its command line read; answers the exit code.
using Work = std::function<int(Context& context)>;

// One command of the program. A command's file defines `const Command k<Name>Command` and
// CommandTable.cpp lists it with one BRIMLOW_COMMAND(<Name>) line.
struct Command {
    std::string_view name;
    std::string_view summary; // one line for the program's --help
    // Declares the command's arguments and options on `line` and gives the work that runs with
    // them once they are read (a command of commands, such as `project`, gives none).
    Work (*define)(CommandLine& line);
};

// A command line that asks for what cannot be: Main prints it after the command's name and the
// program exits with kExitUsage. Thrown while the command line is read or checked, before any work.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command that ran short of memory where no file or place can be named says after its name,
// the effect's shortage or the host's, and ends with kExitFailure.
inline constexpr std::string_view kShortOfMemory = "there is not enough memory to carry the command out";

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The commands in the order of the table.
const std::vector<const Command*>& GetCommands();

} // namespace brimlow::cli
