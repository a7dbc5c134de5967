/*
 * Fills the command table during static initialization: each BRIMLOW_COMMAND line registers the
 * address of a constant that must be defined under that name, or linking fails.
 */
#include "Command.h"

namespace brimlow::cli {

namespace {

std::vector<const Command*>& Table()
{
    // Constructed on first use, so it exists before the first Registrar pushes into it.
    static std::vector<const Command*> commands;
    return commands;
}

struct Registrar {
    explicit Registrar(const Command* command) { Table().push_back(command); }
};

} // namespace

#define BRIMLOW_COMMAND(Name)                 \
    extern const Command k##Name##Command;    \
    static const Registrar gRegistrar##Name{&k##Name##Command}

// The program's commands, one line each, in the order --help lists them.
BRIMLOW_COMMAND(Info);
BRIMLOW_COMMAND(Import);
BRIMLOW_COMMAND(Params);
BRIMLOW_COMMAND(State);
BRIMLOW_COMMAND(Render);
BRIMLOW_COMMAND(Replay);
BRIMLOW_COMMAND(Project);
BRIMLOW_COMMAND(Export);
BRIMLOW_COMMAND(Press);
BRIMLOW_COMMAND(UI);
BRIMLOW_COMMAND(Devices);
BRIMLOW_COMMAND(Text);

const std::vector<const Command*>& GetCommands()
{
    return Table();
}

} // namespace brimlow::cli
