/*
 * Runs the compute cache and the hasher over the host's suites, with the in-process versions as
 * the fallback when the suites are missing. A class is registered first; a typed request then
 * builds a key from its options, computes on a miss and returns a result that holds a host receipt
 * until it is destroyed. The tests follow that receipt through sharing, purging, failures and
 * teardown. Square counts how many of its values were created and are alive, which shows what the
 * cache really did.
 */
#include "PluginBase/ComputeCache/AE/ComputeCacheAE.h"
#include "PluginBase/ComputeCache/AE/HasherAE.h"
#include "PluginBase/ComputeCache/ComputeCache.h"
#include "PluginBase/ComputeCache/Hasher.h"

#include "../Square.h"

#include "support/Flavour.h"
#include "support/InProcessCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A host call on the test's thread, as at global setup.
class HostComputeCache : public ::testing::Test {
protected:
    // Square's counters are static and would otherwise carry over from one test to the next.
    void SetUp() override
    {
        Square::ResetCounts();
    }

    // Registration has to come before the first request, because both computing and looking up
    // refuse a class the cache does not know.
    qe::UniquePtr<qe::ComputeCacheBase> MakeCache()
    {
        qe::UniquePtr<qe::ComputeCacheBase> cache = qe::ComputeCacheBase::Make();
        cache->RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<Square>>());
        return cache;
    }

    // Declared before mHost, which is bound to this call's host. As a fixture member it also
    // outlives the caches that tests create locally, so they can still give their suites back.
    brimlow::test::InProcessCall mCall{PF_Cmd_GLOBAL_SETUP};
    brimlow::host::Host& mHost = mCall.GetHost();
};

TEST_F(HostComputeCache, MakeChoosesTheHostsSuitesWhenOffered)
{
    // The temporary lives until the end of the full expression, so the cast sees a live object and
    // the suites it acquired are returned before the next line.
    EXPECT_NE(dynamic_cast<qe::ComputeCacheAE*>(qe::ComputeCacheBase::Make().get()), nullptr);
    EXPECT_NE(dynamic_cast<qe::HasherAE*>(qe::HasherBase::Make().get()), nullptr);
    mHost.GetSuites().Remove(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1);
    mHost.GetSuites().Remove(kAEGPHashSuite, kAEGPHashSuiteVersion1);
    EXPECT_NE(dynamic_cast<qe::ComputeCache*>(qe::ComputeCacheBase::Make().get()), nullptr);
    EXPECT_NE(dynamic_cast<qe::Hasher*>(qe::HasherBase::Make().get()), nullptr);
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0) << "probes give their suites back";
}

// Both paths: the host's cache and, with the suites taken away, the in-process one.
TEST_F(HostComputeCache, ComputesOncePerKeyOnBothPaths)
{
    // The host's path has to run first, since the suites are taken away for the second pass and
    // not put back.
    for (const bool hostOffersCache : {true, false}) {
        if (!hostOffersCache) {
            mHost.GetSuites().Remove(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1);
            mHost.GetSuites().Remove(kAEGPHashSuite, kAEGPHashSuiteVersion1);
        }
        // The counters start again for each pass; otherwise the second would count the first
        // pass's value as well.
        Square::ResetCounts();
        qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
        EXPECT_FALSE(cache->HasValue<Square>(Square::Input(3)));
        {
            const qe::ComputeCacheResult<Square> first = cache->ComputeIfNeededAndCheckout<Square>(Square::Input(3));
            // Two results for one key may be held at the same time, and both point to the same
            // value, 3 * 3 = 9.
            const qe::ComputeCacheResult<Square> again = cache->ComputeIfNeededAndCheckout<Square>(Square::Input(3));
            EXPECT_EQ(first->mValue, 9);
            EXPECT_EQ(again.Get(), first.Get());
        }
        // Both results are checked in by now, but the value stays in the cache. Lookups do not
        // compute: after two of them and two requests just one value was created.
        EXPECT_TRUE(cache->HasValue<Square>(Square::Input(3)));
        EXPECT_EQ(Square::sCreated, 1) << "host cache: " << hostOffersCache;
    }
}

TEST_F(HostComputeCache, ManyThreadsAskingForOneKeyComputeItOnce)
{
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    constexpr int kThreads = 16;
    // The barrier releases the threads together, so that they really compete for the missing key
    // instead of finding it computed.
    std::barrier start(kThreads);
    // Sized up front so that each thread writes only its own slot and no lock is needed. Declared
    // after the cache, the results are destroyed first and can still check in.
    std::vector<qe::ComputeCacheResult<Square>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // The workers have no host call on their own stacks, so the cache must work with what
            // it got when it was made on the test's thread.
            results[i] = cache->ComputeIfNeededAndCheckout<Square>(Square::Input(7));
        });
    for (std::thread& thread : threads)
        thread.join();
    // The host lets one thread compute while the others wait for its value: 16 requests, one
    // creation. The in-process cache does not promise this.
    EXPECT_EQ(Square::sCreated, 1);
    for (const qe::ComputeCacheResult<Square>& result : results)
        EXPECT_EQ(result.Get(), results[0].Get());
    EXPECT_EQ(results[0]->mValue, 49);
}

