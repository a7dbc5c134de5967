#include "TestExecutors.h"

#include "Brimlow/ByteVector.h"
#include "Brimlow/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using brimlow::test::RefusingExecutor;
using brimlow::test::ThreadsExecutor;

// Every index once, whatever the executor does: threads, the calling thread alone, or a run
// refused before or after some of its calls.
TEST(ParallelFor, VisitsEveryIndexOnceOnAnyExecutor)
{
    const ThreadsExecutor threads(4);
    const RefusingExecutor refusesAll(0), refusesAfterOne(1);
    const std::pair<const char*, const splat::Executor*> executors[] = {
        {"threads", &threads}, {"calling thread", &splat::CallingThread()},
        {"refuses all", &refusesAll}, {"refuses after one", &refusesAfterOne}};
    for (const auto& [name, executor] : executors)
        for (const size_t count : {size_t(0), size_t(1), size_t(1000), size_t(1000003)}) {
            std::vector<std::atomic<int>> visits(count);
            splat::ParallelFor(*executor, count, 1000, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i)
                    ++visits[i];
            });
            for (size_t i = 0; i < count; ++i)
                ASSERT_EQ(visits[i], 1) << name << " " << count << " " << i;
        }
}

// Two workers fail one after the other: worker 1 first; worker 0, busy with a piece meanwhile,
// once worker 1 has left the call. The first error is the one that passes.
TEST(ParallelFor, PassesOnTheFirstError)
{
    std::mutex mutex;
    std::condition_variable changed;
    size_t busy = 0;
    bool workerOneLeft = false;
    const auto waitUntil = [&](std::unique_lock<std::mutex>& lock, const auto& ready) {
        changed.wait_for(lock, std::chrono::seconds(10), ready);
    };
    const ThreadsExecutor executor(2, [&](size_t worker) {
        const std::lock_guard lock(mutex);
        workerOneLeft = workerOneLeft || worker == 1;
        changed.notify_all();
    });
    try {
        splat::ParallelForWorkers(executor, 1000, 1, [&](size_t worker, size_t, size_t) {
            std::unique_lock lock(mutex);
            ++busy;
            changed.notify_all();
            waitUntil(lock, [&] { return busy == 2; });
            if (worker == 0)
                waitUntil(lock, [&] { return workerOneLeft; });
            throw std::runtime_error("worker " + std::to_string(worker) + " failed");
        });
        ADD_FAILURE() << "no error passed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "worker 1 failed");
    }
}

// A worker's pieces run one after another, so scratch space per worker is never shared. Every
// worker holds its first piece until all have one, so that they run at once.
TEST(ParallelFor, AWorkerRunsItsPiecesOneAtATime)
{
    const ThreadsExecutor executor(4);
    std::vector<std::atomic<int>> busy(splat::WorkerCount(executor));
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::condition_variable joined;
    std::set<size_t> workers;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    splat::ParallelForWorkers(executor, 20000, 1, [&](size_t worker, size_t, size_t) {
        ASSERT_LT(worker, busy.size());
        if (busy[worker]++ != 0)
            overlapped = true;
        {
            std::unique_lock lock(mutex);
            workers.insert(worker);
            joined.notify_all();
            joined.wait_until(lock, deadline, [&] { return workers.size() == busy.size(); });
        }
        --busy[worker];
    });
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(workers.size(), busy.size()) << "every worker ran pieces";
}

TEST(ParallelSort, MatchesStdSort)
{
    struct Key {
        uint32_t mCode;
        uint32_t mIndex;
        bool operator==(const Key&) const = default;
    };
    const auto less = [](const Key& a, const Key& b) { return a.mCode != b.mCode ? a.mCode < b.mCode : a.mIndex < b.mIndex; };
    std::mt19937 random(5);
    const ThreadsExecutor executor(4);
    // Sizes around the parts' edges; few distinct codes, so that merges meet many equal codes.
    for (const size_t count : {size_t(0), size_t(5), size_t(32768 + 3), size_t(300007), size_t(1 << 20)}) {
        splat::LargeVector<Key> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = {uint32_t(random() % 1000), uint32_t(i)};
        std::vector<Key> expected(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end(), less);
        splat::ParallelSort(executor, keys, less);
        ASSERT_TRUE(std::equal(keys.begin(), keys.end(), expected.begin(), expected.end())) << count;
    }
}

} // namespace
