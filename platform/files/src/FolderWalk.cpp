#include "StandInFiles/FolderWalk.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

// A held folder: a path to it, never a way to read or change what it holds.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// An entry as it is, a symbolic link's own self included.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

enum class Goal { Folder, Place };

// One walk: the text still to walk, the folder reached, and the path walked so far, for messages.
struct Walk {
    char pending[PATH_MAX];
    size_t at = 0;
    size_t end = 0;
    char shown[PATH_MAX];
    size_t shownLength = 0;
    int folder = -1;
    int links = 0;
    WalkStop& stop;
};

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Ends the walk: the folder reached is let go. Always false.
bool Fail(Walk& walk, int error)
{
    walk.stop.error = error;
    if (walk.folder >= 0)
        ::close(walk.folder);
    walk.folder = -1;
    return false;
}

void Hold(Walk& walk, int folder)
{
    if (walk.folder >= 0)
        ::close(walk.folder);
    walk.folder = folder;
}

// `shown` followed by "/NAME" (no slash after a root or before the first name), cut to what fits.
void AppendShown(Walk& walk, const char* name)
{
    char* shown = walk.shown;
    size_t& length = walk.shownLength;
    if (length > 0 && shown[length - 1] != '/' && length + 1 < sizeof(walk.shown))
        shown[length++] = '/';
    for (; *name != '\0' && length + 1 < sizeof(walk.shown); ++name)
        shown[length++] = *name;
    shown[length] = '\0';
}

void SetShown(Walk& walk, const char* text, size_t length)
{
    walk.shownLength = 0;
    walk.shown[0] = '\0';
    for (size_t i = 0; i < length && walk.shownLength + 1 < sizeof(walk.shown); ++i)
        walk.shown[walk.shownLength++] = text[i];
    walk.shown[walk.shownLength] = '\0';
}

bool Start(Walk& walk, int from, const char* path)
{
    const size_t length = std::strlen(path);
    if (length == 0)
        return Fail(walk, ENOENT);
    if (length >= sizeof(walk.pending))
        return Fail(walk, ENAMETOOLONG);
    std::memcpy(walk.pending, path, length);
    walk.end = length;
    const bool absolute = path[0] == '/';
    walk.folder = absolute ? ::open("/", kFolderFlags) : ::openat(from, ".", kFolderFlags);
    if (walk.folder < 0)
        return Fail(walk, errno);
    SetShown(walk, "/", absolute ? 1 : 0);
    return true;
}

void SkipSlashes(Walk& walk)
{
    while (walk.at < walk.end && walk.pending[walk.at] == '/')
        ++walk.at;
}

// The next name of the path into `name`; false, the walk failed, where it is longer than a name
// may be. `last`: nothing follows it; `folderOnly`: slashes follow it, so it must be a folder.
bool NextName(Walk& walk, char (&name)[NAME_MAX + 1], bool& last, bool& folderOnly)
{
    const size_t begin = walk.at;
    while (walk.at < walk.end && walk.pending[walk.at] != '/')
        ++walk.at;
    const size_t length = walk.at - begin;
    if (length > NAME_MAX)
        return Fail(walk, ENAMETOOLONG);
    std::memcpy(name, walk.pending + begin, length);
    name[length] = '\0';
    folderOnly = walk.at < walk.end;
    SkipSlashes(walk);
    last = walk.at == walk.end;
    return true;
}

// Puts a link's text before what is left of the path; an absolute text starts again at "/".
bool Splice(Walk& walk, const char* text, size_t length)
{
    const size_t rest = walk.end - walk.at;
    const size_t slash = rest > 0 ? 1 : 0; // none after the last name: it may be a file's
    if (length + slash + rest >= sizeof(walk.pending))
        return Fail(walk, ENAMETOOLONG);
    std::memmove(walk.pending + length + slash, walk.pending + walk.at, rest);
    std::memcpy(walk.pending, text, length);
    if (slash > 0)
        walk.pending[length] = '/';
    walk.at = 0;
    walk.end = length + slash + rest;
    if (text[0] != '/')
        return true;
    const int root = ::open("/", kFolderFlags);
    if (root < 0)
        return Fail(walk, errno);
    Hold(walk, root);
    SetShown(walk, "/", 1);
    return true;
}

