/*
 * Finds a root folder from environment variables, tried in a fixed order, and words where it came
 * from or why there is none.
 */
#include "StandInFiles/RootFolder.h"

#include <cstdlib>

namespace standin {

namespace {

// A variable's value when it is set and not empty.
const char* ValueOf(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string Variables(const char* own)
{
    return std::string("(") + own + ", else BRIMLOW_STANDIN_ROOT, else HOME names it)";
}

} // namespace

RootFolder FindRootFolder(const char* own, const char* name)
{
    // The own variable is the whole path, without `name` added. Set but empty, it ends the search
    // with no folder, while an empty one of the other two is passed over.
    if (const char* root = std::getenv(own))
        return *root != '\0' ? RootFolder{std::filesystem::path(root)} : RootFolder{std::nullopt, true};
    if (const char* all = ValueOf("BRIMLOW_STANDIN_ROOT"))
        return {std::filesystem::path(all) / name};
    if (const char* home = ValueOf("HOME"))
        return {std::filesystem::path(home) / ".brimlow" / name};
    return {};
}

std::string NoRootFolderReason(const char* own, bool ownIsEmpty)
{
    return (ownIsEmpty ? std::string(own) + " is empty " : std::string("none is set ")) + Variables(own);
}

std::string RootFolderOrigin(const char* own)
{
    const char* variable = "no variable";
    // Keep the order of FindRootFolder, or the text names a variable the folder did not come from.
    for (const char* candidate : {own, "BRIMLOW_STANDIN_ROOT", "HOME"})
        if (ValueOf(candidate) != nullptr) {
            variable = candidate;
            break;
        }
    return std::string("its root folder comes from ") + variable + " " + Variables(own);
}

} // namespace standin
