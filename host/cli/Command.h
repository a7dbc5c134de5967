#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::cli {

// What a command gets: its arguments (after the command name) and where to write.
struct Context {
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
    std::filesystem::path programDir; // the folder of the brimlow program
};

// One command of the program. A command's file defines `const Command k<Name>Command` and
// CommandTable.cpp lists it with one BRIMLOW_COMMAND(<Name>) line.
struct Command {
    std::string_view name;
    std::string_view usage;   // "brimlow info [--plugin LIBRARY]"
    std::string_view summary; // one line for --help
    int (*run)(Context& context);
};

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The commands in the order of the table.
const std::vector<const Command*>& GetCommands();
const Command* FindCommand(std::string_view name);

// The effect library: --plugin LIBRARY when given (the option is taken out of args), else
// Brimlow.so in the lib folder beside the program's bin folder.
std::filesystem::path TakeEffectLibrary(Context& context);
// The importer library: --importer LIBRARY when given, else Quillary.so beside the effect's.
std::filesystem::path TakeImporterLibrary(Context& context);
// The value of `option VALUE` (both are taken out of args); "" when not given.
std::string TakeOption(Context& context, std::string_view option);
// The project file of --project FILE (the option is taken out of args); empty when not given.
std::filesystem::path TakeProjectFile(Context& context);

} // namespace brimlow::cli
