#include "StandInRoot.h"

#include "StandInFiles/PrintedLines.h"
#include "StandInFiles/RootFolder.h"

#include <mutex>

namespace foundation {

namespace {

constexpr const char* kOwnVariable = standin::kFoundationRoot.own;

// Said once a process: every call that needs the root fails alike. `empty`: the stand-in's own
// variable is set and empty.
void ReportNoRoot(bool empty)
{
    static std::once_flag reported;
    // Only the first failure's `empty` shapes the line; a later failure for the other reason
    // prints nothing.
    std::call_once(reported, [empty] {
        ReportStandIn("no root folder for what macOS keeps per user: " +
                      standin::NoRootFolderReason(kOwnVariable, empty));
    });
}

} // namespace

std::optional<std::filesystem::path> StandInRoot()
{
    standin::RootFolder root = standin::FindRootFolder(kOwnVariable, standin::kFoundationRoot.name);
    if (!root.folder)
        ReportNoRoot(root.ownIsEmpty);
    return std::move(root.folder);
}

std::optional<std::filesystem::path> FindStandInRoot()
{
    return standin::FindRootFolder(kOwnVariable, standin::kFoundationRoot.name).folder;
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
    standin::PrintLine("Foundation stand-in: " + text);
}

void ReportStandInOnce(const std::string& text)
{
    static std::mutex mutex;
    static std::string lastSaid;
    // Held through the print, so two threads bringing the same text print it once.
    const std::lock_guard<std::mutex> lock(mutex);
    // Only the latest text is compared: A, A, B, A prints A, B, A.
    if (text == lastSaid)
        return;
    lastSaid = text;
    if (!text.empty())
        ReportStandIn(text);
}

std::string StandInRootOrigin()
{
    return standin::RootFolderOrigin(kOwnVariable);
}

} // namespace foundation
