#include "VulkanCore/Threads.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace vkcore {

namespace {

// The number after `key` ("Threads:") in a line of /proc/PID/status; nothing when none.
std::optional<uint64_t> StatusNumber(const std::string& line, std::string_view key)
{
    if (!line.starts_with(key))
        return std::nullopt;
    const char* first = line.data() + key.size();
    const char* last = line.data() + line.size();
    while (first < last && (*first == ' ' || *first == '\t'))
        ++first;
    uint64_t number = 0;
    if (std::from_chars(first, last, number).ec != std::errc())
        return std::nullopt;
    return number;
}

// The threads of the processes whose real user is `user`, as the limit of processes counts them.
uint64_t ThreadsOfUser(uid_t user)
{
    uint64_t threads = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) // a process's folder, not "self"
            continue;
        std::ifstream status(entry.path() / "status");
        std::optional<uint64_t> owner;
        std::optional<uint64_t> count;
        for (std::string line; (!owner || !count) && std::getline(status, line);) {
            if (!owner)
                owner = StatusNumber(line, "Uid:"); // the real user first
            if (!count)
                count = StatusNumber(line, "Threads:");
        }
        if (owner == user && count)
            threads += *count;
    }
    return threads;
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
    rlimit limit{};
    // The system does not hold the root user to the limit; another user it holds once the threads
    // of all it runs reach it.
    const uid_t user = ::getuid();
    if (error == EAGAIN && user != 0 && getrlimit(RLIMIT_NPROC, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        ThreadsOfUser(user) >= limit.rlim_cur)
        text += fmt::format("; the user's processes and threads are limited to {} (ulimit -u)", limit.rlim_cur);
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
            failure = ThreadStartFailure(error); // while the others still run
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
