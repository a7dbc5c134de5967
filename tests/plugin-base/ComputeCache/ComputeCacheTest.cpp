#include "PluginBase/ComputeCache/ComputeCache.h"
#include "PluginBase/ComputeCache/Hasher.h"

#include "Square.h"

#include <gtest/gtest.h>

#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Registered under Square's name, so that a typed checkout of Square finds another type.
class NotASquare final : public qe::CacheableBase {
public:
    using Options = Square::Options;
    explicit NotASquare(const Options&) {}
    static std::string GetClassName() { return Square::GetClassName(); }
    static qe::ComputeKey GenerateKey(const qe::HasherBase& hasher, const Options& options)
    {
        // The same key as Square's, so both classes agree on name and key and differ only in type,
        // which is what the cast has to notice.
        return Square::GenerateKey(hasher, options);
    }
    uint64_t GetApproxSize() const override { return 0; }
};

class InProcessComputeCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        Square::ResetCounts();
        mCache.RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<Square>>());
    }

    // The cache takes ownership of its hasher, and a new cache per test means that no value is
    // left from an earlier one.
    qe::ComputeCache mCache{qe::MakeUnique<qe::Hasher>()};
};

TEST_F(InProcessComputeCache, ComputesOncePerKeyAndSharesTheValue)
{
    EXPECT_FALSE(mCache.HasValue<Square>(Square::Input(3)));
    qe::ComputeCacheResult<Square> first = mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(3));
    qe::ComputeCacheResult<Square> again = mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(3));
    qe::ComputeCacheResult<Square> other = mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(4));

    EXPECT_EQ(first->mValue, 9);
    EXPECT_EQ(again.Get(), first.Get());
    EXPECT_EQ(other->mValue, 16);
    // Three requests for the inputs 3, 3 and 4 create two values. The lookups for 3 and 5 must not
    // add to the count.
    EXPECT_EQ(Square::sCreated, 2);
    EXPECT_TRUE(mCache.HasValue<Square>(Square::Input(3)));
    EXPECT_FALSE(mCache.HasValue<Square>(Square::Input(5)));
}

TEST_F(InProcessComputeCache, FailingComputationReachesTheCallerAndStoresNothing)
{
    // Without a host in between, the computation's own std::runtime_error reaches the caller,
    // where the host's cache gives a qe::Exception with a code.
    EXPECT_THROW(mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(3, /*fail*/ true)), std::runtime_error);
    EXPECT_FALSE(mCache.HasValue<Square>(Square::Input(3)));
    // A failure is not remembered: the next request for the same number computes normally and
    // gives 3 * 3 = 9.
    EXPECT_EQ(mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(3))->mValue, 9);
}

TEST_F(InProcessComputeCache, RefusesUnregisteredClasses)
{
    const std::string expected = "message \"Failed to compute a cache of unregistered class test.cube\" "
                                 "and code PF_Err_INTERNAL_STRUCT_DAMAGED";
    for (const bool compute : {true, false}) {
        try {
            // The untyped calls take the class name as a string, so an unknown name can be asked
            // for without a matching class.
            if (compute)
                mCache.DoComputeIfNeededAndCheckout("test.cube", Square::Input(1));
            else
                mCache.DoHasValue("test.cube", Square::Input(1));
            FAIL() << "an unregistered class must be refused";
        } catch (const qe::Exception& e) {
            EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST_F(InProcessComputeCache, SecondRegistrationOfANameReplacesTheCreator)
{
    mCache.RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<NotASquare>>());
    // The replaced creator now makes a NotASquare under Square's name, and the typed request finds
    // the wrong type and throws. Square's creator is no longer used, so its count stays 0.
    EXPECT_THROW(mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(2)), std::bad_cast);
    EXPECT_EQ(Square::sCreated, 0);
}

// Threads that miss one key all compute it and all get a valid value; the cache keeps one of
// them, and each replaced value lives until the last result holding it is gone.
TEST_F(InProcessComputeCache, ConcurrentMissesOfOneKeyAllGetValidValues)
{
    constexpr int kThreads = 8;
    std::barrier start(kThreads);
    std::vector<qe::ComputeCacheResult<Square>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // All threads wait here, which makes it likely that several of them miss the key. How
            // many do depends on timing, so the count below has only a lower limit.
            start.arrive_and_wait();
            results[i] = mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(7));
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const qe::ComputeCacheResult<Square>& result : results)
        EXPECT_EQ(result->mValue, 49);
    EXPECT_GE(Square::sCreated, 1);
    EXPECT_EQ(Square::sAlive, Square::sCreated) << "no value dies while a result holds it";

    // The result dies at the end of this line, and the pointer stays valid because the cache holds
    // the value. It must be one of the values the threads received.
    const Square* kept = mCache.ComputeIfNeededAndCheckout<Square>(Square::Input(7)).Get();
    EXPECT_NE(std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.Get() == kept; }),
              results.end());
    results.clear();
    // The value kept by the cache survives the clearing, so the count ends at 1 and not 0.
    EXPECT_EQ(Square::sAlive, 1) << "replaced values die with their last result";
}

