// Every map of a user namespace's users refused, as a machine's policy refuses it to a process that
// may make a user namespace but holds no capability there: Ubuntu's AppArmor refuses the write of
// /proc/PID/uid_map (EPERM), other policies its open for writing (EACCES). Preloaded (LD_PRELOAD) into
// a test program, in front of the C library's calls, which it calls on otherwise.
// BRIMLOW_TEST_MAP_REFUSED says where: "open", or "write" (also where it is not set).
#include "NextFunction.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The descriptor of a uid_map opened for writing whose write is refused; -1: none open.
int gRefusedMap = -1;

bool IsUidMap(const char* path)
{
    constexpr const char kName[] = "/uid_map";
    constexpr size_t kNameLength = sizeof(kName) - 1;
    if (path == nullptr || std::strncmp(path, "/proc/", 6) != 0)
        return false;
    const size_t length = std::strlen(path);
    return length >= kNameLength && std::strcmp(path + length - kNameLength, kName) == 0;
}

bool RefusedAtTheOpen()
{
    const char* where = std::getenv("BRIMLOW_TEST_MAP_REFUSED");
    return where != nullptr && std::strcmp(where, "open") == 0;
}

// The mode that open takes as its third argument, only where it makes a file.
mode_t ModeArgument(int flags, va_list arguments)
{
    const bool makes = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return makes ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" [[gnu::visibility("default")]] int open(const char* path, int flags, ...)
{
    static auto* const next = brimlow::test::NextFunction<int(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    const bool mapWritten = (flags & O_ACCMODE) != O_RDONLY && IsUidMap(path);
    if (mapWritten && RefusedAtTheOpen()) {
        errno = EACCES;
        return -1;
    }
    const int file = next(path, flags, mode);
    if (mapWritten && file >= 0)
        gRefusedMap = file;
    return file;
}

// The same call under its large-file name (the two are one on 64-bit systems).
extern "C" [[gnu::visibility("default"), gnu::alias("open")]] int open64(const char* path, int flags, ...);

extern "C" [[gnu::visibility("default")]] ssize_t write(int file, const void* bytes, size_t count)
{
    static auto* const next = brimlow::test::NextFunction<ssize_t(int, const void*, size_t)>("write");
    if (file >= 0 && file == gRefusedMap) {
        errno = EPERM;
        return -1;
    }
    return next(file, bytes, count);
}

extern "C" [[gnu::visibility("default")]] int close(int file)
{
    static auto* const next = brimlow::test::NextFunction<int(int)>("close");
    if (file == gRefusedMap)
        gRefusedMap = -1;
    return next(file);
}
