#include "StandInRoot.h"

#include "StandInFiles/RootFolder.h"

#include <cstdio>
#include <mutex>

namespace foundation {

namespace {

constexpr const char* kOwnVariable = "BRIMLOW_FOUNDATION_ROOT";

// Said once a process: every call that needs the root fails alike. `empty`: the stand-in's own
// variable is set and empty.
void ReportNoRoot(bool empty)
{
    static std::once_flag reported;
    std::call_once(reported, [empty] {
        std::fprintf(stderr, "Foundation stand-in: no root folder for what macOS keeps per user: %s\n",
                     standin::NoRootFolderReason(kOwnVariable, empty).c_str());
    });
}

} // namespace

std::optional<std::filesystem::path> StandInRoot()
{
    standin::RootFolder root = standin::FindRootFolder(kOwnVariable, "foundation");
    if (!root.folder)
        ReportNoRoot(root.ownIsEmpty);
    return std::move(root.folder);
}

std::optional<std::filesystem::path> FindStandInRoot()
{
    return standin::FindRootFolder(kOwnVariable, "foundation").folder;
}

std::optional<standin::StoreFolder> ReachUnderRoot(const std::filesystem::path& relative,
                                                   standin::MissingFolders missing)
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    if (!root)
        return std::nullopt;
    return standin::StoreFolder::Reach(*root / relative, missing);
}

void ReportStandIn(const std::string& text)
{
    std::fprintf(stderr, "Foundation stand-in: %s\n", text.c_str());
}

std::string StandInRootOrigin()
{
    return standin::RootFolderOrigin(kOwnVariable);
}

} // namespace foundation
