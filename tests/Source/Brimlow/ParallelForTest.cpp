#include "TestExecutors.h"

#include "Brimlow/ByteVector.h"
#include "Brimlow/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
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

TEST(ParallelFor, PassesOnTheFirstError)
{
    EXPECT_THROW(splat::ParallelFor(ThreadsExecutor(4), 100000, 10,
                                    [](size_t begin, size_t) {
                                        if (begin >= 50000)
                                            throw std::runtime_error("piece failed");
                                    }),
                 std::runtime_error);
}

// A worker's pieces run one after another, so scratch space per worker is never shared.
TEST(ParallelFor, AWorkerRunsItsPiecesOneAtATime)
{
    const ThreadsExecutor executor(4);
    std::vector<std::atomic<int>> busy(splat::WorkerCount(executor));
    std::atomic<bool> overlapped{false};
    std::mutex mutex;
    std::set<size_t> workers;
    splat::ParallelForWorkers(executor, 20000, 1, [&](size_t worker, size_t, size_t) {
        ASSERT_LT(worker, busy.size());
        if (busy[worker]++ != 0)
            overlapped = true;
        std::this_thread::yield();
        --busy[worker];
        const std::lock_guard lock(mutex);
        workers.insert(worker);
    });
    EXPECT_FALSE(overlapped);
    EXPECT_GE(workers.size(), 1u);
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
