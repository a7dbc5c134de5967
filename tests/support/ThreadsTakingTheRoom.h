#pragma once

// Threads started until no more can be, each parked until this is destroyed: what another program
// of the user, or a process's own pool, does under a limit of processes (ulimit -u), taking all the
// room that is left. `leave` of them end again at once, and once the system no longer counts them
// the room for that many is free. Only under a limit of processes, where no other thread of the
// process starts or ends one.

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace brimlow::test {

// The threads of this process the system still counts: a joined thread is counted until the system
// has let it go, a moment after its joiner goes on.
inline size_t ThreadsOfThisProcess()
{
    size_t threads = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            threads += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return threads;
}

class ThreadsTakingTheRoom {
public:
    explicit ThreadsTakingTheRoom(size_t leave = 0)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kStackBytes);
        for (;;) {
            auto parked = std::make_unique<Parked>();
            if ((mFailure = pthread_create(&parked->mThread, &attributes, &WaitUntilReleased, &parked->mRelease)) != 0)
                break;
            mParked.push_back(std::move(parked));
        }
        pthread_attr_destroy(&attributes);
        const size_t counted = ThreadsOfThisProcess();
        size_t ended = 0;
        for (; ended < leave && !mParked.empty(); ++ended) {
            End(*mParked.back());
            mParked.pop_back();
        }
        while (ThreadsOfThisProcess() > counted - ended) // their room is free once the system lets them go
            sched_yield();
    }
    ~ThreadsTakingTheRoom()
    {
        for (const auto& parked : mParked)
            End(*parked);
    }
    ThreadsTakingTheRoom(const ThreadsTakingTheRoom&) = delete;
    ThreadsTakingTheRoom& operator=(const ThreadsTakingTheRoom&) = delete;

    // The error of the start that found no more room (EAGAIN under the limit).
    int Failure() const { return mFailure; }

private:
    // Small stacks, and no allocation on the threads (no memory arena), so that memory never runs
    // out first.
    static constexpr size_t kStackBytes = size_t{64} << 10;

    struct Parked {
        Parked() { sem_init(&mRelease, 0, 0); }
        ~Parked() { sem_destroy(&mRelease); }
        pthread_t mThread{};
        sem_t mRelease{};
    };

    static void* WaitUntilReleased(void* release)
    {
        while (sem_wait(static_cast<sem_t*>(release)) != 0) {
        }
        return nullptr;
    }

    static void End(Parked& parked)
    {
        sem_post(&parked.mRelease);
        pthread_join(parked.mThread, nullptr);
    }

    std::vector<std::unique_ptr<Parked>> mParked;
    int mFailure = 0;
};

} // namespace brimlow::test
