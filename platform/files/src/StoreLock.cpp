#include "StandInFiles/StoreLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace standin {

namespace {

// Not following a symbolic link: a link in the lock file's place may lead to any file, another
// program's lock among them. Not blocking: a pipe of that name is refused rather than waited on.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr mode_t kLockFileMode = 0444; // a lock is taken through a descriptor opened for reading

// What a place that holds no plain file holds; empty for a plain file.
std::string NotPlain(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return std::strerror(EISDIR);
    return S_ISLNK(mode) ? "a symbolic link" : "not a regular file";
}

// The lock file beside the store, opened; -1 where there is none to lock: `unusable` says why where
// its place holds something that cannot be used, and stays empty where no lock file can be made.
int OpenLockFile(const std::filesystem::path& store, std::string& unusable)
{
    std::error_code ignored;
    std::filesystem::create_directories(store.parent_path(), ignored);
    const std::filesystem::path lock = store.native() + ".lock";
    std::string reason;
    // A second round where the file was removed between the two opens.
    for (int round = 0; round < 2; ++round) {
        int file = ::open(lock.c_str(), kOpenFlags | O_CREAT | O_EXCL, kLockFileMode);
        if (file >= 0) {
            // The umask narrows the mode open gives. A file system without modes refuses the change;
            // its files are open to every user alike.
            ::fchmod(file, kLockFileMode);
            return file;
        }
        if (errno != EEXIST)
            return -1; // no file can be made here: nor can the store be written
        file = ::open(lock.c_str(), kOpenFlags);
        struct stat status {};
        if (file >= 0 && ::fstat(file, &status) == 0 && S_ISREG(status.st_mode))
            return file;
        const int error = errno;
        if (file >= 0) {
            reason = NotPlain(status.st_mode);
            ::close(file);
            break;
        }
        if (error == ENOENT)
            continue;
        reason = ::lstat(lock.c_str(), &status) == 0 ? NotPlain(status.st_mode) : std::string();
        if (reason.empty()) // a plain file this process may not open
            reason = std::strerror(error);
        break;
    }
    if (reason.empty())
        reason = std::strerror(ENOENT);
    unusable = "lock file " + lock.string() + " cannot be used: " + reason;
    return -1;
}

} // namespace

std::optional<StoreLock> StoreLock::Take(const std::filesystem::path& store, std::string& unusable,
                                         std::chrono::milliseconds wait)
{
    unusable.clear();
    const int file = OpenLockFile(store, unusable);
    if (file < 0)
        return unusable.empty() ? std::optional(StoreLock(-1)) : std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(file, LOCK_EX | LOCK_NB) == 0)
            return StoreLock(file);
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            const bool held = errno == EWOULDBLOCK;
            ::close(file);
            return held ? std::nullopt : std::optional(StoreLock(-1)); // a file system without locks
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string StoreLock::Unusable(const std::filesystem::path& store)
{
    std::string unusable;
    if (const int file = OpenLockFile(store, unusable); file >= 0)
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
