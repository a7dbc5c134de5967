#include "Command.h"

#include <algorithm>

namespace brimlow::cli {

std::filesystem::path TakeEffectLibrary(Context& context)
{
    auto& args = context.args;
    const auto option = std::find(args.begin(), args.end(), "--plugin");
    if (option != args.end() && option + 1 != args.end()) {
        std::filesystem::path library = *(option + 1);
        args.erase(option, option + 2);
        return library;
    }
    return context.programDir.parent_path() / "lib" / "Brimlow.so";
}

} // namespace brimlow::cli
