/*
 * Interposes the C library's stat, openat, open and fopen64 so that an armed callback runs right
 * after a look at a chosen file name, or right before an open of it for reading. A NameSwaps
 * object arms the one record that the whole process shares, and its end disarms it. The interposed
 * calls reach that record through AtName, which matches the name, counts the call and runs the
 * callback under the record's mutex.
 */
#include "support/NameSwaps.h"
#include "support/NextFunction.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

namespace {

using brimlow::test::NameSwaps;

struct Swaps {
    std::mutex mutex;
    std::string name; // empty: none armed
    std::function<void(NameSwaps::Call, int)> swap;
    int counts[2] = {};
};

Swaps& TheSwaps()
{
    // Built at first use, since an interposed call may come before this file's globals are
    // constructed.
    static Swaps swaps;
    return swaps;
}

thread_local bool tSwapping = false;

// Calls the swap where `path` names the file it is armed for; errno as the caller left it.
void AtName(NameSwaps::Call call, const char* path)
{
    // Tested before the lock: the swap's own calls come back here on the thread that holds the
    // mutex, and locking it again would deadlock.
    if (tSwapping || path == nullptr)
        return;
    const int error = errno;
    Swaps& swaps = TheSwaps();
    {
        const std::lock_guard lock(swaps.mutex);
        const std::string_view named(path);
        const size_t slash = named.rfind('/');
        // Only the last name counts: "/tmp/a/model.bin" and a bare "model.bin" both match
        // "model.bin".
        if (!swaps.name.empty() && named.substr(slash == std::string_view::npos ? 0 : slash + 1) == swaps.name) {
            const int number = ++swaps.counts[static_cast<int>(call)];
            tSwapping = true;
            // Runs with the mutex held, so the swap must not call Count or make or end a
            // NameSwaps.
            swaps.swap(call, number);
            tSwapping = false;
        }
    }
    errno = error;
}

// Whether open(2) flags open a file for reading (not as it is, not to make or change it).
bool Reads(int flags)
{
    return (flags & O_PATH) == 0 && (flags & O_ACCMODE) == O_RDONLY && (flags & O_CREAT) == 0;
}

} // namespace

extern "C" [[gnu::visibility("default")]] int stat(const char* path, struct stat* status) noexcept
{
    static auto* const next = brimlow::test::NextFunction<int(const char*, struct stat*)>("stat");
    const int result = next(path, status);
    // A failed stat counts as a look too.
    AtName(NameSwaps::Call::Look, path);
    return result;
}

extern "C" [[gnu::visibility("default")]] int openat(int folder, const char* path, int flags, ...)
{
    if (Reads(flags))
        AtName(NameSwaps::Call::Open, path);
    va_list arguments;
    va_start(arguments, flags);
    const int result = brimlow::test::NextOpenat(folder, path, flags, arguments);
    va_end(arguments);
    if ((flags & O_PATH) != 0)
        AtName(NameSwaps::Call::Look, path);
    return result;
}

// An open of a path is one relative to the working folder.
extern "C" [[gnu::visibility("default")]] int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = brimlow::test::ModeOfOpen(flags, arguments);
    va_end(arguments);
    // Goes through the openat above, which calls the swap, so one open is counted once.
    return openat(AT_FDCWD, path, flags, mode);
}

extern "C" [[gnu::visibility("default")]] FILE* fopen64(const char* path, const char* mode)
{
    static auto* const next = brimlow::test::NextFunction<FILE*(const char*, const char*)>("fopen64");
    // "r" and "rb" count, "r+" and "w" do not.
    if (mode != nullptr && mode[0] == 'r' && std::string_view(mode).find('+') == std::string_view::npos)
        AtName(NameSwaps::Call::Open, path);
    return next(path, mode);
}

namespace brimlow::test {

NameSwaps::NameSwaps(std::string name, std::function<void(Call call, int number)> swap)
{
    Swaps& swaps = TheSwaps();
    const std::lock_guard lock(swaps.mutex);
    swaps.name = std::move(name);
    swaps.swap = std::move(swap);
    swaps.counts[0] = swaps.counts[1] = 0;
}

NameSwaps::~NameSwaps()
{
    Swaps& swaps = TheSwaps();
    const std::lock_guard lock(swaps.mutex);
    swaps.name.clear();
    swaps.swap = nullptr;
}

int NameSwaps::Count(Call call) const
{
    Swaps& swaps = TheSwaps();
    const std::lock_guard lock(swaps.mutex);
    return swaps.counts[static_cast<int>(call)];
}

} // namespace brimlow::test
