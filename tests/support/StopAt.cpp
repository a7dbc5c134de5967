// Preloaded (LD_PRELOAD) into a program that a test interrupts: holds the thread that reaches the
// moment BRIMLOW_TEST_STOP_AT names and tells the test so, with a byte on the file descriptor
// BRIMLOW_TEST_STOP_TELL, so that the test sends its signal exactly then, to a running program (the
// setting may name several moments, separated by spaces):
//   partial:N  the first write to the N-th partial file written ("*.saving"), whoever writes it
//              (the host or a plug-in), through a stream or its descriptor; the writing thread
//              writes nothing more and waits for the end;
//   pause:N,M  the first write to each of the partial files numbered so, in turn: the writing
//              thread waits for a byte on the file descriptor BRIMLOW_TEST_STOP_GO, then writes
//              on, so that the test changes what the program reads next at a known point;
//   look:N:NAME  the effect's first look (stat) at a file named NAME after the first write to the
//              N-th partial file: the looking thread waits as at a pause, so that the test changes
//              the file between the host's look at it and the effect's;
//   looked:NAME  the program's first look at a file named NAME, by any caller (a stat of its path, or
//              an open of what the path names as it is, O_PATH): once it is made, the looking thread
//              waits as at a pause, so that the test puts something else at the name between that
//              look and whatever the program does with the name next, as another user could;
//   exit       the end, once the program has written everything: _Exit, or exit() for a program
//              that returns from main, on the main thread; the thread waits for SIGUSR1 (sent to
//              it alone) before it ends the program.
// Or one where the test crowds the program instead, which tells the test nothing:
//   device:K   the first vkCreateDevice, where the Vulkan driver starts its threads: threads of the
//              program's own take all the room that the limit of processes (ulimit -u) leaves but
//              K of it, as another program of the user could once the program has tried the threads
//              it needs, and keep it to the end.
#include "NextFunction.h"
#include "ThreadsTakingTheRoom.h"

#include <vulkan/vulkan.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::string_view Setting()
{
    const char* setting = std::getenv("BRIMLOW_TEST_STOP_AT");
    return setting != nullptr ? setting : "";
}

// What the setting's moment of the kind ("pause:") says after the kind; nothing without one.
std::optional<std::string_view> Moment(std::string_view kind)
{
    for (std::string_view setting = Setting(); !setting.empty();) {
        const size_t space = setting.find(' ');
        const std::string_view moment = setting.substr(0, space);
        if (moment.starts_with(kind))
            return moment.substr(kind.size());
        setting.remove_prefix(space == std::string_view::npos ? setting.size() : space + 1);
    }
    return std::nullopt;
}

// The partial files whose first write has begun.
std::atomic<int> gPartialFilesBegun{0};

void TellTheTest()
{
    const char* tell = std::getenv("BRIMLOW_TEST_STOP_TELL");
    const char byte = 1;
    if (tell == nullptr || ::write(std::atoi(tell), &byte, 1) != 1)
        std::abort();
}

void WaitForTheTest()
{
    const char* go = std::getenv("BRIMLOW_TEST_STOP_GO");
    char byte = 0;
    if (go == nullptr || ::read(std::atoi(go), &byte, 1) != 1)
        std::abort();
}

bool IsPartialFile(int file)
{
    const std::string link = "/proc/self/fd/" + std::to_string(file);
    char path[4096];
    const ssize_t size = ::readlink(link.c_str(), path, sizeof(path));
    return size > 0 && std::string_view(path, static_cast<size_t>(size)).ends_with(".saving");
}

// The number of the partial file that a write to the file is the first to, counting from 1 in
// the order of their first writes; 0 for any other write.
int FirstWriteToPartialFile(int file)
{
    struct stat status {};
    if (!(Moment("partial:") || Moment("pause:") || Moment("look:")) || !IsPartialFile(file) ||
        ::fstat(file, &status) != 0)
        return 0;
    static std::mutex mutex;
    static struct stat last {};
    const std::lock_guard lock(mutex);
    if (status.st_dev == last.st_dev && status.st_ino == last.st_ino)
        return 0;
    last = status;
    return ++gPartialFilesBegun;
}

// Whether the setting's moment "KIND:N,M,..." names the partial file numbered so.
bool Names(std::string_view kind, int partial)
{
    std::optional<std::string_view> numbers = Moment(kind);
    if (partial == 0 || !numbers)
        return false;
    for (std::string_view setting = *numbers; !setting.empty();) {
        const size_t comma = setting.find(',');
        if (std::atoi(std::string(setting.substr(0, comma)).c_str()) == partial)
            return true;
        setting.remove_prefix(comma == std::string_view::npos ? setting.size() : comma + 1);
    }
    return false;
}

// Whether the loader's name of a module is the effect's library: its path, or the path in /proc of
// the descriptor the host loaded it through (/proc/PID/fd/N), which leads to it.
bool IsTheEffect(const char* module)
{
    std::string_view name(module);
    char target[4096];
    if (name.starts_with("/proc/")) {
        const ssize_t length = ::readlink(module, target, sizeof(target));
        name = length > 0 ? std::string_view(target, static_cast<size_t>(length)) : std::string_view();
    }
    return name.ends_with("/Brimlow.so");
}

