#include "StandInRoot.h"

#include "StandInFiles/PrintedLines.h"
#include "StandInFiles/RootFolder.h"

#include "WideText.h"

#include <mutex>
#include <set>

namespace win32 {

namespace {

constexpr const char* kOwnVariable = standin::kWin32Root.own;

// Said once a process: every call that needs the root fails alike. `empty`: the stand-in's own
// variable is set and empty.
void ReportNoRoot(bool empty)
{
    static std::once_flag reported;
    std::call_once(reported, [empty] {
        ReportStandIn("no root folder for what Windows keeps per user: " +
                      standin::NoRootFolderReason(kOwnVariable, empty));
    });
}

} // namespace

std::optional<std::filesystem::path> StandInRoot()
{
    standin::RootFolder root = standin::FindRootFolder(kOwnVariable, standin::kWin32Root.name);
    if (!root.folder)
        ReportNoRoot(root.ownIsEmpty);
    return std::move(root.folder);
}

std::optional<std::filesystem::path> FindStandInRoot()
{
    return standin::FindRootFolder(kOwnVariable, standin::kWin32Root.name).folder;
}

std::optional<standin::StoreFolder> ReachUnderRoot(const std::filesystem::path& relative,
                                                   standin::MissingFolders missing)
{
    const std::optional<std::filesystem::path> root = StandInRoot();
    if (!root)
        return std::nullopt;
    // An empty `relative` is handled apart because appending an empty path would leave a trailing
    // separator on the root.
    return standin::StoreFolder::Reach(relative.empty() ? *root : *root / relative, missing);
}

std::string StandInRootOrigin()
{
    return standin::RootFolderOrigin(kOwnVariable);
}

void ReportStandIn(const std::string& text)
{
    standin::PrintLine("Win32 stand-in: " + text);
}

void ReportStandInOnce(const std::string& text)
{
    static std::mutex lock;
    static auto* const said = new std::set<std::string>; // never destroyed: a call may come at exit
    const std::lock_guard guard(lock);
    // insert gives true only for a text not yet in the set. The lock is held while printing, so
    // two threads with the same text print it once.
    if (said->insert(text).second)
        ReportStandIn(text);
}

std::optional<std::filesystem::path> PathFromWide(const wchar_t* text)
{
    // `text` must not be null: its length is taken by searching for the NUL.
    const std::optional<std::string> utf8 = Utf8FromWide(text);
    return utf8 ? std::optional(std::filesystem::path(*utf8)) : std::nullopt;
}

} // namespace win32
