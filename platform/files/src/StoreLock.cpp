#include "StandInFiles/StoreLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace standin {

namespace {

// Not following a symbolic link: a link in the lock file's place may lead to any file, another
// program's lock among them. Not blocking: a pipe of that name is refused rather than waited on.
// Never truncating: the lock file is never written.
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// Why a lock is refused to a descriptor opened for reading only: an NFS client locks a file as a
// byte range of it, and an exclusive one only through a descriptor opened for writing.
constexpr const char* kNeedsWriting =
    "its file system locks only files opened for writing, and this user may only read it";

// What an exclusive lock asked for without waiting comes to.
enum class Locking { Taken, Held, NeedsWriting, NotKept };

// Whether the file lies on a file system mounted read-only, through which nothing can be stored.
bool OnReadOnlyFileSystem(int file)
{
    struct statvfs status {};
    return ::fstatvfs(file, &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

Locking LockAtOnce(int file)
{
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK)
            return Locking::Held; // by another holder
        // Not kept by the file system; nor where a lock needs writing and a mount read-only lets no
        // process write through it, so that the lock would hold nothing of this process's.
        return errno == EBADF && !OnReadOnlyFileSystem(file) ? Locking::NeedsWriting : Locking::NotKept;
    }
    return Locking::Taken;
}

bool OpenForReadingOnly(int file)
{
    return (::fcntl(file, F_GETFL) & O_ACCMODE) == O_RDONLY;
}

// Where a lock file lies: its store's folder, held, and its name there.
struct LockFile {
    const StoreFolder& folder;
    std::string name;

