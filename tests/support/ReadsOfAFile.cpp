/*
 * Passes calls of read on to the function NextFunction finds, looking up the descriptor's file
 * name while a watch is armed. Where the name matches, the pending function runs first and the
 * bytes then read are added up. The hook and the ReadsOfAFile object share one Watch, its fields
 * guarded by the mutex.
 */
#include "support/ReadsOfAFile.h"
#include "support/NextFunction.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

struct Watch {
    std::mutex mutex;
    std::atomic<bool> armed{false};
    std::string name;
    std::function<void()> atFirstRead;
    size_t bytes = 0;
};

// Built at its first use, so a read made while other globals are still being set up finds it
// ready.
Watch& TheWatch()
{
    static Watch watch;
    return watch;
}

// Set while atFirstRead runs with the mutex held: a read of its own would otherwise lock that
// mutex again.
thread_local bool tInHook = false;

// Whether the descriptor is one of the file the watch is armed for; errno as it was.
bool OfTheFile(int descriptor, const std::string& name)
{
    const int error = errno;
    char link[32];
    char path[PATH_MAX];
    std::snprintf(link, sizeof(link), "/proc/self/fd/%d", descriptor);
    const ssize_t length = ::readlink(link, path, sizeof(path));
    errno = error;
    if (length <= 0)
        return false;
    const std::string_view named(path, static_cast<size_t>(length));
    const size_t slash = named.rfind('/');
    // "/tmp/a/notes" has its last slash at 6 and gives "notes"; a name without one, such as a
    // pipe's, is compared whole.
    return named.substr(slash == std::string_view::npos ? 0 : slash + 1) == name;
}

} // namespace

extern "C" [[gnu::visibility("default")]] ssize_t read(int descriptor, void* bytes, size_t count)
{
    static auto* const next = brimlow::test::NextFunction<ssize_t(int, void*, size_t)>("read");
    Watch& watch = TheWatch();
    if (!watch.armed.load() || tInHook)
        return next(descriptor, bytes, count);
    const std::lock_guard lock(watch.mutex);
    if (!OfTheFile(descriptor, watch.name))
        return next(descriptor, bytes, count);
    if (watch.atFirstRead) {
        tInHook = true;
        // Emptied before the call, so later reads find nothing to run.
        std::exchange(watch.atFirstRead, nullptr)();
        tInHook = false;
    }
    const ssize_t read = next(descriptor, bytes, count);
    if (read > 0)
        watch.bytes += static_cast<size_t>(read);
    return read;
}

namespace brimlow::test {

ReadsOfAFile::ReadsOfAFile(std::string name, std::function<void()> atFirstRead)
{
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    watch.name = std::move(name);
    watch.atFirstRead = std::move(atFirstRead);
    watch.bytes = 0;
    watch.armed = true;
}

ReadsOfAFile::~ReadsOfAFile()
{
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    watch.armed = false;
    // A read that saw the watch armed may still be waiting for the lock; it then finds no function
    // to call.
    watch.atFirstRead = nullptr;
}

size_t ReadsOfAFile::Bytes() const
{
    Watch& watch = TheWatch();
    const std::lock_guard lock(watch.mutex);
    return watch.bytes;
}

} // namespace brimlow::test
