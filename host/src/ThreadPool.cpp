#include "BrimlowHost/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>

namespace brimlow::host {

namespace {

// The pool whose worker the calling thread is, if any.
thread_local const ThreadPool* tWorkerOf = nullptr;

} // namespace

// One run: its calls, handed out one at a time by an atomic counter to whichever thread asks.
struct ThreadPool::Job {
    const Task* mTask = nullptr;
    size_t mCount = 0;
    size_t mHelpersWanted = 0; // workers that may join the caller
    size_t mHelpers = 0;       // workers that joined so far (under the pool's mutex)
    size_t mActive = 0;        // workers working on it now (under the pool's mutex)
    std::atomic<size_t> mNext{0};

    bool HasCalls() const { return mNext.load(std::memory_order_relaxed) < mCount; }

    // Runs calls until none is left; returns whether this thread ran any.
    bool Work(size_t thread)
    {
        bool ran = false;
        for (size_t i = mNext.fetch_add(1); i < mCount; i = mNext.fetch_add(1)) {
            (*mTask)(i, thread);
            ran = true;
        }
        return ran;
    }
};

size_t ThreadPool::MachineThreads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

ThreadPool::ThreadPool(size_t threads)
{
    if (threads == 0)
        threads = MachineThreads();
    try {
        for (size_t worker = 0; worker + 1 < threads; ++worker)
            mWorkers.emplace_back([this, worker] { Serve(worker); });
    } catch (const std::system_error&) { // no more threads to be had: run with those made
    } catch (const std::bad_alloc&) {
    }
}

ThreadPool::~ThreadPool()
{
    {
        const std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWorkAvailable.notify_all();
    for (std::thread& worker : mWorkers)
        worker.join();
}

bool ThreadPool::IsWorker() const
{
    return tWorkerOf == this;
}

void ThreadPool::Run(size_t count, const Task& task)
{
    if (count == 0)
        return;
    Job job;
    job.mTask = &task;
    job.mCount = count;
    job.mHelpersWanted = IsWorker() ? 0 : std::min(count, ThreadCount()) - 1;
    if (job.mHelpersWanted > 0) {
        {
            const std::lock_guard lock(mMutex);
            mJobs.push_back(&job);
        }
        if (job.mHelpersWanted == 1)
            mWorkAvailable.notify_one();
        else
            mWorkAvailable.notify_all();
    }
    const bool ran = job.Work(0);
    std::unique_lock lock(mMutex);
    mJobs.remove(&job);
    mJobDone.wait(lock, [&] { return job.mActive == 0; });
    ++mUsage.mRuns;
    if (ran)
        mUsage.mThreads.insert(std::this_thread::get_id());
}

ThreadPool::Usage ThreadPool::GetUsage() const
{
    const std::lock_guard lock(mMutex);
    return mUsage;
}

std::vector<std::thread::id> ThreadPool::GetWorkerIds() const
{
    std::vector<std::thread::id> ids;
    for (const std::thread& worker : mWorkers)
        ids.push_back(worker.get_id());
    return ids;
}

ThreadPool::Job* ThreadPool::FindJob()
{
    for (Job* job : mJobs)
        if (job->mHelpers < job->mHelpersWanted && job->HasCalls())
            return job;
    return nullptr;
}

void ThreadPool::Serve(size_t worker)
{
    tWorkerOf = this;
    std::unique_lock lock(mMutex);
    for (;;) {
        Job* job = nullptr;
        mWorkAvailable.wait(lock, [&] { return mStopping || (job = FindJob()) != nullptr; });
        if (mStopping)
            return;
        ++job->mHelpers;
        ++job->mActive;
        lock.unlock();
        const bool ran = job->Work(worker + 1);
        lock.lock();
        if (ran)
            mUsage.mThreads.insert(std::this_thread::get_id());
        if (--job->mActive == 0)
            mJobDone.notify_all();
    }
}

} // namespace brimlow::host
