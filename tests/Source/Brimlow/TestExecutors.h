#pragma once

// Executors for the splat model's tests: threads made for each run (the test's own), and one
// that cannot run anything, as a host without threads to spare.

#include "Brimlow/Executor.h"

#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace brimlow::test {

// Runs the calls of a run on `threads` threads made for it, call 0 on the calling thread.
// `returned(i)`, when given, is called on call i's thread as soon as call i has returned.
class ThreadsExecutor final : public splat::Executor {
public:
    explicit ThreadsExecutor(size_t threads = 4, std::function<void(size_t)> returned = {})
        : mThreads(threads), mReturned(std::move(returned))
    {
    }

    size_t ThreadCount() const override { return mThreads; }
    void Run(size_t count, const Task& task) const override
    {
        const auto call = [&](size_t i) {
            task(i);
            if (mReturned)
                mReturned(i);
        };
        std::vector<std::thread> threads;
        for (size_t i = 1; i < count; ++i)
            threads.emplace_back(call, i);
        if (count > 0)
            call(0);
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    size_t mThreads;
    std::function<void(size_t)> mReturned;
};

// Offers threads, runs the first `runs` calls of a run and then refuses the rest.
class RefusingExecutor final : public splat::Executor {
public:
    explicit RefusingExecutor(size_t runs = 0) : mRuns(runs) {}

    size_t ThreadCount() const override { return 4; }
    void Run(size_t count, const Task& task) const override
    {
        for (size_t i = 0; i < count && i < mRuns; ++i)
            task(i);
        throw std::runtime_error("no threads to be had");
    }

private:
    size_t mRuns;
};

} // namespace brimlow::test