bool Refuse(Walk& walk, const struct stat& status, const char* name, EntryRule rule)
{
    WalkStop& stop = walk.stop;
    stop.owner = status.st_uid;
    stop.type = status.st_mode & S_IFMT;
    stop.otherNames = rule == EntryRule::OtherNames;
    const size_t kept = walk.shownLength;
    AppendShown(walk, name);
    std::memcpy(stop.at, walk.shown, walk.shownLength + 1);
    walk.shownLength = kept;
    walk.shown[kept] = '\0';
    return Fail(walk, 0);
}

bool IsOnProcfs(int file)
{
    struct statfs status {};
    return ::fstatfs(file, &status) == 0 && status.f_type == PROC_SUPER_MAGIC;
}

// A procfs link that leads to a folder, entered as the kernel follows it; false where it leads
// elsewhere, and is followed by its text.
bool EnterProcfsFolder(Walk& walk, int link, const char* name)
{
    if (!IsOnProcfs(link))
        return false;
    const int target = ::openat(walk.folder, name, O_PATH | O_CLOEXEC);
    struct stat status {};
    if (target >= 0 && ::fstat(target, &status) == 0 && S_ISDIR(status.st_mode)) {
        AppendShown(walk, name);
        Hold(walk, target);
        return true;
    }
    if (target >= 0)
        ::close(target);
    return false;
}

// Follows the link `link` (opened as it is, found as `status`) named `name` in the walk's folder,
// where the rule lets it; false, the walk failed, where not.
bool FollowLink(Walk& walk, int link, const struct stat& status, const char* name)
{
    // A procfs link is the system's own, whoever it shows as owner: no user can plant one.
    if (const EntryRule rule = RuleFor(walk.folder, status); rule != EntryRule::Trusted && !IsOnProcfs(link))
        return Refuse(walk, status, name, rule);
    if (++walk.links > kMostLinks)
        return Fail(walk, ELOOP);
    if (EnterProcfsFolder(walk, link, name))
        return true;
    char text[PATH_MAX];
    const ssize_t length = ::readlinkat(link, "", text, sizeof(text));
    if (length < 0)
        return Fail(walk, errno);
    if (length == 0)
        return Fail(walk, ENOENT); // an empty link leads nowhere
    if (static_cast<size_t>(length) == sizeof(text))
        return Fail(walk, ENAMETOOLONG);
    return Splice(walk, text, static_cast<size_t>(length));
}

// Opens the entry `name` of the walk's folder as it is; where it is missing and folders are made,
// makes it a folder first. -1 with errno set where neither can be done.
int OpenEntry(Walk& walk, const char* name, MissingFolders missing)
{
    const int entry = ::openat(walk.folder, name, kEntryFlags);
    if (entry >= 0 || errno != ENOENT || missing != MissingFolders::Make)
        return entry;
    if (::mkdirat(walk.folder, name, 0777) != 0 && errno != EEXIST)
        return -1;
    return ::openat(walk.folder, name, kEntryFlags);
}

// Takes one name of the path as a folder, entering it or following a link in its place.
bool StepInto(Walk& walk, const char* name, MissingFolders missing)
{
    if (std::strcmp(name, "..") == 0) {
        const int parent = ::openat(walk.folder, "..", kFolderFlags);
        if (parent < 0)
            return Fail(walk, errno);
        AppendShown(walk, name);
        Hold(walk, parent);
        return true;
    }
    const int entry = OpenEntry(walk, name, missing);
    if (entry < 0)
        return Fail(walk, errno);
    struct stat status {};
    bool going = ::fstat(entry, &status) == 0;
    if (!going) {
        Fail(walk, errno);
    } else if (S_ISDIR(status.st_mode)) {
        AppendShown(walk, name);
        Hold(walk, entry);
        return true;
    } else if (S_ISLNK(status.st_mode)) {
        going = FollowLink(walk, entry, status, name);
    } else {
        going = Fail(walk, ENOTDIR);
    }
    ::close(entry);
    return going;
}

