#include "VulkanCore/Threads.h"

#include "VulkanCore/AddressSpace.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vkcore {

namespace {

// The number a file of the system holds ("/proc/sys/kernel/threads-max"); nothing when it holds
// another word ("max").
std::optional<uint64_t> NumberIn(const std::filesystem::path& file)
{
    std::ifstream stream(file);
    uint64_t number = 0;
    if (!(stream >> number))
        return std::nullopt;
    return number;
}

// Whether the system's own bounds could have refused a thread now: all the threads it runs at once
// (threads-max), or all its process ids (pid_max, less the first 300 that it gives out only once),
// taken. /proc/loadavg counts the system's threads after its one '/' ("0.20 0.18 0.12 1/345 678").
bool SystemThreadsTaken()
{
    std::ifstream load("/proc/loadavg");
    std::string line;
    std::getline(load, line);
    const size_t slash = line.find('/');
    uint64_t threads = 0;
    if (slash == std::string::npos ||
        std::from_chars(line.data() + slash + 1, line.data() + line.size(), threads).ec != std::errc())
        return false;
    constexpr uint64_t kIdsGivenOnce = 300;
    const auto threadsMax = NumberIn("/proc/sys/kernel/threads-max");
    const auto idsMax = NumberIn("/proc/sys/kernel/pid_max");
    return (threadsMax && threads >= *threadsMax) || (idsMax && threads + kIdsGivenOnce >= *idsMax);
}

// Whether a control group this process is in, or one above it, runs as many processes and threads as
// its pids.max lets it.
bool ControlGroupFull()
{
    std::ifstream groups("/proc/self/cgroup");
    // "0::/path" of the unified hierarchy; "3:pids:/path" of a hierarchy of its own.
    for (std::string line; std::getline(groups, line);) {
        const size_t controllers = line.find(':');
        const size_t path = line.find(':', controllers + 1);
        if (controllers == std::string::npos || path == std::string::npos)
            continue;
        const std::string names = line.substr(controllers + 1, path - controllers - 1);
        if (!names.empty() && ("," + names + ",").find(",pids,") == std::string::npos)
            continue;
        const std::filesystem::path root = names.empty() ? "/sys/fs/cgroup" : "/sys/fs/cgroup/pids";
        const std::string below = line.substr(path + 2); // without the leading '/'
        for (std::filesystem::path group = below.empty() ? root : root / below;; group = group.parent_path()) {
            const auto most = NumberIn(group / "pids.max");
            const auto current = NumberIn(group / "pids.current");
            if (most && current && *current >= *most)
                return true;
            if (group == root || !group.has_parent_path())
                break;
        }
    }
    return false;
}

// Whether a thread's stack, of the size threads are given by default, can be had now:
// pthread_create answers EAGAIN also when it cannot.
bool StackCanBeMapped()
{
    const size_t bytes = std::max<size_t>(ThreadStackBytes(), static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
    void* stack = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED)
        return false;
    ::munmap(stack, bytes);
    return true;
}

// The limit of processes, when it is what refused a thread's start with `error`. The system holds a
// user other than root to it; it answers EAGAIN then, as it does when the thread's stack cannot be
// had, when its own bounds are reached, or when a control group's are. The user's other programs
// count too, and may have ended by the time this looks: the limit is named where none of the
// other causes holds.
std::optional<rlim_t> LimitThatRefused(int error)
{
    rlimit limit{};
    if (error != EAGAIN || ::getuid() == 0 || getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    if (!StackCanBeMapped() || SystemThreadsTaken() || ControlGroupFull())
        return std::nullopt;
    return limit.rlim_cur;
}

// The threads of this process the system still counts: a joined thread is counted until the system
// has released it, a moment after its joiner goes on.
size_t ThreadsOfThisProcess()
{
    std::error_code error;
    auto tasks = std::filesystem::directory_iterator("/proc/self/task", error);
    return static_cast<size_t>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// The stack of a thread tried for room alone, which calls nothing: small, so that the stacks the C
// library keeps for later threads take little address space.
constexpr size_t kTriedThreadStackBytes = size_t{64} << 10;

// A thread tried for room alone: it waits until it is released, and allocates nothing, so that the
// C library reserves no memory arena for it.
void* WaitUntilReleased(void* release)
{
    while (sem_wait(static_cast<sem_t*>(release)) != 0) {
    }
    return nullptr;
}

} // namespace

std::string ThreadStartFailure(int error)
{
    std::string text = std::strerror(error);
    if (const auto limit = LimitThatRefused(error))
        text += fmt::format("; the user's processes and threads are limited to {} (ulimit -u)", *limit);
    return text;
}

std::optional<std::string> TryStartingThreads(unsigned count)
{
    const size_t before = ThreadsOfThisProcess();
    sem_t release;
    sem_init(&release, 0, 0);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kTriedThreadStackBytes);
    std::vector<pthread_t> threads;
    threads.reserve(count);
    std::optional<std::string> failure;
    while (threads.size() < count) {
        pthread_t thread{};
        if (const int error = pthread_create(&thread, &attributes, &WaitUntilReleased, &release); error != 0) {
            failure = ThreadStartFailure(error);
            break;
        }
        threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    for (size_t posted = 0; posted < threads.size(); ++posted)
        sem_post(&release);
    for (const pthread_t thread : threads)
        pthread_join(thread, nullptr);
    sem_destroy(&release);
    // Until the system no longer counts them, so that the room they took is there for the threads
    // they were tried for (a while at most: other threads of the process may start meanwhile).
    for (int wait = 0; wait < 10000 && ThreadsOfThisProcess() > before; ++wait)
        std::this_thread::yield();
    return failure;
}

ReservedThread::ReservedThread()
    : mThread([work = mWork.get_future()]() mutable {
        if (const std::function<void()> given = work.get())
            given();
    })
{
}

ReservedThread::~ReservedThread()
{
    if (!mThread.joinable())
        return;
    mWork.set_value(nullptr);
    mThread.join();
}

std::thread ReservedThread::Run(std::function<void()> work)
{
    const std::lock_guard lock(mLock);
    if (!mThread.joinable())
        return {};
    mWork.set_value(std::move(work));
    return std::move(mThread);
}

} // namespace vkcore
