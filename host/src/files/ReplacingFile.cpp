#include "BrimlowHost/files/ReplacingFile.h"

#include "BrimlowHost/Error.h"
#include "FollowLink.h"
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

// The file at the destination, when there is one. A folder cannot be written: throws Error
// "TARGET: cannot be written: Is a directory".
std::optional<struct stat> ExistingFile(const std::filesystem::path& destination, const std::filesystem::path& target)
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

} // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target)
    : mTarget(std::move(target))
    , mDestination(FollowLink(mTarget))
{
    const std::optional<struct stat> existing = ExistingFile(mDestination, mTarget);
    if (IsWrittenInPlace(existing)) {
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
    if (existing)
        static_cast<void>(::fchmod(file, existing->st_mode & 07777)); // best effort, as a copy would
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
    if (!mDirect && std::rename(mPartial.c_str(), mDestination.c_str()) != 0)
        Throw(errno);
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

void WriteWholeFile(const std::filesystem::path& file, std::string_view bytes)
{
    ReplacingFile replacing(file);
    replacing.Write(bytes.data(), bytes.size());
    replacing.Commit();
}

void CheckWritable(const std::filesystem::path& target)
{
    const std::filesystem::path destination = FollowLink(target);
    if (IsWrittenInPlace(ExistingFile(destination, target)))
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
