/*
 * Prints the program's help from the command table, which it walks twice: first for a name and
 * summary per command, then, after the shared option, for the full usage texts.
 */
#include "Command.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

namespace brimlow::cli {

namespace {

int RunHelp(Context& context)
{
    context.out << "brimlow: the headless host of the Brimlow effect.\n\nUsage: brimlow COMMAND [OPTIONS]\n\n"
                   "Commands:\n";
    for (const Command* command : GetCommands())
        context.out << fmt::format("  {:<10} {}\n", command->name, command->summary);
    context.out << "\nOptions of every command that loads the effect:\n"
                   "  --plugin LIBRARY   the effect library (default: ../lib/Brimlow.so beside the program)\n";
    for (const Command* command : GetCommands())
        context.out << fmt::format("\n  {}", command->usage);
    context.out << "\n";
    return kExitOk;
}

} // namespace

// A const object at namespace scope is private to its source file unless declared extern first.
extern const Command kHelpCommand;
const Command kHelpCommand{"help", "brimlow help | brimlow --help", "show this text", &RunHelp};

} // namespace brimlow::cli
