#include "Brimlow/ModelFile.h"

#include "Brimlow/PLYFileReader.h"

#include <algorithm>
#include <limits>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace splat {

namespace {

#if defined(_WIN32)

const intptr_t kNoHandle = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);

// Readers share the file with writers and with renames, as other programs expect of a reader.
intptr_t OpenHandle(const std::filesystem::path& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return reinterpret_cast<intptr_t>(handle);
}

void CloseHandleOf(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

FileStamp StampOfHandle(intptr_t handle)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(handle), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const uint64_t ticks = (uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return {static_cast<int64_t>(size), static_cast<int64_t>(ticks) * 100};
}

FileStamp StampOfPath(const std::filesystem::path& path)
{
    const intptr_t handle = OpenHandle(path);
    if (handle == kNoHandle)
        return {};
    const FileStamp stamp = StampOfHandle(handle);
    CloseHandleOf(handle);
    return stamp;
}

// ReadFile with an offset in an OVERLAPPED record reads at that offset without moving a shared
// file position, so threads may read at once.
bool ReadAt(intptr_t handle, uint64_t offset, uint8_t* destination, uint64_t size)
{
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(size, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(handle), destination, wanted, &read, &at) || read == 0)
            return false;
        offset += read;
        destination += read;
        size -= read;
    }
    return true;
}

#else

constexpr intptr_t kNoHandle = -1;

// Without blocking on a named pipe that has no writer: such a file is then refused as not regular.
intptr_t OpenHandle(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }

void CloseHandleOf(intptr_t handle) { ::close(static_cast<int>(handle)); }

// The stamp of a status that fstat or stat gave: 0 when the call succeeded.
FileStamp StampOfStatus(int result, const struct stat& status)
{
    if (result != 0 || !S_ISREG(status.st_mode))
        return {};
#if defined(__APPLE__)
    const struct timespec modified = status.st_mtimespec;
#else
    const struct timespec modified = status.st_mtim;
#endif
    return {static_cast<int64_t>(status.st_size), int64_t(modified.tv_sec) * 1000000000 + modified.tv_nsec};
}

FileStamp StampOfHandle(intptr_t handle)
{
    struct stat status{};
    return StampOfStatus(::fstat(static_cast<int>(handle), &status), status);
}

// Asked on every lookup of a model: one call, without opening the file. stat and fstat of an open
// file give the same status.
FileStamp StampOfPath(const std::filesystem::path& path)
{
    struct stat status{};
    return StampOfStatus(::stat(path.c_str(), &status), status);
}

// pread reads at an offset without moving a shared file position, so threads may read at once.
bool ReadAt(intptr_t handle, uint64_t offset, uint8_t* destination, uint64_t size)
{
    while (size > 0) {
        const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, 1u << 30));
        const ssize_t read = ::pread(static_cast<int>(handle), destination, wanted, static_cast<off_t>(offset));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        offset += static_cast<uint64_t>(read);
        destination += read;
        size -= static_cast<uint64_t>(read);
    }
    return true;
}

#endif

} // namespace

ModelFile::ModelFile(const std::filesystem::path& path)
    : mPath(path)
    , mHandle(OpenHandle(path))
{
    CheckOpened();
}

#if !defined(_WIN32)
ModelFile::ModelFile(const std::filesystem::path& path, int descriptor)
    : mPath(path)
    , mHandle(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0))
{
    CheckOpened();
}
#endif

void ModelFile::CheckOpened()
{
    if (mHandle != kNoHandle)
        mOpened = StampOfHandle(mHandle);
    if (mOpened.mSize < 0) { // not opened, or not a regular file
        if (mHandle != kNoHandle)
            CloseHandleOf(mHandle);
        QE_THROW_LOAD("Failed to open the file.");
    }
}

ModelFile::~ModelFile()
{
    CloseHandleOf(mHandle);
}

FileStamp ModelFile::StampOf(const std::filesystem::path& path)
{
    return StampOfPath(path);
}

FileStamp ModelFile::CurrentStamp() const
{
    return StampOfHandle(mHandle);
}

bool ModelFile::Read(uint64_t offset, uint8_t* destination, uint64_t size) const
{
    if (offset > std::numeric_limits<uint64_t>::max() - size)
        return false;
    return ReadAt(mHandle, offset, destination, size);
}

} // namespace splat
