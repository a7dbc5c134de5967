#pragma once

// A C library function that the test's own definition of it stands in front of (interposes): the
// definition next in the loader's order, which the test's calls on to.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>

namespace brimlow::test {

template <class Function>
Function* NextFunction(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

// The mode argument of an open (open, openat) with these flags, which only an open that makes a file
// is given: taken from the call's remaining arguments; 0 for any other.
inline mode_t ModeOfOpen(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

// The C library's openat, for the test's own openat: the call's remaining arguments passed on.
inline int NextOpenat(int folder, const char* path, int flags, va_list arguments)
{
    static auto* const next = NextFunction<int(int, const char*, int, ...)>("openat");
    return next(folder, path, flags, ModeOfOpen(flags, arguments));
}

} // namespace brimlow::test
