#include "Command.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

#include <iostream>

namespace {

std::filesystem::path ProgramDir(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv0);
    return self.parent_path();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace brimlow::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) { // no command: the help text, as a usage error
        Context context{{}, std::cerr, std::cerr, ProgramDir(argv[0])};
        FindCommand("help")->run(context);
        return kExitUsage;
    }
    const std::string name = args.front();
    const Command* command = FindCommand(name == "--help" || name == "-h" ? "help" : name);
    if (command == nullptr) {
        std::cerr << fmt::format("brimlow: unknown command '{}'; 'brimlow --help' lists the commands\n", name);
        return kExitUsage;
    }
    args.erase(args.begin());
    Context context{std::move(args), std::cout, std::cerr, ProgramDir(argv[0])};
    try {
        return command->run(context);
    } catch (const std::exception& e) {
        std::cerr << fmt::format("brimlow {}: {}\n", command->name, e.what());
        return kExitFailure;
    }
}