// The last name of a place: a link there is followed; a folder fails the walk; anything else, or
// nothing, is the place.
// `done` is set where the place is found.
bool TakePlaceName(Walk& walk, const char* name, char* placeName, bool& done)
{
    const int entry = ::openat(walk.folder, name, kEntryFlags);
    struct stat status {};
    if (entry < 0 && errno != ENOENT)
        return Fail(walk, errno);
    if (entry >= 0 && ::fstat(entry, &status) != 0) {
        const int error = errno;
        ::close(entry);
        return Fail(walk, error);
    }
    if (entry >= 0 && S_ISLNK(status.st_mode)) {
        const bool going = FollowLink(walk, entry, status, name);
        ::close(entry);
        return going;
    }
    if (entry >= 0)
        ::close(entry);
    if (entry >= 0 && S_ISDIR(status.st_mode))
        return Fail(walk, EISDIR); // a folder is no place to write a file
    std::strcpy(placeName, name);
    done = true;
    return true;
}

int Run(Walk& walk, Goal goal, MissingFolders missing, char* placeName)
{
    char name[NAME_MAX + 1];
    for (;;) {
        SkipSlashes(walk);
        if (walk.at == walk.end) {
            if (goal == Goal::Place)
                Fail(walk, EISDIR); // the path names a folder
            return walk.folder;
        }
        bool last = false;
        bool folderOnly = false;
        if (!NextName(walk, name, last, folderOnly))
            return -1;
        if (std::strcmp(name, ".") == 0)
            continue;
        if (goal == Goal::Place && last && !folderOnly && !IsDotOrDotDot(name)) {
            bool done = false;
            if (!TakePlaceName(walk, name, placeName, done))
                return -1;
            if (done)
                return walk.folder;
            continue;
        }
        if (!StepInto(walk, name, goal == Goal::Folder || !last ? missing : MissingFolders::Fail))
            return -1;
    }
}

int WalkFrom(int from, const char* path, Goal goal, MissingFolders missing, char* placeName, WalkStop& stop)
{
    stop = WalkStop{};
    Walk walk{.stop = stop};
    if (!Start(walk, from, path))
        return -1;
    return Run(walk, goal, missing, placeName);
}

} // namespace

bool IsTrustedOwner(uid_t owner)
{
    return owner == 0 || owner == ::geteuid();
}

bool IsTrustedFolder(const struct stat& folder)
{
    return S_ISDIR(folder.st_mode) && IsTrustedOwner(folder.st_uid) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool HasNamesOthersMayHaveMade(int folder, const struct stat& entry)
{
    if (entry.st_nlink <= 1)
        return false;
    struct stat status {};
    return ::fstat(folder, &status) != 0 || !IsTrustedFolder(status);
}

EntryRule RuleFor(int folder, const struct stat& entry)
{
    if (!IsTrustedOwner(entry.st_uid))
        return EntryRule::AnotherUser;
    return HasNamesOthersMayHaveMade(folder, entry) ? EntryRule::OtherNames : EntryRule::Trusted;
}

int WalkToFolder(const char* path, MissingFolders missing, WalkStop& stop)
{
    return WalkFrom(AT_FDCWD, path, Goal::Folder, missing, nullptr, stop);
}

int WalkToFolderFrom(int from, const char* path, MissingFolders missing, WalkStop& stop)
{
    return WalkFrom(from, path, Goal::Folder, missing, nullptr, stop);
}

int WalkToPlace(const char* path, char* name, WalkStop& stop)
{
    return WalkFrom(AT_FDCWD, path, Goal::Place, MissingFolders::Fail, name, stop);
}

int WalkToPlaceFrom(int from, const char* path, char* name, WalkStop& stop)
{
    return WalkFrom(from, path, Goal::Place, MissingFolders::Fail, name, stop);
}

} // namespace standin
