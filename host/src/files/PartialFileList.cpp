#include "PartialFileList.h"

#include "BrimlowHost/TerminationSignals.h"

#include <StandInFiles/HeldFolder.h>
#include <StandInFiles/PartialFiles.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace brimlow::host {

// A target whose partial files another writer of this process makes.
struct WatchedPartialFiles::Watch {
    std::string path;                // the target's folder
    int folder = -1;                 // open for listing; -1: walked to by its path when a signal comes
    std::string name;                // the target's file name; empty: any target
    size_t nameMax = 0;              // of the folder
    standin::PartialFileOwner owner; // whose partial files are watched: this process's
    std::vector<std::string> before; // sorted: the target's partial files when the watch began
    pthread_t writer{};
};

namespace {

// A listed file: its folder, held by the ReplacingFile that made it, and its name there.
struct ListedFile {
    int folder;
    std::string name;

};

struct PartialFileList {
    std::mutex mutex;
    std::vector<ListedFile> files;
    std::vector<const WatchedPartialFiles::Watch*> watches;
};

// Never destroyed: the signal taker may still look while the program exits.
PartialFileList& List()
{
    static PartialFileList* const list = new PartialFileList;
    return *list;
}

// The folder held as `held`, opened for listing; -1 where it cannot be. Takes `held`.
int OpenForListing(int held)
{
    if (held < 0)
        return -1;
    const int listed = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(held);
    return listed;
}

// The folder at `path` now, walked to under the rule for links and opened for listing; -1 where
// there is none. Only system calls: the signal taker walks so while a writer may hold any lock.
int OpenFolderAt(const char* path)
{
    standin::WalkStop stop;
    return OpenForListing(standin::WalkToFolder(path, standin::MissingFolders::Fail, stop));
}

// Removes the partial files of the watched target that were not there when the watch began.
void RemoveNewPartialFiles(const WatchedPartialFiles::Watch& watch)
{
    const int folder = watch.folder >= 0 ? watch.folder : OpenFolderAt(watch.path.c_str());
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

int MakeListedPartialFile(int folder, const std::string& target, std::string& partial)
{
    PartialFileList& list = List();
    const std::lock_guard lock(list.mutex);
    const int file = standin::MakePartialFileIn(folder, target, partial, 0666);
    if (file < 0)
        return -1;
    try {
        list.files.push_back({folder, partial});
    } catch (...) {
        ::close(file);
        ::unlinkat(folder, partial.c_str(), 0);
        throw;
    }
    return file;
}

void ForgetPartialFile(int folder, const std::string& partial) noexcept
{
    PartialFileList& list = List();
    const std::lock_guard lock(list.mutex);
    // Found without a copy of the name: nothing here allocates, so that a file that took its name
    // is never reported as not written for want of memory.
    const auto listed = std::find_if(list.files.begin(), list.files.end(), [&](const ListedFile& file) {
        return file.folder == folder && file.name == partial;
    });
    if (listed != list.files.end())
        list.files.erase(listed);
}

void RemovePartialFilesForGood(void (*stopWriter)(pthread_t writer))
{
    PartialFileList& list = List();
    list.mutex.lock();
    for (const ListedFile& file : list.files)
        ::unlinkat(file.folder, file.name.c_str(), 0);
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
    standin::WalkStop stop;
    const std::optional<standin::Place> place = standin::FindPlace(target, stop);
    if (!place)
        return; // no file can be made there
    const int opened = ::openat(place->folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (opened < 0)
        return; // no file can be made there
    Begin({}, opened, place->name);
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
    const int listed = opened >= 0 ? opened : OpenFolderAt(watch.path.c_str());
    watch.nameMax = listed >= 0 ? standin::MaxFileNameLengthIn(listed) : NAME_MAX;
    watch.owner = standin::ThisProcessAsOwner();
    watch.writer = ::pthread_self();
    if (listed >= 0) {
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
