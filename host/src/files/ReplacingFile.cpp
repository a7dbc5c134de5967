#include "BrimlowHost/files/ReplacingFile.h"

#include "BrimlowHost/Error.h"
#include "PartialFileList.h"

#include <StandInFiles/PartialFiles.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace brimlow::host {

namespace {

[[noreturn]] void ThrowCannotWrite(const std::filesystem::path& target, std::string_view reason)
{
    throw Error(fmt::format("{}: cannot be written: {}", target.string(), reason));
}

[[noreturn]] void ThrowExists(const std::filesystem::path& target)
{
    throw Error(fmt::format("{} exists already", target.string()));
}

// The target's own name in its folder, the folder walked to under the rule for links.
std::optional<standin::Place> OwnPlace(const std::filesystem::path& target, standin::WalkStop& stop)
{
    const std::filesystem::path name = target.filename();
    if (name.empty() || name == "." || name == "..") {
        stop = standin::WalkStop{};
        stop.error = EISDIR; // the path names a folder
        return std::nullopt;
    }
    standin::HeldFolder folder = standin::HeldFolder::Walk(target.has_parent_path() ? target.parent_path() : ".",
                                                           standin::MissingFolders::Fail, stop);
    if (!folder)
        return std::nullopt;
    return standin::Place{std::move(folder), name.native()};
}

// Where the target's file is written, under the rule for links: its own name where an existing file
// is refused, else where its links lead. Throws Error "TARGET: cannot be written: REASON" where no
// file can be written there, or a link on the way is another user's.
standin::Place PlaceOf(const std::filesystem::path& target, ExistingFile existing)
{
    standin::WalkStop stop;
    std::optional<standin::Place> place =
        existing == ExistingFile::Refused ? OwnPlace(target, stop) : standin::FindPlace(target, stop);
    if (!place)
        ThrowCannotWrite(target, standin::StopReason(stop));
    return std::move(*place);
}

// Throws Error "TARGET exists already" where something has the place's name, a link or a folder too.
void RefuseExisting(const standin::Place& place, const std::filesystem::path& target)
{
    struct stat status {};
    if (::fstatat(place.folder.Descriptor(), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0)
        ThrowExists(target);
    if (errno != ENOENT)
        ThrowCannotWrite(target, std::strerror(errno));
}

// What has the place's name, opened as it is (O_PATH), and its status.
struct Found {
    int entry = -1; // -1: nothing has the name
    struct stat status {};

    Found() = default;
    Found(Found&& other) noexcept : entry(std::exchange(other.entry, -1)), status(other.status) {}
    Found& operator=(Found&&) = delete;
    ~Found()
    {
        if (entry >= 0)
            ::close(entry);
    }

    // Written in place: a device or a pipe, which moving a file over would replace.
    bool IsWrittenInPlace() const
    {
        return entry >= 0 && !S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode);
    }
    // The file that a replacement replaces. A link put at the name since the walk is replaced, never
    // followed, and gives nothing.
    bool IsReplaced() const { return entry >= 0 && S_ISREG(status.st_mode); }
    // Whether the replacement takes the replaced file's permission bits: only from a file of the
    // writing user's own. Another user's file gives none, so that the new file has the mode a new
    // file gets (0666 less the umask), never one that user chose.
    bool GivesItsMode() const { return IsReplaced() && status.st_uid == ::geteuid(); }
};

// What has the place's name now. A folder cannot be written: throws Error
// "TARGET: cannot be written: Is a directory".
Found FindAt(const standin::Place& place, const std::filesystem::path& target)
{
    Found found;
    found.entry = ::openat(place.folder.Descriptor(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (found.entry < 0 && errno == ENOENT)
        return found;
    if (found.entry < 0 || ::fstat(found.entry, &found.status) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    if (S_ISDIR(found.status.st_mode))
        ThrowCannotWrite(target, std::strerror(EISDIR));
    return found;
}

// The path a refusal names for what has the place's name: the target where that is its own name,
// else where the target's links led.
std::filesystem::path ShownPath(const standin::Place& place, const std::filesystem::path& target)
{
    if (target.filename() == place.name)
        return target;
    std::error_code unknown;
    const std::filesystem::path folder = std::filesystem::read_symlink(place.folder.ProcPath(), unknown);
    return unknown ? std::filesystem::path(place.name) : folder / place.name;
}

// Throws Error "TARGET: cannot be written: PATH is a named pipe of another user, ..." where the rule
// keeps the pipe or device found from being written in place.
void RefuseAnotherUsersDevice(const standin::Place& place, const Found& found, const std::filesystem::path& target)
{
    const std::string refusal = standin::InPlaceRefusal(place.folder, ShownPath(place, target), found.status);
    if (!refusal.empty())
        ThrowCannotWrite(target, refusal);
}

// Opens for writing the very pipe or device that was found: through /proc/self/fd, so that an open
// that waits (a pipe with no reader yet) waits on it alone. Where /proc is missing, its name is
// opened without waiting and must still be that file. -1 with errno set where it cannot be opened.
int OpenFoundForWriting(const standin::Place& place, const Found& found)
{
    const int file = ::open(("/proc/self/fd/" + std::to_string(found.entry)).c_str(), O_WRONLY | O_CLOEXEC);
    if (file >= 0 || errno != ENOENT)
        return file;
    const int named =
        ::openat(place.folder.Descriptor(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (named < 0)
        return -1;
    struct stat status {};
    const bool same = ::fstat(named, &status) == 0 && status.st_dev == found.status.st_dev &&
                      status.st_ino == found.status.st_ino;
    if (same && ::fcntl(named, F_SETFL, ::fcntl(named, F_GETFL) & ~O_NONBLOCK) == 0)
        return named;
    const int error = same ? errno : ESTALE; // replaced between the look and the open
    ::close(named);
    errno = error;
    return -1;
}

// Whether the path of the partial file beside the target is one the system refuses for its length
// (PATH_MAX bytes or more): such an output is refused as one whose own path is, whichever way a
// writer reaches its partial file, so that what the look lets through every writer can write.
// Where the target's links lead elsewhere, the target's own path says nothing of it.
bool IsPartialPathTooLong(const standin::Place& place, const std::filesystem::path& target)
{
    if (target.filename() != place.name)
        return false;
    const size_t nameMax = standin::MaxFileNameLengthIn(place.folder.Descriptor());
    return standin::PartialFileName(target, {}, 0, nameMax).native().size() >= PATH_MAX;
}

// Whether this process may make files in the folder, as access(2) asks it (for the real user);
// through /proc where the system takes no empty path. Sets errno where not.
bool MayMakeFilesIn(const standin::HeldFolder& folder)
{
    if (::faccessat(folder.Descriptor(), "", W_OK | X_OK, AT_EMPTY_PATH) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    return ::access(folder.ProcPath().c_str(), W_OK | X_OK) == 0;
}

// Throws Error "TARGET: cannot be written: REASON" where the place's folder takes no new file.
void CheckFolderTakesFiles(const standin::Place& place, const std::filesystem::path& target)
{
    const int folder = place.folder.Descriptor();
    struct stat status {};
    if (::fstat(folder, &status) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    // A folder removed while it is open (a deleted working folder) still answers, but takes no new
    // file: no name leads to it any more.
    if (status.st_nlink == 0)
        ThrowCannotWrite(target, "its folder was removed");
    if (!MayMakeFilesIn(place.folder))
        ThrowCannotWrite(target, std::strerror(errno));
    if (IsPartialPathTooLong(place, target))
        ThrowCannotWrite(target, std::strerror(ENAMETOOLONG));
}

// Moves the partial file to the name where nothing has it, in one step. File systems whose rename
// cannot refuse (some network ones: EINVAL) take a hard link, which refuses as well.
int MoveIntoFreeName(int folder, const std::string& partial, const std::string& name)
{
    if (::renameat2(folder, partial.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(folder, partial.c_str(), folder, name.c_str(), 0) != 0)
        return -1;
    static_cast<void>(::unlinkat(folder, partial.c_str(), 0)); // the file is in place; a name left would be a second one
    return 0;
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target, ExistingFile existing)
    : mTarget(std::move(target))
    , mPlace(PlaceOf(mTarget, existing))
    , mExisting(existing)
{
    // A name that is refused has no file yet: one that appears meanwhile is refused at Commit.
    const Found found = mExisting == ExistingFile::Replaced ? FindAt(mPlace, mTarget) : Found();
    int file = -1;
    if (found.IsWrittenInPlace()) {
        RefuseAnotherUsersDevice(mPlace, found, mTarget);
        file = OpenFoundForWriting(mPlace, found);
    } else {
        file = MakeListedPartialFile(mPlace.folder.Descriptor(), mPlace.name, mPartial);
    }
    if (file < 0) {
        const int error = errno;
        mPartial.clear(); // none was made
        Throw(error);
    }
    // Its permission bits alone: a set-ID bit of a file that another user may have made would give
    // that user this process's rights. Best effort, as a copy's.
    if (found.GivesItsMode() && !mPartial.empty())
        static_cast<void>(::fchmod(file, found.status.st_mode & 0777));
    mStream = ::fdopen(file, "wb");
    if (mStream == nullptr) {
        const int error = errno;
        ::close(file);
        RemovePartial();
        Throw(error);
    }
}

ReplacingFile::~ReplacingFile()
{
    Close();
    if (!mCommitted)
        RemovePartial();
}

void ReplacingFile::RemovePartial()
{
    if (mPartial.empty())
        return;
    ::unlinkat(mPlace.folder.Descriptor(), mPartial.c_str(), 0);
    ForgetPartialFile(mPlace.folder.Descriptor(), mPartial);
    mPartial.clear();
}

void ReplacingFile::Close()
{
    if (mStream != nullptr)
        std::fclose(mStream);
    mStream = nullptr;
}

bool ReplacingFile::Write(const void* data, size_t size)
{
    if (mError == 0 && std::fwrite(data, 1, size, mStream) != size)
        mError = errno != 0 ? errno : EIO;
    return mError == 0;
}

void ReplacingFile::Commit()
{
    if (mError != 0)
        Throw(mError);
    if (std::fflush(mStream) != 0)
        Throw(errno);
    const bool direct = mPartial.empty();
    // On the disk before it takes the target's name: a crash then leaves the old file or the new.
    if (!direct && ::fsync(fileno(mStream)) != 0)
        Throw(errno);
    const int closed = std::fclose(mStream);
    mStream = nullptr;
    if (closed != 0)
        Throw(errno);
    if (!direct) {
        const int folder = mPlace.folder.Descriptor();
        const bool refuses = mExisting == ExistingFile::Refused;
        const int moved = refuses ? MoveIntoFreeName(folder, mPartial, mPlace.name)
                                  : ::renameat(folder, mPartial.c_str(), folder, mPlace.name.c_str());
        if (moved != 0 && refuses && errno == EEXIST)
            ThrowExists(mTarget);
        if (moved != 0)
            Throw(errno);
    }
    mCommitted = true;
    if (!direct)
        ForgetPartialFile(mPlace.folder.Descriptor(), mPartial);
}

void ReplacingFile::Fail(std::string_view reason)
{
    if (mError != 0)
        Throw(mError);
    Throw(reason);
}

void ReplacingFile::Throw(int error) const
{
    Throw(std::strerror(error));
}

void ReplacingFile::Throw(std::string_view reason) const
{
    ThrowCannotWrite(mTarget, reason);
}

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, ExistingFile existing)
{
    ReplacingFile replacing(file, existing);
    replacing.Write(bytes.data(), bytes.size());
    replacing.Commit();
}

void CheckWritable(const std::filesystem::path& target, ExistingFile existing)
{
    const standin::Place place = PlaceOf(target, existing);
    if (existing == ExistingFile::Refused) {
        RefuseExisting(place, target);
    } else if (const Found found = FindAt(place, target); found.IsWrittenInPlace()) {
        RefuseAnotherUsersDevice(place, found, target);
        return;
    }
    CheckFolderTakesFiles(place, target);
}

} // namespace brimlow::host
