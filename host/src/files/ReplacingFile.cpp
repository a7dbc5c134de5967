#include "BrimlowHost/files/ReplacingFile.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/files/FollowLink.h"
#include "PartialFileList.h"

#include <StandInFiles/PartialFiles.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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

// Where the target's file is written: its own name where an existing file is refused, else where
// its links lead. Throws Error "TARGET exists already" where something has a name that is refused,
// and "TARGET: cannot be written: REASON" where the links cannot be followed.
std::filesystem::path Destination(const std::filesystem::path& target, ExistingFile existing)
{
    if (existing == ExistingFile::Refused) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) == 0)
            ThrowExists(target);
        return target;
    }
    LinkedDestination linked = FollowLink(target);
    if (linked.error != 0)
        ThrowCannotWrite(target, std::strerror(linked.error));
    return std::move(linked.file);
}

// The file at the destination, when there is one. A folder cannot be written: throws Error
// "TARGET: cannot be written: Is a directory".
std::optional<struct stat> FileAt(const std::filesystem::path& destination, const std::filesystem::path& target)
{
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0)
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        ThrowCannotWrite(target, std::strerror(EISDIR));
    return status;
}

// A file that is not a plain one (a device, a pipe) is written in place: moving a file over it
// would replace it.
bool IsWrittenInPlace(const std::optional<struct stat>& existing)
{
    return existing && !S_ISREG(existing->st_mode);
}

// Whether the system refuses the path for its length: longer than PATH_MAX, or a name longer than
// its folder takes. A look at it answers as opening it would, and makes nothing.
bool IsNameTooLong(const std::filesystem::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 && errno == ENAMETOOLONG;
}

// A name of the length of the destination's partial file, whoever writes it: the host, or a plug-in's
// framework, which names it alike.
std::filesystem::path PartialFileLike(const std::filesystem::path& destination)
{
    return standin::PartialFileName(destination, {}, 0, standin::MaxFileNameLength(destination.parent_path()));
}

// Moves the partial file to the destination's name where nothing has it, in one step. File systems
// whose rename cannot refuse (some network ones: EINVAL) take a hard link, which refuses as well.
int MoveIntoFreeName(const std::filesystem::path& partial, const std::filesystem::path& destination)
{
    if (::renameat2(AT_FDCWD, partial.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::link(partial.c_str(), destination.c_str()) != 0)
        return -1;
    static_cast<void>(::unlink(partial.c_str())); // the file is in place; a name left would be a second one
    return 0;
}

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target, ExistingFile existing)
    : mTarget(std::move(target))
    , mDestination(Destination(mTarget, existing))
    , mExisting(existing)
{
    // A name that is refused has no file yet: one that appears meanwhile is refused at Commit.
    const std::optional<struct stat> found =
        mExisting == ExistingFile::Replaced ? FileAt(mDestination, mTarget) : std::nullopt;
    if (IsWrittenInPlace(found)) {
        mDirect = true;
        mPartial = mDestination;
        mStream = std::fopen(mDestination.c_str(), "wb");
        if (mStream == nullptr)
            Throw(errno);
        return;
    }
    const int file = MakeListedPartialFile(mDestination, mPartial);
    if (file < 0)
        Throw(errno);
    if (found)
        static_cast<void>(::fchmod(file, found->st_mode & 07777)); // best effort, as a copy would
    mStream = ::fdopen(file, "wb");
    if (mStream == nullptr) {
        const int error = errno;
        ::close(file);
        ::unlink(mPartial.c_str());
        ForgetPartialFile(mPartial);
        Throw(error);
    }
}

ReplacingFile::~ReplacingFile()
{
    Close();
    if (!mCommitted && !mDirect) {
        ::unlink(mPartial.c_str());
        ForgetPartialFile(mPartial);
    }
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
    // On the disk before it takes the target's name: a crash then leaves the old file or the new.
    if (!mDirect && ::fsync(fileno(mStream)) != 0)
        Throw(errno);
    const int closed = std::fclose(mStream);
    mStream = nullptr;
    if (closed != 0)
        Throw(errno);
    if (!mDirect) {
        const bool refuses = mExisting == ExistingFile::Refused;
        const int moved = refuses ? MoveIntoFreeName(mPartial, mDestination)
                                  : std::rename(mPartial.c_str(), mDestination.c_str());
        if (moved != 0 && refuses && errno == EEXIST)
            ThrowExists(mTarget);
        if (moved != 0)
            Throw(errno);
    }
    mCommitted = true;
    if (!mDirect)
        ForgetPartialFile(mPartial);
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
    const std::filesystem::path destination = Destination(target, existing);
    if (IsWrittenInPlace(FileAt(destination, target)))
        return;
    // The partial file is made in the target's folder.
    const std::filesystem::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    if (!S_ISDIR(status.st_mode))
        ThrowCannotWrite(target, std::strerror(ENOTDIR));
    // A folder removed while it is open (a deleted working folder) still answers stat and access,
    // but takes no new file: no name leads to it any more.
    if (status.st_nlink == 0)
        ThrowCannotWrite(target, "its folder was removed");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        ThrowCannotWrite(target, std::strerror(errno));
    // The partial file is opened by a path a few bytes longer than the target's.
    if (IsNameTooLong(destination) || IsNameTooLong(PartialFileLike(destination)))
        ThrowCannotWrite(target, std::strerror(ENAMETOOLONG));
}

} // namespace brimlow::host
