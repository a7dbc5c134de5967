#include "Command.h"

#include <algorithm>

namespace brimlow::cli {

namespace {

// The value of `option` (which is taken out of args), else the library in the lib folder beside
// the program's bin folder.
std::filesystem::path TakeLibrary(Context& context, std::string_view option, std::string_view fileName)
{
    auto& args = context.args;
    const auto found = std::find(args.begin(), args.end(), option);
    if (found != args.end() && found + 1 != args.end()) {
        std::filesystem::path library = *(found + 1);
        args.erase(found, found + 2);
        return library;
    }
    return context.programDir.parent_path() / "lib" / fileName;
}

} // namespace

std::filesystem::path TakeEffectLibrary(Context& context)
{
    return TakeLibrary(context, "--plugin", "Brimlow.so");
}

std::filesystem::path TakeImporterLibrary(Context& context)
{
    return TakeLibrary(context, "--importer", "Quillary.so");
}

std::string TakeOption(Context& context, std::string_view option)
{
    auto& args = context.args;
    const auto found = std::find(args.begin(), args.end(), option);
    if (found == args.end() || found + 1 == args.end())
        return {};
    std::string value = *(found + 1);
    args.erase(found, found + 2);
    return value;
}

std::filesystem::path TakeProjectFile(Context& context)
{
    return TakeOption(context, "--project");
}

} // namespace brimlow::cli
