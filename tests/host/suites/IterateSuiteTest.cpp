// The host's iterate suite as a plug-in calls it: its C callback spread over the host's threads.

#include "BrimlowHost/Host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using brimlow::host::Host;

// Acquires the suite only to get its table and releases it at once, so the caller holds no
// acquisition while it uses the reference.
const AEGP_IterateSuite1& IterateSuite(Host& host)
{
    const void* suite = nullptr;
    EXPECT_EQ(host.GetSuites().Acquire(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &suite), kSPNoError);
    host.GetSuites().Release(kAEGPIterateSuite, kAEGPIterateSuiteVersion1);
    return *static_cast<const AEGP_IterateSuite1*>(suite);
}

// Every iteration waits until all of them have started: they can end only when each runs on a
// thread of its own at the same time.
struct Rendezvous {
    A_long mIterations;
    std::atomic<A_long> mArrived{0};
    std::mutex mMutex;
    std::set<A_long> mThreadIndices;
    std::set<std::thread::id> mThreads;
    // Declared after mIterations because its initialiser reads it: Rendezvous{4} gives four zeros,
    // one counter for each iteration.
    std::vector<int> mCalls = std::vector<int>(size_t(mIterations));
};

A_Err Meet(void* refcon, A_long threadIndex, A_long i, A_long iterations)
{
    auto& rendezvous = *static_cast<Rendezvous*>(refcon);
    if (iterations != rendezvous.mIterations)
        return A_Err_PARAMETER;
    ++rendezvous.mArrived;
    // If iterations shared a thread, the first would wait forever for the rest. The deadline ends
    // that wait, and the test then fails on its count of distinct threads instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rendezvous.mArrived < iterations && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // The vector and the sets are shared by the running callbacks, so they change only under the
    // lock; mArrived is atomic and is counted before it.
    const std::lock_guard lock(rendezvous.mMutex);
    ++rendezvous.mCalls[size_t(i)];
    rendezvous.mThreadIndices.insert(threadIndex);
    rendezvous.mThreads.insert(std::this_thread::get_id());
    return A_Err_NONE;
}

TEST(IterateSuite, RunsEveryIterationOnceOnTheHostsThreadsAtOnce)
{
    Host host;
    // As many threads as iterations below: with fewer, the four callbacks could not all meet.
    host.GetSettings().threads = 4;
    const AEGP_IterateSuite1& suite = IterateSuite(host);
    A_long threads = 0;
    ASSERT_EQ(suite.AEGP_GetNumThreads(&threads), A_Err_NONE);
    EXPECT_EQ(threads, 4);

    Rendezvous rendezvous{4};
    ASSERT_EQ(suite.AEGP_IterateGeneric(4, &rendezvous, &Meet), A_Err_NONE);
    EXPECT_EQ(rendezvous.mArrived, 4);
    EXPECT_EQ(rendezvous.mCalls, std::vector<int>(4, 1));
    EXPECT_EQ(rendezvous.mThreadIndices, (std::set<A_long>{0, 1, 2, 3}));
    EXPECT_EQ(rendezvous.mThreads.size(), 4u);
    EXPECT_EQ(host.GetThreadPool().GetUsage().mRuns, 1u);
    // The pool's own record must match the thread ids the callbacks saw, which ties them to the
    // host's threads.
    EXPECT_EQ(host.GetThreadPool().GetUsage().mThreads, rendezvous.mThreads);
}

A_Err FailOddOnes(void*, A_long, A_long i, A_long) { return i % 2 == 1 ? A_Err_ALLOC : A_Err_NONE; }

// The refcon is the suite itself. Had the inner run gone ahead, its iteration 1 would fail with
// A_Err_ALLOC, so A_Err_GENERIC can be told apart as the refusal; any other answer becomes
// A_Err_STRUCT and fails the outer run.
A_Err Nest(void* refcon, A_long, A_long, A_long)
{
    const auto& suite = *static_cast<const AEGP_IterateSuite1*>(refcon);
    return suite.AEGP_IterateGeneric(2, refcon, &FailOddOnes) == A_Err_GENERIC ? A_Err_NONE : A_Err_STRUCT;
}

TEST(IterateSuite, PassesOnAnErrorAndRefusesBadArgumentsAndNestedRuns)
{
    Host host;
    host.GetSettings().threads = 3;
    const AEGP_IterateSuite1& suite = IterateSuite(host);
    // All failing iterations give the same code, so the result doesn't depend on which thread
    // fails first.
    EXPECT_EQ(suite.AEGP_IterateGeneric(100, nullptr, &FailOddOnes), A_Err_ALLOC);
    EXPECT_EQ(suite.AEGP_IterateGeneric(0, nullptr, &FailOddOnes), A_Err_NONE);
    EXPECT_EQ(suite.AEGP_IterateGeneric(-1, nullptr, &FailOddOnes), A_Err_PARAMETER);
    EXPECT_EQ(suite.AEGP_IterateGeneric(3, nullptr, nullptr), A_Err_PARAMETER);
    EXPECT_EQ(suite.AEGP_GetNumThreads(nullptr), A_Err_PARAMETER);
    // A run from inside a run would have the host's threads wait for themselves.
    EXPECT_EQ(suite.AEGP_IterateGeneric(6, const_cast<AEGP_IterateSuite1*>(&suite), &Nest), A_Err_NONE);
}

} // namespace
