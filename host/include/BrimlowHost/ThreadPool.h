#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace brimlow::host {

// Threads made once, when the pool is made, and joined when it is destroyed: the host's threads
// for the plug-ins' parallel work (the iterate suite), and the program's own for its uses of the
// splat model. Several callers may run at once; they share the workers, and each caller works on
// its own run as well, so a run always progresses, even when every worker is busy elsewhere.
class ThreadPool {
public:
    // A pool of `threads` threads in all, the caller of a run counted among them: threads - 1
    // workers. 0 takes the machine's hardware threads. Workers that the system cannot make are
    // done without.
    explicit ThreadPool(size_t threads = 0);
    // The machine's hardware threads (at least 1): the threads of a pool made with 0.
    static size_t MachineThreads();
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The threads a run may use at once: the workers and the caller.
    size_t ThreadCount() const { return mWorkers.size() + 1; }
    // Whether the calling thread is one of the pool's workers.
    bool IsWorker() const;

    // Calls task(i, thread) for every i in [0, count) and returns when every call has returned;
    // `thread` is 0 on the calling thread and 1 + the worker's number on a worker, so that calls
    // running at once in one run have different numbers. Calls run on up to ThreadCount()
    // threads at once. A task must not throw. Called from a worker, every call runs on that
    // worker.
    using Task = std::function<void(size_t i, size_t thread)>;
    void Run(size_t count, const Task& task);

    // What the pool has done: runs, and the threads that ran tasks (the callers among them).
    struct Usage {
        size_t mRuns = 0;
        std::set<std::thread::id> mThreads;
    };
    Usage GetUsage() const;
    std::vector<std::thread::id> GetWorkerIds() const;

private:
    struct Job;
    void Serve(size_t worker);
    Job* FindJob();

    mutable std::mutex mMutex;
    std::condition_variable mWorkAvailable;
    std::condition_variable mJobDone;
    std::list<Job*> mJobs; // runs whose callers still work on them
    std::vector<std::thread> mWorkers;
    bool mStopping = false;
    Usage mUsage;
};

} // namespace brimlow::host
