#include "Brimlow/ParallelFor.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace splat {

namespace {

// One ParallelFor call: its pieces, handed out by an atomic counter to whichever thread asks.
struct Job {
    const std::function<void(size_t, size_t)>* mBody;
    size_t mCount;
    size_t mGrain;
    size_t mShare; // a piece is at most this fraction of what is left
    size_t mHelpersWanted; // threads of the pool that may join the calling thread
    size_t mHelpers = 0;   // pool threads that joined so far (under the pool's mutex)
    size_t mActive = 0;    // pool threads working on it now (under the pool's mutex)
    std::atomic<size_t> mNext{0};
    std::atomic<bool> mFailed{false};
    std::exception_ptr mFirstError;
    std::mutex mErrorMutex;

    bool HasPieces() const { return !mFailed.load(std::memory_order_relaxed) && mNext.load(std::memory_order_relaxed) < mCount; }

    // The next piece: a share of what is left (at least the grain), so that pieces start large,
    // for little overhead, and end small, so that a thread the system stops for a while near the
    // end holds up the call only briefly. Empty when nothing is left.
    std::pair<size_t, size_t> TakePiece()
    {
        size_t begin = mNext.load(std::memory_order_relaxed);
        size_t end;
        do {
            if (begin >= mCount)
                return {mCount, mCount};
            end = std::min(mCount, begin + std::max(mGrain, (mCount - begin) / mShare));
        } while (!mNext.compare_exchange_weak(begin, end, std::memory_order_relaxed));
        return {begin, end};
    }

    void Work()
    {
        while (!mFailed.load(std::memory_order_relaxed)) {
            const auto [begin, end] = TakePiece();
            if (begin == end)
                return;
            try {
                (*mBody)(begin, end);
            } catch (...) {
                const std::lock_guard lock(mErrorMutex);
                if (!mFirstError)
                    mFirstError = std::current_exception();
                mFailed = true;
            }
        }
    }
};

// Threads made once and kept for every later call, shared by all callers: several host threads
// loading models at once share the same workers instead of each making its own, so the machine
// is never asked to run more threads than it has. Each caller works on its own job as well, so
// a job always progresses, even when every worker is busy elsewhere or none could be made.
class Pool {
public:
    ~Pool()
    {
        {
            const std::lock_guard lock(mMutex);
            mStopping = true;
        }
        mWorkAvailable.notify_all();
        for (std::thread& thread : mThreads)
            thread.join();
    }

    void Run(Job& job)
    {
        {
            const std::lock_guard lock(mMutex);
            Grow();
            if (!mThreads.empty())
                mJobs.push_back(&job);
        }
        if (job.mHelpersWanted <= 1)
            mWorkAvailable.notify_one();
        else
            mWorkAvailable.notify_all();
        job.Work();
        std::unique_lock lock(mMutex);
        mJobs.remove(&job);
        mJobDone.wait(lock, [&] { return job.mActive == 0; });
    }

private:
    // Makes the threads that are missing. A thread the system cannot make (no memory for its
    // stack, a thread limit) is done without and tried again by a later call.
    void Grow()
    {
        const size_t wanted = WorkerCount() - 1;
        try {
            while (mThreads.size() < wanted)
                mThreads.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
    }

    Job* FindJob()
    {
        for (Job* job : mJobs)
            if (job->mHelpers < job->mHelpersWanted && job->HasPieces())
                return job;
        return nullptr;
    }

    void Serve()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            Job* job = nullptr;
            mWorkAvailable.wait(lock, [&] { return mStopping || (job = FindJob()) != nullptr; });
            if (mStopping)
                return;
            ++job->mHelpers;
            ++job->mActive;
            lock.unlock();
            job->Work();
            lock.lock();
            if (--job->mActive == 0)
                mJobDone.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWorkAvailable;
    std::condition_variable mJobDone;
    std::list<Job*> mJobs; // jobs whose callers are still working on them
    std::vector<std::thread> mThreads;
    bool mStopping = false;
};

Pool& ThePool()
{
    static Pool pool;
    return pool;
}

} // namespace

size_t WorkerCount()
{
    static const size_t count = std::max(1u, std::thread::hardware_concurrency());
    return count;
}

void ParallelFor(size_t count, size_t grain, const std::function<void(size_t begin, size_t end)>& body)
{
    if (count == 0)
        return;
    grain = std::max<size_t>(grain, 1);
    const size_t workers = std::min(WorkerCount(), (count + grain - 1) / grain);
    if (workers <= 1) {
        body(0, count);
        return;
    }
    Job job;
    job.mBody = &body;
    job.mCount = count;
    job.mGrain = grain;
    job.mShare = 2 * workers;
    job.mHelpersWanted = workers - 1;
    ThePool().Run(job);
    if (job.mFirstError)
        std::rethrow_exception(job.mFirstError);
}

} // namespace splat
