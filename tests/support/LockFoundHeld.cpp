#include "support/LockFoundHeld.h"
#include "support/NextFunction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

int gTell = -1; // the pipe's writing end, in a child that armed it

} // namespace

extern "C" int flock(int file, int operation)
{
    static auto* const next = brimlow::test::NextFunction<int(int, int)>("flock");
    const int result = next(file, operation);
    if (result != 0 && errno == EWOULDBLOCK && gTell >= 0) {
        const int refusal = errno;
        const char byte = 1;
        if (::write(gTell, &byte, 1) == 1) {
            ::close(gTell);
            gTell = -1;
        }
        errno = refusal;
    }
    return result;
}

namespace brimlow::test {

LockFoundHeld::LockFoundHeld()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    mRead = ends[0];
    mWrite = ends[1];
}

LockFoundHeld::~LockFoundHeld()
{
    for (const int end : {mRead, mWrite})
        if (end >= 0)
            ::close(end);
}

void LockFoundHeld::Arm()
{
    gTell = mWrite;
    mWrite = -1;
}

bool LockFoundHeld::Wait()
{
    if (mWrite >= 0) { // the child's copy of it is the one left: it closes when the child ends
        ::close(mWrite);
        mWrite = -1;
    }
    char byte = 0;
    for (;;) {
        const ssize_t read = ::read(mRead, &byte, 1);
        if (read >= 0 || errno != EINTR)
            return read == 1;
    }
}

} // namespace brimlow::test
