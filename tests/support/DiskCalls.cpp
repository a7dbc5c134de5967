#include "support/DiskCalls.h"
#include "support/NextFunction.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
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

// The path of `name` relative to the open folder (AT_FDCWD: the working folder), as the system names
// it now.
std::string PathIn(int folder, const char* name)
{
    if (name[0] == '/')
        return name;
    char working[4096];
    const std::string base = folder != AT_FDCWD                           ? PathOf(folder)
                             : ::getcwd(working, sizeof(working)) != nullptr ? std::string(working)
                                                                           : std::string();
    return base + "/" + name;
}

// Records a move of a file while the recording is on.
void RecordMove(const std::string& from, const std::string& to)
{
    Recording& recording = TheRecording();
    const std::lock_guard lock(recording.mutex);
    if (recording.on)
        recording.calls.push_back({"rename", from, to});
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
    RecordMove(from, to);
    return brimlow::test::NextFunction<int(const char*, const char*)>("rename")(from, to);
}

// The moves relative to folders held by descriptors, as the writers that hold their folders make them.
extern "C" [[gnu::visibility("default")]] int renameat(int fromFolder, const char* from, int toFolder,
                                                      const char* to) noexcept
{
    RecordMove(PathIn(fromFolder, from), PathIn(toFolder, to));
    return brimlow::test::NextFunction<int(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder,
                                                                                          to);
}

extern "C" [[gnu::visibility("default")]] int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                       unsigned int flags) noexcept
{
    RecordMove(PathIn(fromFolder, from), PathIn(toFolder, to));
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
