#pragma once

#include "Command.h"
#include "OptionValues.h"

#include <filesystem>
#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace brimlow::cli {

struct CommandTree;

enum class Presence { Optional, Required };

// One command's arguments and options as the user types them, declared by the command and read
// into the command's own variables before it runs. The reading of every value is an OptionValue
// (OptionValues.h), so a wrong value is worded alike in every command; unknown options, missing
// values and extra arguments are usage errors. Declarations are made before the command line is
// read; the variables hold what was read when the command's work runs.
class CommandLine {
public:
    CommandLine(CLI::App& app, CommandTree& tree);

    // A positional argument, in the order declared. `name` shows in the usage ("MODEL.ply").
    void Argument(const std::string& name, OptionValue value, const std::string& help,
                  Presence presence = Presence::Required);
    // An option with a value, such as "-o" or "--size"; "--size,-s" would give it two names.
    void Option(const std::string& names, OptionValue value, const std::string& help,
                Presence presence = Presence::Optional);
    // An option without a value.
    void Flag(const std::string& names, bool& value, const std::string& help);

    // Options and arguments (by the names declared) that may not be given together, and those that
    // need another: usage errors such as "--time excludes --frames", "--comp requires --project".
    void Excludes(const std::string& name, const std::vector<std::string>& others);
    void Needs(const std::string& name, const std::vector<std::string>& others);

    // The shared options: the plug-in libraries (by default beside the program:
    // ../lib/Brimlow.so and ../lib/Quillary.so) and --quiet, which keeps progress off standard error.
    // The libraries and their registration data are among the command's plug-in files
    // (Context::pluginFiles).
    void EffectLibrary(std::filesystem::path& library);
    void ImporterLibrary(std::filesystem::path& library);
    void Quiet();
    // For a command that runs the effect linked into the program (LinkedEffect.h): the registration
    // data it reads is among the command's plug-in files.
    void UsesLinkedEffect();

    // A paragraph that --help shows under the options, before the examples.
    void Note(const std::string& text);
    // A command line that --help shows under the options, as an example of the command.
    void Example(const std::string& commandLine);

    // A command of this command ("project new"), declared by `define` as a command is.
    void Subcommand(std::string_view name, std::string_view summary, Work (*define)(CommandLine& line));

private:
    void SetFooter();

    CLI::App& mApp;
    CommandTree& mTree;
    std::string mNotes;
    std::string mExamples;
};

// The folder of the running program (build/<flavour>/bin), whose ../lib holds the plug-ins.
std::filesystem::path ProgramDir();

// Reads the program's command line and runs the command it names. Usage errors (exit code 2) and
// failures (1) are written to `err` after the command's name: "brimlow render: ...". With `leave`
// a command whose outputs are complete may end the process there (Context::Finish). Whatever goes
// to `out` and `err` has its control characters and stray bytes escaped, line breaks kept
// (PrintableOutput.h).
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err, Leave leave = {});

} // namespace brimlow::cli
