// Preloaded (LD_PRELOAD) into a program that a test interrupts: holds the thread that reaches the
// moment BRIMLOW_TEST_STOP_AT names and tells the test so, with a byte on the file descriptor
// BRIMLOW_TEST_STOP_TELL, so that the test sends its signal exactly then, to a running program:
//   partial:N  the first write to the N-th partial file written ("*.saving"), whoever writes it
//              (the host or a plug-in); the writing thread writes nothing more and waits for the
//              end;
//   pause:N,M  the first write to each of the partial files numbered so, in turn: the writing
//              thread waits for a byte on the file descriptor BRIMLOW_TEST_STOP_GO, then writes
//              on, so that the test changes what the program reads next at a known point;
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

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace {

std::string_view Setting()
{
    const char* setting = std::getenv("BRIMLOW_TEST_STOP_AT");
    return setting != nullptr ? setting : "";
}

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
    const std::string_view setting = Setting();
    struct stat status {};
    if (!(setting.starts_with("partial:") || setting.starts_with("pause:")) || !IsPartialFile(file) ||
        ::fstat(file, &status) != 0)
        return 0;
    static std::mutex mutex;
    static struct stat last {};
    static int count = 0;
    const std::lock_guard lock(mutex);
    if (status.st_dev == last.st_dev && status.st_ino == last.st_ino)
        return 0;
    last = status;
    return ++count;
}

// Whether the setting "KIND:N,M,..." names the partial file numbered so.
bool Names(std::string_view kind, int partial)
{
    std::string_view setting = Setting();
    if (partial == 0 || !setting.starts_with(kind))
        return false;
    for (setting.remove_prefix(kind.size()); !setting.empty();) {
        const size_t comma = setting.find(',');
        if (std::atoi(std::string(setting.substr(0, comma)).c_str()) == partial)
            return true;
        setting.remove_prefix(comma == std::string_view::npos ? setting.size() : comma + 1);
    }
    return false;
}

// At the end, on the main thread: tells the test, then waits for its SIGUSR1.
void StopAtTheEnd()
{
    if (Setting() != "exit")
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

} // namespace

extern "C" [[gnu::visibility("default")]] size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static auto* const next = brimlow::test::NextFunction<decltype(fwrite)>("fwrite");
    const int partial = FirstWriteToPartialFile(fileno(stream));
    if (Names("partial:", partial)) {
        TellTheTest();
        for (;;)
            ::pause();
    }
    if (Names("pause:", partial)) {
        TellTheTest();
        WaitForTheTest();
    }
    return next(data, size, count, stream);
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
    constexpr std::string_view kDevice = "device:";
    if (const std::string_view setting = Setting(); setting.starts_with(kDevice)) {
        const size_t room = std::strtoul(setting.substr(kDevice.size()).data(), nullptr, 10);
        static const brimlow::test::ThreadsTakingTheRoom others(room);
    }
    return next(physical, info, allocator, device);
}
