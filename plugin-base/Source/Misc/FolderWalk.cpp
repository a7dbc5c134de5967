#include "PluginBase/Misc/FolderWalk.h"

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace qe {

namespace {

// The most symbolic links one walk follows, as the system (Linux's MAXSYMLINKS).
constexpr int kMostLinks = 40;

#ifdef O_PATH
// A held folder: a path to it, never a way to read or change what it holds.
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

std::error_code Error(int error)
{
    return {error, std::generic_category()};
}

std::error_code LastError()
{
    return Error(errno);
}

// What has a name in a folder, as it is (a symbolic link's own self): its status, and on Linux a
// descriptor of it (O_PATH), so that a link's text is read from the very link that was looked at.
struct Entry {
    struct stat status {};
    int descriptor = -1;

    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }

    // False with errno set where nothing can be looked at by that name.
    bool Look(int folder, const char* name)
    {
#ifdef O_PATH
        descriptor = ::openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        return descriptor >= 0 && ::fstat(descriptor, &status) == 0;
#else
        return ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0;
#endif
    }

    // The link's text into `text` (PATH_MAX bytes); its length, or -1 with errno set. Without a
    // descriptor of the link, its name is read, and must still be the link looked at.
    ssize_t ReadLink(int folder, const char* name, char* text) const
    {
#ifdef O_PATH
        static_cast<void>(folder);
        static_cast<void>(name);
        return ::readlinkat(descriptor, "", text, PATH_MAX);
#else
        const ssize_t length = ::readlinkat(folder, name, text, PATH_MAX);
        struct stat now {};
        if (length >= 0 && (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != status.st_dev ||
                            now.st_ino != status.st_ino)) {
            errno = EAGAIN; // swapped while it was read
            return -1;
        }
        return length;
#endif
    }
};

// Whether the folder lies on procfs, whose links are the system's own.
bool IsOnProcfs(int folder)
{
#if defined(__linux__)
    struct statfs status {};
    return ::fstatfs(folder, &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
#else
    static_cast<void>(folder);
    return false;
#endif
}

// One walk: the part of the path still to walk and the folder reached.
class Walk {
public:
    // `placeName`: where the walk is to a place, its name there once found; null for a folder.
    Walk(std::string path, bool makeMissing, std::string* placeName)
        : mRest(std::move(path)), mMakeMissing(makeMissing), mPlaceName(placeName)
    {
    }

    std::error_code Run(HeldFolder& reached)
    {
        if (mRest.empty())
            return Error(ENOENT);
        if (mRest.size() >= PATH_MAX)
            return Error(ENAMETOOLONG);
        if (const std::error_code error = Hold(::open(mRest.front() == '/' ? "/" : ".", kHoldFlags)))
            return error;
        for (bool found = false; !found;) {
            mRest.erase(0, std::min(mRest.find_first_not_of('/'), mRest.size()));
            if (mRest.empty() && mPlaceName != nullptr)
                return Error(EISDIR); // the path names a folder
            if (mRest.empty())
                break;
            if (const std::error_code error = Step(found))
                return error;
        }
        reached = std::move(mFolder);
        return {};
    }

private:
    // Takes the next name of the path: a folder entered, a link followed, or the place found.
    std::error_code Step(bool& found)
    {
        const size_t end = mRest.find('/');
        const std::string name = mRest.substr(0, end);
        const bool last = end == std::string::npos;
        mRest.erase(0, last ? mRest.size() : end); // the slashes after the name stay: it must be a folder
        if (name.size() > NAME_MAX)
            return Error(ENAMETOOLONG);
        if (name == ".")
            return {};
        const int folder = mFolder.GetDescriptor();
        if (name == "..")
            return Hold(::openat(folder, "..", kHoldFlags));
        const bool place = mPlaceName != nullptr && last;
        Entry entry;
        const bool looked = entry.Look(folder, name.c_str());
        if (!looked && errno == ENOENT) {
            if (place)
                return Found(name, found); // a new file
            if (!mMakeMissing)
                return Error(ENOENT);
            if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST)
                return LastError();
            return Hold(::openat(folder, name.c_str(), kHoldFlags | O_NOFOLLOW));
        }
        if (!looked)
            return LastError();
        if (S_ISLNK(entry.status.st_mode))
            return Follow(entry, name, place);
        if (S_ISDIR(entry.status.st_mode))
            return place ? Error(EISDIR) : Hold(::openat(folder, name.c_str(), kHoldFlags | O_NOFOLLOW));
        return place ? Found(name, found) : Error(ENOTDIR);
    }

    std::error_code Found(const std::string& name, bool& found)
    {
        *mPlaceName = name;
        found = true;
        return {};
    }

    std::error_code Hold(int folder)
    {
        if (folder < 0)
            return LastError();
        mFolder = HeldFolder(folder);
        return {};
    }

    // Follows the link where the rule lets it: a procfs link to a folder as the system follows it,
    // any other by its text, put before the rest of the path.
    std::error_code Follow(const Entry& link, const std::string& name, bool place)
    {
        const int folder = mFolder.GetDescriptor();
        const bool systems = IsOnProcfs(folder); // a procfs link, whoever it shows as owner: none can plant one
        if (!systems && !IsTrustedEntry(folder, link.status))
            return Error(EACCES);
        if (++mLinks > kMostLinks)
            return Error(ELOOP);
        if (systems) {
            HeldFolder target(::openat(folder, name.c_str(), kHoldFlags));
            if (target && place)
                return Error(EISDIR);
            if (target) {
                mFolder = std::move(target);
                return {};
            }
        }
        char text[PATH_MAX];
        const ssize_t length = link.ReadLink(folder, name.c_str(), text);
        if (length < 0)
            return LastError();
        if (length == 0)
            return Error(ENOENT); // an empty link leads nowhere
        if (static_cast<size_t>(length) + mRest.size() >= PATH_MAX)
            return Error(ENAMETOOLONG);
        mRest.insert(0, text, static_cast<size_t>(length));
        return text[0] == '/' ? Hold(::open("/", kHoldFlags)) : std::error_code();
    }

    std::string mRest; // the path still to walk
    bool mMakeMissing;
    std::string* mPlaceName;
    HeldFolder mFolder;
    int mLinks = 0;
};

} // namespace

HeldFolder::HeldFolder(HeldFolder&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mDescriptor = std::exchange(other.mDescriptor, -1);
    }
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

namespace {

bool IsTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

} // namespace

bool HasNamesOthersMayHaveMade(int folder, const struct stat& entry)
{
    if (entry.st_nlink <= 1)
        return false;
    struct stat held {};
    return ::fstat(folder, &held) != 0 || !IsTrustedOwner(held.st_uid) || (held.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool IsTrustedEntry(int folder, const struct stat& entry)
{
    return IsTrustedOwner(entry.st_uid) && !HasNamesOthersMayHaveMade(folder, entry);
}

std::error_code WalkToFolder(const std::filesystem::path& path, bool makeMissing, HeldFolder& folder)
{
    return Walk(path.native(), makeMissing, nullptr).Run(folder);
}

std::error_code WalkToPlace(const std::filesystem::path& path, HeldFolder& folder, std::string& name)
{
    return Walk(path.native(), false, &name).Run(folder);
}

} // namespace qe

#endif