TEST(ComputeCacheLifetime, DestroyingTheCacheReleasesItsValues)
{
    Square::ResetCounts();
    {
        qe::ComputeCache cache(qe::MakeUnique<qe::Hasher>());
        cache.RegisterCacheable(qe::MakeUnique<qe::CacheableCreator<Square>>());
        // The result is dropped immediately, so from here on only the cache keeps the value alive.
        cache.ComputeIfNeededAndCheckout<Square>(Square::Input(2));
        EXPECT_EQ(Square::sAlive, 1);
    }
    EXPECT_EQ(Square::sCreated, 1);
    EXPECT_EQ(Square::sAlive, 0);
}

// A cache that records check-ins, to follow a result's receipt.
class RecordingCache final : public qe::ComputeCacheBase {
public:
    void RegisterCacheable(qe::UniquePtr<qe::CacheableCreatorBase>) override {}
    qe::ComputeCacheResultBase DoComputeIfNeededAndCheckout(const std::string&,
                                                            const qe::CacheableOptionsBase&) override
    {
        // The address of mValue serves as the receipt: it is never null, even when the value is,
        // and a test can compare it.
        return qe::ComputeCacheResultBase(this, mValue, &mValue);
    }
    bool DoHasValue(const std::string&, const qe::CacheableOptionsBase&) override { return true; }

    // Not owned by the cache; tests point it at a local object. Left null, it plays a computation
    // that returned no value.
    qe::CacheableBase* mValue = nullptr;
    std::vector<void*> mCheckins;

protected:
    void Checkin(qe::ComputeCacheResultBase&, void* receipt) override { mCheckins.push_back(receipt); }
};

TEST(ComputeCacheResult, MovedResultChecksInOnceWhenItsLastHolderDies)
{
    RecordingCache cache;
    Square::Options options;
    Square value(options);
    cache.mValue = &value;
    {
        std::vector<qe::ComputeCacheResult<Square>> holders;
        qe::ComputeCacheResult<Square> result = cache.ComputeIfNeededAndCheckout<Square>(options);
        // The result is moved into the vector and possibly again by reserve. A moved-from result
        // is empty and must not check in when it is destroyed, or the one receipt would be
        // returned several times.
        holders.push_back(std::move(result));
        holders.reserve(16); // moves the element again
        EXPECT_TRUE(cache.mCheckins.empty());
    }
    // Exactly one entry, with the original receipt, so the moves neither lost nor repeated it.
    EXPECT_EQ(cache.mCheckins, std::vector<void*>{&cache.mValue});
}

TEST(ComputeCacheResult, WrongTypeIsCheckedInBeforeTheBadCast)
{
    RecordingCache cache;
    NotASquare value{Square::Options{}};
    cache.mValue = &value;
    // The untyped result already holds the receipt when the cast to Square fails. It must be
    // checked in while the exception leaves, or the host could never delete the value.
    EXPECT_THROW(cache.ComputeIfNeededAndCheckout<Square>(Square::Options{}), std::bad_cast);
    EXPECT_EQ(cache.mCheckins.size(), 1u);
}

TEST(ComputeCacheResult, MissingValueIsAnError)
{
    RecordingCache cache;
    try {
        cache.ComputeIfNeededAndCheckout<Square>(Square::Options{});
        FAIL() << "a result without a value must be refused";
    } catch (const qe::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"Failed to compute a cache value of type test.square\""),
                  std::string::npos)
            << e.what();
    }
    // The receipt counts even without a value: it is checked in once although the caller gets an
    // exception and no result.
    EXPECT_EQ(cache.mCheckins.size(), 1u);
}

} // namespace
