#include "PartialFileList.h"

#include "BrimlowHost/TerminationSignals.h"
#include "BrimlowHost/files/FollowLink.h"

#include <StandInFiles/PartialFiles.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace brimlow::host {

// A target whose partial files another writer of this process makes.
struct WatchedPartialFiles::Watch {
    std::string path;                // the target's folder
    int folder = -1;                 // open for listing; -1: opened by its path when a signal comes
    std::string name;                // the target's file name; empty: any target
    size_t nameMax = 0;              // of the folder
    standin::PartialFileOwner owner; // whose partial files are watched: this process's
    std::vector<std::string> before; // sorted: the target's partial files when the watch began
    pthread_t writer{};
};

namespace {

struct PartialFileList {
    std::mutex mutex;
    std::vector<std::string> names;
    std::vector<const WatchedPartialFiles::Watch*> watches;
};

// Never destroyed: the signal taker may still look while the program exits.
PartialFileList& List()
{
    static PartialFileList* const list = new PartialFileList;
    return *list;
}

int OpenFolder(const char* path)
{
    return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Removes the partial files of the watched target that were not there when the watch began.
void RemoveNewPartialFiles(const WatchedPartialFiles::Watch& watch)
{
    const int folder = watch.folder >= 0 ? watch.folder : OpenFolder(watch.path.c_str());
    if (folder < 0)
        return;
    standin::ForEachFileName(folder, [&watch, folder](std::string_view name) {
        if (standin::IsPartialFileNameOf(name, watch.name, watch.nameMax, watch.owner) &&
            !std::binary_search(watch.before.begin(), watch.before.end(), name))
            ::unlinkat(folder, name.data(), 0); // the entry's name ends with a NUL
    });
    if (folder != watch.folder)
        ::close(folder);
}

} // namespace

int MakeListedPartialFile(const std::filesystem::path& destination, std::filesystem::path& partial)
{
    PartialFileList& list = List();
    const std::lock_guard lock(list.mutex);
    const int file = standin::MakePartialFile(destination, partial, 0666);
    if (file < 0)
        return -1;
    try {
        list.names.push_back(partial.native());
    } catch (...) {
        ::close(file);
        ::unlink(partial.c_str());
        throw;
    }
    return file;
}

void ForgetPartialFile(const std::filesystem::path& partial)
{
    PartialFileList& list = List();
    const std::lock_guard lock(list.mutex);
    const auto named = std::find(list.names.begin(), list.names.end(), partial.native());
    if (named != list.names.end())
        list.names.erase(named);
}

void RemovePartialFilesForGood(void (*stopWriter)(pthread_t writer))
{
    PartialFileList& list = List();
    list.mutex.lock();
    for (const std::string& name : list.names)
        ::unlink(name.c_str());
    const auto& watches = list.watches;
    for (auto watch = watches.begin(); watch != watches.end(); ++watch) {
        const auto sameWriter = [&](const auto* other) { return ::pthread_equal(other->writer, (*watch)->writer) != 0; };
        if (std::none_of(watches.begin(), watch, sameWriter)) // each writer once
            stopWriter((*watch)->writer);
    }
    for (const WatchedPartialFiles::Watch* watch : watches)
        RemoveNewPartialFiles(*watch);
}

WatchedPartialFiles::WatchedPartialFiles(const std::filesystem::path& target)
{
    const LinkedDestination linked = FollowLink(target);
    if (linked.error != 0)
        return; // no file can be made there
    const std::filesystem::path& destination = linked.file;
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    const int opened = OpenFolder(folder.c_str());
    if (opened < 0)
        return; // no file can be made there
    Begin(folder, opened, destination.filename().native());
}

WatchedPartialFiles WatchedPartialFiles::InFolder(const std::filesystem::path& folder, std::string target)
{
    WatchedPartialFiles watched;
    watched.Begin(folder, -1, std::move(target));
    return watched;
}

WatchedPartialFiles::WatchedPartialFiles(WatchedPartialFiles&& other) noexcept = default;

void WatchedPartialFiles::Begin(const std::filesystem::path& folder, int opened, std::string target)
{
    mWatch = std::make_unique<Watch>();
    Watch& watch = *mWatch;
    watch.path = folder.native();
    watch.folder = opened;
    watch.name = std::move(target);
    watch.nameMax = standin::MaxFileNameLength(folder);
    watch.owner = standin::ThisProcessAsOwner();
    watch.writer = ::pthread_self();
    if (const int listed = opened >= 0 ? opened : OpenFolder(folder.c_str()); listed >= 0) {
        standin::ForEachFileName(listed, [&watch](std::string_view name) {
            if (standin::IsPartialFileNameOf(name, watch.name, watch.nameMax, watch.owner))
                watch.before.emplace_back(name);
        });
        if (listed != opened)
            ::close(listed);
    }
    std::sort(watch.before.begin(), watch.before.end());
    PartialFileList& list = List();
    const std::lock_guard lock(list.mutex);
    list.watches.push_back(&watch);
}

WatchedPartialFiles::~WatchedPartialFiles()
{
    if (!mWatch)
        return;
    {
        PartialFileList& list = List();
        const std::lock_guard lock(list.mutex);
        std::erase(list.watches, mWatch.get());
    }
    if (mWatch->folder >= 0)
        ::close(mWatch->folder);
}

} // namespace brimlow::host
