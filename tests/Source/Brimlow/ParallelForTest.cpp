#include "Brimlow/ByteVector.h"
#include "Brimlow/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>
#include <random>
#include <stdexcept>

TEST(ParallelFor, VisitsEveryIndexOnceAndPassesOnTheFirstError)
{
    for (const size_t count : {size_t(0), size_t(1), size_t(1000), size_t(1000003)}) {
        std::vector<std::atomic<int>> visits(count);
        splat::ParallelFor(count, 1000, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                ++visits[i];
        });
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i], 1) << count << " " << i;
    }
    EXPECT_THROW(splat::ParallelFor(100000, 10, [](size_t begin, size_t) {
                     if (begin >= 50000)
                         throw std::runtime_error("piece failed");
                 }),
                 std::runtime_error);
}

// Several host threads convert models at once, and a piece may itself split its work: the
// calls share one pool of threads, and every call still visits each of its indices once.
TEST(ParallelFor, ConcurrentAndNestedCallsVisitEveryIndexOnce)
{
    constexpr size_t kOuter = 64, kInner = 5000;
    std::vector<std::vector<std::atomic<int>>> visits(4);
    for (auto& perCaller : visits)
        perCaller = std::vector<std::atomic<int>>(kOuter * kInner);
    std::vector<std::thread> callers;
    for (auto& perCaller : visits)
        callers.emplace_back([&perCaller] {
            splat::ParallelFor(kOuter, 1, [&](size_t begin, size_t end) {
                for (size_t outer = begin; outer < end; ++outer)
                    splat::ParallelFor(kInner, 100, [&](size_t b, size_t e) {
                        for (size_t inner = b; inner < e; ++inner)
                            ++perCaller[outer * kInner + inner];
                    });
            });
        });
    for (std::thread& caller : callers)
        caller.join();
    for (const auto& perCaller : visits)
        for (const auto& count : perCaller)
            ASSERT_EQ(count, 1);
}

// The workers are made once and kept: later calls run on the same threads (system thread ids
// are not reused soon, so threads made per call would show new ones).
TEST(ParallelFor, KeepsItsThreadsForLaterCalls)
{
    std::mutex mutex;
    std::set<pid_t> threads;
    for (int call = 0; call < 20; ++call)
        splat::ParallelFor(64, 1, [&](size_t, size_t) {
            std::this_thread::sleep_for(std::chrono::microseconds(200)); // so that the workers join in
            const std::lock_guard lock(mutex);
            threads.insert(::gettid());
        });
    EXPECT_GT(threads.size(), 1u);
    EXPECT_LE(threads.size(), splat::WorkerCount());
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
    // Sizes around the parts' edges; few distinct codes, so that merges meet many equal codes.
    for (const size_t count : {size_t(0), size_t(5), size_t(32768 + 3), size_t(300007), size_t(1 << 20)}) {
        splat::LargeVector<Key> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = {uint32_t(random() % 1000), uint32_t(i)};
        std::vector<Key> expected(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end(), less);
        splat::ParallelSort(keys, less);
        ASSERT_TRUE(std::equal(keys.begin(), keys.end(), expected.begin(), expected.end())) << count;
    }
}
