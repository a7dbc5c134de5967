#include "support/DiskCalls.h"
#include "support/NextFunction.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct DiskCall {
    std::string name; // "fsync" or "rename"
    std::string path; // the file flushed, or the one moved
    std::string to;   // where it was moved
};

struct Recording {
    std::mutex mutex;
    bool on = false;
    int failedFlush = 0;
    std::vector<DiskCall> calls;
};

Recording& TheRecording()
{
    static Recording recording;
    return recording;
}

// The path of an open file, as the system names it now.
std::string PathOf(int file)
{
    char path[4096];
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path, sizeof(path));
    return size > 0 ? std::string(path, static_cast<size_t>(size)) : std::string();
}

// The path of `name` relative to the folder open as `folder` (AT_FDCWD: the working folder), its
// folder as the system names it now, whatever links or held folders (/proc/self/fd/N) led there.
std::string PathAt(int folder, const char* name)
{
    const std::string given = name[0] == '/' || folder == AT_FDCWD ? name : PathOf(folder) + "/" + name;
    const size_t slash = given.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    char real[PATH_MAX];
    if (::realpath(parent.c_str(), real) == nullptr)
        return given;
    return std::string(real) + (real[1] == '\0' ? "" : "/") + given.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Records a rename while the recording is on. The interposed calls throw nothing, as the system's
// do not: a record that cannot be made for want of memory is left out, and the rename goes on.
void RecordRename(int fromFolder, const char* from, int toFolder, const char* to) noexcept
{
    Recording& recording = TheRecording();
    const std::lock_guard lock(recording.mutex);
    if (!recording.on)
        return;
    try {
        recording.calls.push_back({"rename", PathAt(fromFolder, from), PathAt(toFolder, to)});
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

extern "C" [[gnu::visibility("default")]] int fsync(int file)
{
    Recording& recording = TheRecording();
    {
        const std::lock_guard lock(recording.mutex);
        if (recording.on) {
            recording.calls.push_back({"fsync", PathOf(file), ""});
            if (recording.failedFlush != 0) {
                errno = recording.failedFlush;
                return -1;
            }
        }
    }
    return brimlow::test::NextFunction<int(int)>("fsync")(file);
}

extern "C" [[gnu::visibility("default")]] int rename(const char* from, const char* to) noexcept
{
    RecordRename(AT_FDCWD, from, AT_FDCWD, to);
    return brimlow::test::NextFunction<int(const char*, const char*)>("rename")(from, to);
}

extern "C" [[gnu::visibility("default")]] int renameat(int fromFolder, const char* from, int toFolder,
                                                       const char* to) noexcept
{
    RecordRename(fromFolder, from, toFolder, to);
    return brimlow::test::NextFunction<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                                         to);
}

extern "C" [[gnu::visibility("default")]] int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                        unsigned int flags) noexcept
{
    RecordRename(fromFolder, from, toFolder, to);
    return brimlow::test::NextFunction<int(int, const char*, int, const char*, unsigned int)>("renameat2")(
        fromFolder, from, toFolder, to, flags);
}

namespace brimlow::test {

RecordedDiskCalls::RecordedDiskCalls(int failedFlush)
{
    Recording& recording = TheRecording();
    const std::lock_guard lock(recording.mutex);
    recording.calls.clear();
    recording.failedFlush = failedFlush;
    recording.on = true;
}

RecordedDiskCalls::~RecordedDiskCalls()
{
    Recording& recording = TheRecording();
    const std::lock_guard lock(recording.mutex);
    recording.on = false;
    recording.failedFlush = 0;
    recording.calls.clear();
}

::testing::AssertionResult RecordedDiskCalls::FlushedBeforeMovedOver(const std::filesystem::path& target) const
{
    Recording& recording = TheRecording();
    const std::lock_guard lock(recording.mutex);
    const std::vector<DiskCall>& calls = recording.calls;
    const auto moved = std::find_if(calls.begin(), calls.end(), [&](const DiskCall& call) {
        return call.name == "rename" && call.to == target.native();
    });
    if (moved == calls.end())
        return ::testing::AssertionFailure() << "no file was moved over " << target;
    if (moved->path == target.native())
        return ::testing::AssertionFailure() << target << " was moved over itself";
    const auto flushed = std::find_if(calls.begin(), moved, [&](const DiskCall& call) {
        return call.name == "fsync" && call.path == moved->path;
    });
    if (flushed == moved)
        return ::testing::AssertionFailure() << moved->path << " was not flushed before it was moved over " << target;
    return ::testing::AssertionSuccess();
}

} // namespace brimlow::test
