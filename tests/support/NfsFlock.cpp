// flock as an NFS client gives it, for the tests of what takes its locks on such a file system:
// there a lock is a byte-range lock over the whole file, and an exclusive one is refused (EBADF) to a
// descriptor opened for reading only. Preloaded (LD_PRELOAD) into a program, or one of a test's
// sources, in front of the C library's flock, which it calls on otherwise.
#include "NextFunction.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

extern "C" [[gnu::visibility("default")]] int flock(int file, int operation)
{
    static auto* const next = brimlow::test::NextFunction<int(int, int)>("flock");
    const int access = ::fcntl(file, F_GETFL);
    if ((operation & LOCK_EX) != 0 && access >= 0 && (access & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    return next(file, operation);
}