// Whether a call on this thread's stack comes from the effect's plug-in, directly or through a
// library that stands in front of the C library's function (a sanitizer's).
bool CalledByTheEffect()
{
    void* frames[8];
    const int count = backtrace(frames, 8);
    for (int at = 1; at < count; ++at) {
        Dl_info info{};
        if (dladdr(frames[at], &info) != 0 && info.dli_fname != nullptr && IsTheEffect(info.dli_fname))
            return true;
    }
    return false;
}

// Whether the path's last name is `name`.
bool IsNamed(std::string_view path, std::string_view name)
{
    return path.ends_with(name) && (path.size() == name.size() || path[path.size() - name.size() - 1] == '/');
}

// Whether a look at the path is the one the setting's moment "look:N:NAME" names.
bool LooksHere(const char* path)
{
    const std::optional<std::string_view> look = Moment("look:");
    if (!look || path == nullptr)
        return false;
    const size_t colon = look->find(':');
    if (colon == std::string_view::npos || !IsNamed(path, look->substr(colon + 1)) ||
        gPartialFilesBegun < std::atoi(std::string(look->substr(0, colon)).c_str()) || !CalledByTheEffect())
        return false;
    static std::atomic_flag lookedBefore;
    return !lookedBefore.test_and_set();
}

// After a look at the path: where it is the first look at the name that the setting's moment
// "looked:NAME" names, tells the test and waits for it (errno as the look left it).
void AfterALook(const char* path)
{
    const std::optional<std::string_view> name = Moment("looked:");
    if (!name || path == nullptr || !IsNamed(path, *name))
        return;
    static std::atomic_flag lookedBefore;
    if (lookedBefore.test_and_set())
        return;
    const int error = errno;
    TellTheTest();
    WaitForTheTest();
    errno = error;
}

// At the end, on the main thread: tells the test, then waits for its SIGUSR1.
void StopAtTheEnd()
{
    if (!Moment("exit"))
        return;
    sigset_t go;
    sigemptyset(&go);
    sigaddset(&go, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &go, nullptr);
    TellTheTest();
    int signal = 0;
    while (sigwait(&go, &signal) != 0) {
    }
}

// exit() calls into the C library directly, past any preloaded function: the end of a program that
// returns from main is this library's destructor, which exit() runs.
[[gnu::destructor]] void StopAtExit()
{
    StopAtTheEnd();
}

// Stops a write to the file where it is the first to a partial file that the setting names.
void StopAtFirstWrite(int file)
{
    const int partial = FirstWriteToPartialFile(file);
    if (Names("partial:", partial)) {
        TellTheTest();
        for (;;)
            ::pause();
    }
    if (Names("pause:", partial)) {
        TellTheTest();
        WaitForTheTest();
    }
}

} // namespace

// A partial file is written through a stream (the host's writers) or its descriptor (the effect's
// and the stand-ins', which hold their files by descriptor).
extern "C" [[gnu::visibility("default")]] size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static auto* const next = brimlow::test::NextFunction<decltype(fwrite)>("fwrite");
    StopAtFirstWrite(fileno(stream));
    return next(data, size, count, stream);
}

extern "C" [[gnu::visibility("default")]] ssize_t write(int file, const void* data, size_t size)
{
    static auto* const next = brimlow::test::NextFunction<ssize_t(int, const void*, size_t)>("write");
    StopAtFirstWrite(file);
    return next(file, data, size);
}

extern "C" [[gnu::visibility("default")]] int stat(const char* path, struct stat* status) noexcept
{
    static auto* const next = brimlow::test::NextFunction<int(const char*, struct stat*)>("stat");
    if (LooksHere(path)) {
        TellTheTest();
        WaitForTheTest();
    }
    const int result = next(path, status);
    AfterALook(path);
    return result;
}

// An open of what a path names as it is (O_PATH) is a look at it; any other open passes on as it is.
extern "C" [[gnu::visibility("default")]] int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const int result = brimlow::test::NextOpenat(folder, path, flags, arguments);
    va_end(arguments);
    if ((flags & O_PATH) != 0)
        AfterALook(path);
    return result;
}

extern "C" [[gnu::visibility("default")]] int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = brimlow::test::ModeOfOpen(flags, arguments);
    va_end(arguments);
    return openat(AT_FDCWD, path, flags, mode);
}

extern "C" [[gnu::visibility("default")]] void _Exit(int code) noexcept
{
    static auto* const next = brimlow::test::NextFunction<decltype(_Exit)>("_Exit");
    StopAtTheEnd();
    next(code);
    __builtin_unreachable(); // the C library's _Exit does not return
}

extern "C" [[gnu::visibility("default")]] VkResult vkCreateDevice(VkPhysicalDevice physical,
                                                                  const VkDeviceCreateInfo* info,
                                                                  const VkAllocationCallbacks* allocator,
                                                                  VkDevice* device)
{
    static auto* const next = brimlow::test::NextFunction<decltype(vkCreateDevice)>("vkCreateDevice");
    if (const std::optional<std::string_view> device = Moment("device:")) {
        const size_t room = std::strtoul(std::string(*device).c_str(), nullptr, 10);
        static const brimlow::test::ThreadsTakingTheRoom others(room);
    }
    return next(physical, info, allocator, device);
}
