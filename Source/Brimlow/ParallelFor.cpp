#include "Brimlow/ParallelFor.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

namespace splat {

namespace {

class CallingThreadExecutor final : public Executor {
public:
    size_t ThreadCount() const override { return 1; }
    void Run(size_t count, const Task& task) const override
    {
        for (size_t i = 0; i < count; ++i)
            task(i);
    }
};

// One ParallelFor call: its pieces, handed out by an atomic counter to whichever worker asks.
class Job {
public:
    Job(const PieceBody& body, size_t count, size_t grain, size_t workers)
        : mBody(body), mCount(count), mGrain(grain), mShare(2 * workers)
    {
    }

    // Runs pieces until none is left or one has failed.
    void Work(size_t worker) noexcept
    {
        while (!mFailed.load(std::memory_order_relaxed)) {
            const auto [begin, end] = TakePiece();
            if (begin == end)
                return;
            try {
                mBody(worker, begin, end);
            } catch (...) {
                const std::lock_guard lock(mErrorMutex);
                if (!mFirstError)
                    mFirstError = std::current_exception();
                mFailed = true;
            }
        }
    }

    void RethrowFirstError() const
    {
        if (mFirstError)
            std::rethrow_exception(mFirstError);
    }

private:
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

    const PieceBody& mBody;
    size_t mCount;
    size_t mGrain;
    size_t mShare; // a piece is at most this fraction of what is left
    std::atomic<size_t> mNext{0};
    std::atomic<bool> mFailed{false};
    std::exception_ptr mFirstError;
    std::mutex mErrorMutex;
};

} // namespace

const Executor& CallingThread()
{
    static const CallingThreadExecutor executor;
    return executor;
}

void ParallelForWorkers(const Executor& executor, size_t count, size_t grain, const PieceBody& body)
{
    if (count == 0)
        return;
    grain = std::max<size_t>(grain, 1);
    const size_t workers = std::min(WorkerCount(executor), (count + grain - 1) / grain);
    if (workers <= 1) {
        body(0, 0, count);
        return;
    }
    Job job(body, count, grain, workers);
    try {
        executor.Run(workers, [&](size_t worker) { job.Work(worker); });
    } catch (...) { // no threads to be had: what is left runs here
    }
    job.Work(0); // every worker has returned: number 0 is free
    job.RethrowFirstError();
}

void ParallelFor(const Executor& executor, size_t count, size_t grain,
                 const std::function<void(size_t begin, size_t end)>& body)
{
    ParallelForWorkers(executor, count, grain, [&](size_t, size_t begin, size_t end) { body(begin, end); });
}

} // namespace splat