    int Folder() const { return folder.Held().Descriptor(); }
    std::filesystem::path Path() const { return folder.Path() / name; }
};

LockFile LockFileOf(const StoreFolder& folder, const std::string& store)
{
    return {folder, store + ".lock"};
}

std::string UnusableLine(const LockFile& lock, const std::string& reason)
{
    return "lock file " + lock.Path().string() + " cannot be used: " + reason;
}

// What a place that holds no plain file holds; empty for a plain file.
std::string NotPlain(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    return S_ISLNK(mode) ? "a symbolic link" : "not a regular file";
}

// The folder of the lock file, as found; its mode 0 (no one's rights) where it cannot be.
struct stat FolderOf(const LockFile& lock)
{
    struct stat status {};
    if (::fstat(lock.Folder(), &status) != 0)
        status.st_mode = 0;
    return status;
}

// The group a file made in `folder` by this process carries: the folder's where it is set-group-ID,
// this process's otherwise.
gid_t GroupOfNewFiles(const struct stat& folder)
{
    return (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : ::getegid();
}

// The mode of a lock file of group `group` in `folder`: read by every user, written by its owner, by
// others where they may write the folder, and by its group where that is the folder's group and may
// write the folder (whoever may write the store may open its lock file for writing), or where others
// may: a group never has less right than every user, or its members alone would be refused what
// every other user is given. Never wider. A group other than the folder's is no group the folder's
// own rights were given to.
mode_t LockFileMode(const struct stat& folder, gid_t group)
{
    const mode_t othersWrite = folder.st_mode & S_IWOTH;
    const mode_t folderGroupWrites = group == folder.st_gid ? folder.st_mode & S_IWGRP : 0;
    const mode_t groupWrites = folderGroupWrites | (othersWrite != 0 ? S_IWGRP : 0);
    return S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH | othersWrite | groupWrites;
}

// Whether a lock file (found as `status`, on its descriptor) is one an earlier version made: empty, as
// no version ever wrote a lock file, and of a mode this version does not give: its owner may not
// write it, as an earlier version made them for every user to read alone, or its group may write it
// less than others, as the last version made them in a folder every user writes. A file that holds
// anything is no lock file of theirs, whatever its mode: another user who may write both folders may
// have moved any file of this user's to the lock file's name.
bool MadeByAnEarlierVersion(const struct stat& status)
{
    return status.st_size == 0 &&
           ((status.st_mode & S_IWUSR) == 0 || ((status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_IWGRP) == 0));
}

// Gives the lock file (found as `status`) its mode where this process's user owns it (never another
// user's, which the root user could change); false where it is not given. A file system without
// modes refuses the change; its files are open to every user alike.
bool GiveLockFileMode(int file, const struct stat& status, const LockFile& lock)
{
    return status.st_uid == ::geteuid() && ::fchmod(file, LockFileMode(FolderOf(lock), status.st_gid)) == 0;
}

// The lock file opened for reading only (`file`, found as `status`) opened again for writing, where
// the same file is still found there; `file` where not.
int ReopenForWriting(int file, const LockFile& lock, const struct stat& status)
{
    const int writable = ::openat(lock.Folder(), lock.name.c_str(), O_RDWR | kOpenFlags);
    struct stat found {};
    if (writable >= 0 && ::fstat(writable, &found) == 0 && found.st_dev == status.st_dev &&
        found.st_ino == status.st_ino) {
        ::close(file);
        return writable;
    }
    if (writable >= 0)
        ::close(writable);
    return file;
}

// An existing lock file (`file`, found as `status`) that this user owns and an earlier version made
// (MadeByAnEarlierVersion) given the mode of a new one, whichever way it was opened, and then
// opened for writing where it was opened for reading only. Every other lock file keeps its mode, as
// someone may have set it by hand. The descriptor to lock.
int UpgradeEarlierVersions(int file, const LockFile& lock, const struct stat& status)
{
    if (!MadeByAnEarlierVersion(status) || !GiveLockFileMode(file, status, lock))
        return file;
    return OpenForReadingOnly(file) ? ReopenForWriting(file, lock, status) : file;
}

// An existing lock file opened for writing where the process may, else for reading; -1, errno set,
// where neither opens.
int OpenExisting(const LockFile& lock)
{
    const int file = ::openat(lock.Folder(), lock.name.c_str(), O_RDWR | kOpenFlags);
    return file >= 0 ? file : ::openat(lock.Folder(), lock.name.c_str(), O_RDONLY | kOpenFlags);
}

// Why a lock file with more than one name is not used.
constexpr const char* kOtherNames = "it has other names";

// Why an existing lock file, opened and found as `status`, cannot be used; empty where it can. One
// with other names may be any file of this user's, which another user linked there.
std::string WhyNotUsed(const struct stat& status)
{
    const std::string notPlain = NotPlain(status.st_mode);
    return notPlain.empty() && status.st_nlink > 1 ? kOtherNames : notPlain;
}

// Whether the lock file opened and found as `status` (by fstat, after the open) is, at this moment,
// the one name of its file: the lock file's name leads to that very file, and neither the descriptor
// nor the name counts another. Another user who may write the folder may link any file of this
// user's at the name and remove the link again between the open and the count; a file whose one name
// is the lock file's is the lock file, whatever is linked or swapped after, and only such a file is
// locked and given a mode.
bool IsTheLockFilesOneName(const LockFile& lock, const struct stat& status)
{
    struct stat named {};
    return status.st_nlink == 1 && ::fstatat(lock.Folder(), lock.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == status.st_dev && named.st_ino == status.st_ino && named.st_nlink == 1;
}

// The lock file beside the store, opened; -1 where there is none to lock: `unusable` says why where
// its place holds something that cannot be used, and stays empty where no lock file can be made.
int OpenLockFile(const LockFile& lock, std::string& unusable)
{
    if (!lock.folder)
        return -1; // no folder: nor can the store be written
    std::string reason;
    // A second round where the file was removed between the two opens, or had another name at the
    // second.
    for (int round = 0; round < 2; ++round) {
        // Made with the mode of the group it will carry, which the umask narrows and nothing widens.
        const struct stat folder = FolderOf(lock);
        int file = ::openat(lock.Folder(), lock.name.c_str(), O_RDWR | kOpenFlags | O_CREAT | O_EXCL,
                            LockFileMode(folder, GroupOfNewFiles(folder)));
        struct stat status {};
        if (file >= 0) {
            if (::fstat(file, &status) == 0)
                GiveLockFileMode(file, status, lock); // the mode the umask narrowed, of the group it carries
            return file;
        }
        if (errno != EEXIST)
            return -1; // no file can be made here: nor can the store be written
        file = OpenExisting(lock);
        if (file >= 0 && ::fstat(file, &status) == 0 && (reason = WhyNotUsed(status)).empty()) {
            if (IsTheLockFilesOneName(lock, status))
                return UpgradeEarlierVersions(file, lock, status);
            ::close(file); // another name was there at the open: looked at again
            reason = kOtherNames;
            continue;
        }
        const int error = errno;
        if (file >= 0) {
            ::close(file);
            break;
        }
        if (error == ENOENT)
            continue;
        reason = ::fstatat(lock.Folder(), lock.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                     ? NotPlain(status.st_mode)
                     : std::string();
        if (reason.empty()) // a plain file this process may not open
            reason = std::strerror(error);
        break;
    }
    if (reason.empty())
        reason = std::strerror(ENOENT);
    unusable = UnusableLine(lock, reason);
    return -1;
}

} // namespace

std::optional<StoreLock> StoreLock::Take(const StoreFolder& folder, const std::string& store, std::string& unusable,
                                         std::chrono::milliseconds wait)
{
    unusable.clear();
    const LockFile lock = LockFileOf(folder, store);
    const int file = OpenLockFile(lock, unusable);
    if (file < 0)
        return unusable.empty() ? std::optional(StoreLock(-1)) : std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    Locking locking;
    while ((locking = LockAtOnce(file)) == Locking::Held && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (locking == Locking::Taken)
        return StoreLock(file);
    ::close(file);
    if (locking == Locking::NeedsWriting)
        unusable = UnusableLine(lock, kNeedsWriting);
    return locking == Locking::NotKept ? std::optional(StoreLock(-1)) : std::nullopt;
}

std::string StoreLock::Unusable(const StoreFolder& folder, const std::string& store)
{
    std::string unusable;
    const LockFile lock = LockFileOf(folder, store);
    const int file = OpenLockFile(lock, unusable);
    if (file < 0)
        return unusable;
    // Only a descriptor opened for reading only may be refused the lock as Take is refused it: asked
    // for once, and let go at once (as the descriptor is closed) where it is given.
    if (OpenForReadingOnly(file) && LockAtOnce(file) == Locking::NeedsWriting)
        unusable = UnusableLine(lock, kNeedsWriting);
    ::close(file);
    return unusable;
}

StoreLock::StoreLock(StoreLock&& other) noexcept : mFile(std::exchange(other.mFile, -1))
{
}

StoreLock& StoreLock::operator=(StoreLock&& other) noexcept
{
    if (this != &other) {
        if (mFile >= 0)
            ::close(mFile);
        mFile = std::exchange(other.mFile, -1);
    }
    return *this;
}

StoreLock::~StoreLock()
{
    if (mFile >= 0)
        ::close(mFile); // closing the last descriptor of the lock file lets the lock go
}

} // namespace standin
