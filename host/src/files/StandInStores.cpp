#include "BrimlowHost/files/StandInStores.h"

#include "BrimlowHost/Error.h"

#include <StandInFiles/HeldFolder.h>
#include <StandInFiles/PartialFiles.h>
#include <StandInFiles/RootFolder.h>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace brimlow::host {

namespace {

std::optional<std::filesystem::path> FoundationRoot()
{
    return standin::FindRootFolder(standin::kFoundationRoot.own, standin::kFoundationRoot.name).folder;
}

std::optional<std::filesystem::path> Win32Root()
{
    return standin::FindRootFolder(standin::kWin32Root.own, standin::kWin32Root.name).folder;
}

struct ClosedListing {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using Listing = std::unique_ptr<DIR, ClosedListing>;

// The listing of the folder held; none where it is closed to this user.
Listing ListingOf(const standin::HeldFolder& folder)
{
    const int opened = ::openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    Listing listing(opened >= 0 ? ::fdopendir(opened) : nullptr);
    if (opened >= 0 && !listing)
        ::close(opened);
    return listing;
}

// Adds to `folders` the folders in the one listed, named `path`, `depth` levels below the top, and
// the folders below them, as far as the bounds let it. Each is opened as it is, from the descriptor
// of the folder that holds it, never through a link (one swapped in is no folder), and listed
// through its own descriptor, so that no name above it is looked at again: a folder swapped for a
// link, here or above, while the tree is listed leads the listing nowhere else. One closed to this
// user is listed itself, and nothing below it.
void AddFoldersIn(const Listing& listing, const std::filesystem::path& path, int depth,
                  std::vector<std::filesystem::path>& folders)
{
    while (folders.size() < kMostStandInFolders) {
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr)
            return;
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN))
            continue;
        std::filesystem::path below = path / name;
        const standin::HeldFolder folder(
            ::openat(::dirfd(listing.get()), entry->d_name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder)
            continue; // a link, a file, a pipe
        folders.push_back(below);
        if (depth < kDeepestStandInFolder)
            if (const Listing inner = ListingOf(folder))
                AddFoldersIn(inner, below, depth + 1, folders);
    }
}

} // namespace

std::vector<std::filesystem::path> FolderTree(const std::filesystem::path& top)
{
    std::vector<std::filesystem::path> folders;
    standin::WalkStop stop;
    const standin::HeldFolder held = standin::HeldFolder::Walk(top, standin::MissingFolders::Fail, stop);
    if (!held)
        return folders;
    folders.push_back(top);
    if (const Listing listing = ListingOf(held))
        AddFoldersIn(listing, top, 1, folders);
    return folders;
}

std::vector<WatchedPartialFiles> WatchStandInStores()
{
    std::vector<WatchedPartialFiles> watches;
    if (const auto root = FoundationRoot()) {
        watches.push_back(WatchedPartialFiles::InFolder(*root / "Library" / "Preferences", "CurrentApplication.json"));
        watches.push_back(WatchedPartialFiles::InFolder(*root / "Pasteboards", ""));
    }
    if (const auto root = Win32Root()) {
        watches.push_back(WatchedPartialFiles::InFolder(*root, "Clipboard"));
        for (const std::filesystem::path& folder : FolderTree(*root / "AppData" / "Roaming"))
            watches.push_back(WatchedPartialFiles::InFolder(folder, ""));
    }
    return watches;
}

namespace {

[[noreturn]] void ThrowCannotWatch(const std::filesystem::path& file, int error)
{
    std::string reason = std::strerror(error);
    if (error == EMFILE)
        reason += " (ulimit -n, or the system's fs.inotify.max_user_instances)";
    if (error == ENOSPC) // the watches a user may have are all taken
        reason = "the system's fs.inotify.max_user_watches is reached";
    throw Error(fmt::format("the clipboard file {} cannot be watched: {}", file.string(), reason));
}

} // namespace

ClipboardStoreWatch::ClipboardStoreWatch(std::filesystem::path file) : mFile(std::move(file))
{
    // A folder that cannot be reached (nor made, as the stand-in makes it) takes no copy, which the
    // stand-in says: a link the rule refuses on the way, a file in its place.
    standin::WalkStop stop;
    mFolder = standin::HeldFolder::Walk(mFile.parent_path(), standin::MissingFolders::Make, stop);
    if (!mFolder)
        return;
    mNotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (mNotify < 0)
        ThrowCannotWatch(mFile, errno);
    // The folder held, whatever its name leads to now.
    if (::inotify_add_watch(mNotify, mFolder.ProcPath().c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        const int error = errno;
        ::close(mNotify);
        mNotify = -1;
        ThrowCannotWatch(mFile, error); // one closed to listing still may take a copy
    }
}

ClipboardStoreWatch::~ClipboardStoreWatch()
{
    if (mNotify >= 0)
        ::close(mNotify);
}

bool ClipboardStoreWatch::StoredHere()
{
    if (mNotify < 0)
        return false;
    const std::string target = mFile.filename().native();
    const size_t nameMax = standin::MaxFileNameLengthIn(mFolder.Descriptor());
    const standin::PartialFileOwner self = standin::ThisProcessAsOwner();
    alignas(inotify_event) char events[16384];
    for (ssize_t bytes; (bytes = ::read(mNotify, events, sizeof(events))) > 0;)
        for (ssize_t at = 0; at < bytes;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0)
                throw Error(fmt::format("cannot tell whether the copy was stored in {}: its folder changed too often",
                                        mFile.string()));
            const std::string_view name = event->len > 0 ? std::string_view(event->name) : std::string_view();
            if ((event->mask & IN_MOVED_FROM) != 0 && standin::IsPartialFileNameOf(name, target, nameMax, self))
                mOwnMoves.push_back(event->cookie);
            if ((event->mask & IN_MOVED_TO) != 0 && name == target &&
                std::find(mOwnMoves.begin(), mOwnMoves.end(), event->cookie) != mOwnMoves.end())
                mStored = true;
        }
    return mStored;
}

} // namespace brimlow::host
