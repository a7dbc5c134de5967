#include "StandInFiles/StoreLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace standin {

namespace {

// The lock file beside the store, opened; -1 where there is none to open. Not blocking: a pipe of
// that name is no lock file, and is refused below rather than waited on.
int OpenLockFile(const std::filesystem::path& store)
{
    std::error_code ignored;
    std::filesystem::create_directories(store.parent_path(), ignored);
    const std::filesystem::path lock = store.native() + ".lock";
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    int file = ::open(lock.c_str(), O_RDWR | O_CREAT | kFlags, 0600);
    if (file < 0)
        file = ::open(lock.c_str(), O_RDONLY | kFlags); // one made before, in a folder closed to writing
    struct stat status {};
    if (file >= 0 && (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(file);
        file = -1;
    }
    return file;
}

} // namespace

std::optional<StoreLock> StoreLock::Take(const std::filesystem::path& store, std::chrono::milliseconds wait)
{
    const int file = OpenLockFile(store);
    if (file < 0)
        return StoreLock(-1);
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