TEST_F(HostComputeCache, FailingComputationReachesEveryCallerAsAHostError)
{
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            try {
                // The exception thrown by the computation cannot pass through the host's C
                // interface, so callers see only the host's code 1 and the text of the failed
                // call, not the original message.
                cache->ComputeIfNeededAndCheckout<Square>(Square::Input(5, /*fail*/ true));
            } catch (const qe::Exception& e) {
                const std::string expected = "\"Failed to call mComputeCache->AEGP_ComputeIfNeededAndCheckout( "
                                             "className.c_str(), &optionsAE, true, &receipt)\" and code 1";
                // Counted only when code and text both match. An exception of another type would
                // leave the thread function and end the process.
                if (e.GetCode() == 1 && std::string(e.what()).find(expected) != std::string::npos)
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, kThreads);
    EXPECT_FALSE(cache->HasValue<Square>(Square::Input(5)));
    // Counts values under every key, so it also rules out an entry stored under the failing
    // options.
    EXPECT_EQ(mHost.GetComputeCache().GetValueCount(), 0u);
}

TEST_F(HostComputeCache, HostDeletesOnlyValuesNotCheckedOut)
{
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    {
        const qe::ComputeCacheResult<Square> held = cache->ComputeIfNeededAndCheckout<Square>(Square::Input(2));
        EXPECT_EQ(mHost.GetComputeCache().GetApproxSize(), 1000u);
        // Purge returns how many values it deleted. The only one is checked out, so it deletes
        // none.
        EXPECT_EQ(mHost.GetComputeCache().Purge(), 0u);
        // The budget of 1 is far below the value's size of 1000, but a held value may not be
        // deleted. The excess is settled when the result is checked in at the end of the block.
        mHost.GetComputeCache().SetBudget(1);
        EXPECT_EQ(held->mValue, 4);
        EXPECT_EQ(Square::sAlive, 1);
    }
    EXPECT_EQ(Square::sAlive, 0) << "over the budget once checked in";
    EXPECT_FALSE(cache->HasValue<Square>(Square::Input(2)));
    // The deleted value is no error for the caller: the same request simply computes 2 * 2 = 4
    // again.
    EXPECT_EQ(cache->ComputeIfNeededAndCheckout<Square>(Square::Input(2))->mValue, 4) << "computed again";
}

TEST_F(HostComputeCache, DestroyingTheCacheUnregistersItsClassesAndReleasesTheSuites)
{
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    // The result is dropped at once and checked in, so the value that is still alive belongs to
    // the cache alone.
    cache->ComputeIfNeededAndCheckout<Square>(Square::Input(2));
    EXPECT_EQ(Square::sAlive, 1);
    // Unregistering a class makes the host delete its values. This must happen before the suites
    // are released, as it goes through them.
    cache.reset();
    EXPECT_EQ(Square::sAlive, 0);
    EXPECT_EQ(mHost.GetSuites().GetOutstanding(), 0);
}

TEST_F(HostComputeCache, RefusesUnregisteredClasses)
{
    // Made without MakeCache, so Square is never registered here.
    qe::UniquePtr<qe::ComputeCacheBase> cache = qe::ComputeCacheBase::Make();
    // Computing and looking up share one refusal, so a lookup also throws for an unknown class and
    // does not answer false.
    for (const bool compute : {true, false}) {
        try {
            if (compute)
                cache->ComputeIfNeededAndCheckout<Square>(Square::Input(1));
            else
                cache->HasValue<Square>(Square::Input(1));
            FAIL() << "an unregistered class must be refused";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_NE(std::string(e.what()).find("\"Failed to compute a cache value of unregistered type test.square\""),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(HostComputeCache, HostErrorsBecomeExceptions)
{
    // The class is registered successfully before any failure is set. The first case registers it
    // again and fails, and the later cases still use the first registration.
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    struct Case {
        const char* mFunction;
        const char* mMessage;
    };
    const Case cases[] = {
        {"AEGP_ClassRegister", "Failed to call mComputeCache->AEGP_ClassRegister(className.c_str(), &cb)"},
        {"AEGP_GetReceiptComputeValue", "Failed to call mComputeCache->AEGP_GetReceiptComputeValue(receipt, &refcon)"},
        {"AEGP_CheckoutCached", "Failed to checkout a cached value"},
    };
    for (const Case& test : cases) {
        mHost.FailCalls(test.mFunction, A_Err_GENERIC);
        try {
            // Compared as string_view, because comparing two const char pointers would compare
            // addresses and not text.
            if (std::string_view(test.mFunction) == "AEGP_ClassRegister")
                cache->RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<Square>>());
            else if (std::string_view(test.mFunction) == "AEGP_CheckoutCached")
                cache->HasValue<Square>(Square::Input(8));
            else
                cache->ComputeIfNeededAndCheckout<Square>(Square::Input(8));
            ADD_FAILURE() << test.mFunction << " must fail";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), A_Err_GENERIC);
            EXPECT_NE(std::string(e.what()).find(test.mMessage), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Square::sAlive, 1) << "the value whose receipt could not be read was checked in, not lost";
    // Purge skips values that are checked out, so a return of 1 proves that the receipt was handed
    // back when reading it failed.
    EXPECT_EQ(mHost.GetComputeCache().Purge(), 1u);
}

// A result checks itself in when it is destroyed; a destructor cannot throw, so a refusal of the
// host reaches it as the call's message.
TEST_F(HostComputeCache, AFailedCheckInIsReportedToTheHost)
{
    qe::UniquePtr<qe::ComputeCacheBase> cache = MakeCache();
    {
        const qe::ComputeCacheResult<Square> result = cache->ComputeIfNeededAndCheckout<Square>(Square::Input(4));
        // The refusal is set while the result is held, so it meets the check-in that the closing
        // brace triggers.
        mHost.FailCalls("AEGP_CheckinComputeReceipt", A_Err_GENERIC);
    }
    EXPECT_NE(mCall.GetMessage().find("\"Failed to call mComputeCache->AEGP_CheckinComputeReceipt(receipt)\""),
              std::string::npos)
        << mCall.GetMessage();
}

TEST_F(HostComputeCache, AcquisitionFailureNamesTheSuite)
{
    mHost.GetSuites().Remove(kAEGPComputeCacheSuite, kAEGPComputeCacheSuiteVersion1);
    mHost.GetSuites().Remove(kAEGPHashSuite, kAEGPHashSuiteVersion1);
    // The host classes are constructed directly, since Make would fall back to the in-process ones
    // and never fail. The pair type is spelled out because the two lambdas have different types
    // and must both become function pointers.
    for (const auto& [make, suite] : {std::pair<void (*)(), const char*>{[] { qe::ComputeCacheAE cache; }, "AEGP Compute Cache"},
                                      std::pair<void (*)(), const char*>{[] { qe::HasherAE hasher; }, "AEGP Hash Suite"}}) {
        try {
            make();
            ADD_FAILURE() << suite;
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), kSPSuiteNotFoundError);
            EXPECT_NE(std::string(e.what()).find(std::string("\"Failed to acquire suite ") + suite + "\""),
                      std::string::npos)
                << e.what();
        }
    }
}

// The host's states: the first run makes the key, later runs mix into it.
TEST_F(HostComputeCache, HostHasherKeysDependOnTheRuns)
{
    const qe::HasherAE hasher;
    const auto key = [&](std::initializer_list<std::string_view> runs) {
        qe::UniquePtr<qe::HasherBase::State> state = hasher.CreateState();
        for (const std::string_view run : runs)
            state->AddText(run);
        return state->Finish();
    };
    EXPECT_EQ(key({"abc"}), key({"abc"}));
    EXPECT_EQ(key({"a", "bc"}), key({"a", "bc"}));
    EXPECT_NE(key({"abc"}), key({"abd"}));
    // Runs are not joined before hashing: "abc" and "a" followed by "bc" hold the same bytes but
    // give different keys, so the split into runs is part of the key.
    EXPECT_NE(key({"abc"}), key({"a", "bc"}));
    // With no run nothing is hashed and the key stays at its default value.
    EXPECT_EQ(key({}), qe::ComputeKey{});

    for (const auto& [function, message] :
         {std::pair{"AEGP_CreateHashFromPtr", "Throw in function " + brimlow::test::FunctionName("qe::HasherAE::CreateHash") +
                                                  "() with message \"Failed to call mSuite->AEGP_CreateHashFromPtr( "
                                                  "size, ptr, reinterpret_cast<AEGP_GUID*>(&key))\""},
          std::pair{"AEGP_HashMixInPtr", "Throw in function " + brimlow::test::FunctionName("qe::HasherAE::MixHash") +
                                             "() with message \"Failed to call mSuite->AEGP_HashMixInPtr( size, "
                                             "ptr, reinterpret_cast<AEGP_GUID*>(&inOutKey))\""}}) {
        // The second case reaches the mixing step only if creating the first hash works again, so
        // the failure set for the first case must no longer be in force.
        mHost.FailCalls(function, A_Err_PARAMETER);
        try {
            // Two runs are needed to reach both functions: "a" creates the key and "b" is mixed
            // into it.
            key({"a", "b"});
            ADD_FAILURE() << function;
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), A_Err_PARAMETER);
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

} // namespace
