// The host's compute cache on its own: C callbacks over plain numbers, as a plug-in registers them.

#include "BrimlowHost/memory/ComputeCacheStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

namespace {

using brimlow::host::ComputeCacheStore;

// Drives ComputeCacheStore through four C callbacks that negate an int, and follows values from
// computation through checkout and check-in to deletion. The callbacks are plain functions, so
// they report through two global counters, which the tests read to tell a cache hit from a
// computation and an eviction from a value kept. Every checkout that succeeds is paired with one
// check-in.
std::atomic<int> gComputed{0};
std::atomic<int> gDeleted{0};

// Options: a number whose key is the number itself and whose value is its negation.
A_Err GenerateKey(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeKeyP key)
{
    *key = AEGP_GUID{};
    // The rest of the key stays zero, so equal numbers give keys equal in every byte.
    std::memcpy(key, options, sizeof(int));
    return A_Err_NONE;
}

A_Err Compute(AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeValueRefconP* value)
{
    ++gComputed;
    *value = new int(-*static_cast<const int*>(options));
    return A_Err_NONE;
}

// A fixed size makes the budget arithmetic exact: two values count as 200, three as 300.
size_t ApproxSize(AEGP_CCComputeValueRefconP) { return 100; }

void Delete(AEGP_CCComputeValueRefconP value)
{
    ++gDeleted;
    delete static_cast<int*>(value);
}

constexpr AEGP_ComputeCacheCallbacks kCallbacks{&GenerateKey, &Compute, &ApproxSize, &Delete};

class ComputeCacheStoreTest : public ::testing::Test {
protected:
    // The store is new for each test but the counters are global, so they start again from zero
    // here.
    void SetUp() override
    {
        gComputed = 0;
        gDeleted = 0;
        ASSERT_EQ(mStore.ClassRegister("numbers", &kCallbacks), A_Err_NONE);
    }
    // As a plug-in at global setdown: the store leaves what is still registered to its owner.
    void TearDown() override { mStore.ClassUnregister("numbers"); }

    AEGP_CCCheckoutReceiptP Checkout(int number)
    {
        AEGP_CCCheckoutReceiptP receipt = nullptr;
        EXPECT_EQ(mStore.ComputeIfNeededAndCheckout("numbers", &number, true, &receipt), A_Err_NONE);
        return receipt;
    }

    int Value(AEGP_CCCheckoutReceiptP receipt)
    {
        AEGP_CCComputeValueRefconP value = nullptr;
        EXPECT_EQ(mStore.GetReceiptComputeValue(receipt, &value), A_Err_NONE);
        return *static_cast<int*>(value);
    }

    ComputeCacheStore mStore;
};

TEST_F(ComputeCacheStoreTest, CheckedOutValuesSurviveEvictionAndUnregistration)
{
    AEGP_CCCheckoutReceiptP held = Checkout(1);
    EXPECT_EQ(mStore.CheckinComputeReceipt(Checkout(2)), A_Err_NONE);
    EXPECT_EQ(mStore.GetApproxSize(), 200u);
    // Value 1 is still held by its receipt, so only value 2 may go.
    EXPECT_EQ(mStore.Purge(), 1u) << "only the value not checked out";
    EXPECT_EQ(mStore.ClassUnregister("numbers"), A_Err_NONE);
    EXPECT_EQ(gDeleted, 1);
    // The class is gone by now, yet the receipt still leads to the value, and its delete callback
    // still runs at the check-in below.
    EXPECT_EQ(Value(held), -1);
    EXPECT_EQ(mStore.CheckinComputeReceipt(held), A_Err_NONE);
    EXPECT_EQ(gDeleted, 2) << "deleted at its last check-in";
    EXPECT_EQ(mStore.GetValueCount(), 0u);
}

TEST_F(ComputeCacheStoreTest, BudgetEvictsTheLeastRecentlyUsedFirst)
{
    for (const int number : {1, 2, 3})
        mStore.CheckinComputeReceipt(Checkout(number));
    // A hit, not a computation: it only renews value 1, leaving the order of use 2, 3, 1.
    mStore.CheckinComputeReceipt(Checkout(1)); // 2 is now the oldest
    // Three values take 300, so evicting one brings the store to 200, within the budget.
    mStore.SetBudget(250);
    EXPECT_EQ(gDeleted, 1);
    int two = 2;
    AEGP_CCCheckoutReceiptP receipt = nullptr;
    EXPECT_EQ(mStore.CheckoutCached("numbers", &two, &receipt), A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING);
    EXPECT_EQ(receipt, nullptr);
    int one = 1;
    EXPECT_EQ(mStore.CheckoutCached("numbers", &one, &receipt), A_Err_NONE);
    EXPECT_EQ(Value(receipt), -1);
    mStore.CheckinComputeReceipt(receipt);
    // Only the first checkout of each number computed; CheckoutCached does not compute what it
    // misses.
    EXPECT_EQ(gComputed, 3);
}

// A thread that asks while another computes waits, unless it asked not to.
TEST_F(ComputeCacheStoreTest, PendingComputationMakesOthersWaitOrAnswersPending)
{
    // The compute callback is a C function pointer, so its lambda can capture nothing and reaches
    // the latches through these statics.
    static std::latch* computing = nullptr;
    static std::latch* release = nullptr;
    std::latch computingLatch(1), releaseLatch(1);
    computing = &computingLatch;
    release = &releaseLatch;
    AEGP_ComputeCacheCallbacks slow = kCallbacks;
    slow.compute = [](AEGP_CCComputeOptionsRefconP options, AEGP_CCComputeValueRefconP* value) {
        computing->count_down();
        release->wait();
        return Compute(options, value);
    };
    ASSERT_EQ(mStore.ClassRegister("slow", &slow), A_Err_NONE);

    int number = 4;
    AEGP_CCCheckoutReceiptP first = nullptr;
    AEGP_CCCheckoutReceiptP waiter = nullptr;
    std::thread computer([&] { mStore.ComputeIfNeededAndCheckout("slow", &number, true, &first); });
    // Without this wait the calls below could run before the computation has begun, and the first
    // of them would then compute the value itself.
    computingLatch.wait();
    AEGP_CCCheckoutReceiptP none = nullptr;
    EXPECT_EQ(mStore.ComputeIfNeededAndCheckout("slow", &number, false, &none), A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING);
    EXPECT_EQ(mStore.CheckoutCached("slow", &number, &none), A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING);
    // Whether this thread arrives before or after the release, it must get the same receipt with
    // no second computation.
    std::thread second([&] { mStore.ComputeIfNeededAndCheckout("slow", &number, true, &waiter); });
    releaseLatch.count_down();
    computer.join();
    second.join();
    EXPECT_EQ(waiter, first);
    EXPECT_EQ(gComputed, 1);
    // Both threads got the same receipt, but each checkout counts, so it takes two check-ins and a
    // third is refused.
    mStore.CheckinComputeReceipt(first);
    mStore.CheckinComputeReceipt(waiter);
    EXPECT_EQ(mStore.CheckinComputeReceipt(first), A_Err_PARAMETER) << "checked in once too often";
    EXPECT_EQ(mStore.ClassUnregister("slow"), A_Err_NONE);
}

TEST_F(ComputeCacheStoreTest, RefusesWhatIsNotRegistered)
{
    int number = 1;
    AEGP_CCCheckoutReceiptP receipt = nullptr;
    EXPECT_EQ(mStore.ComputeIfNeededAndCheckout("other", &number, true, &receipt), A_Err_PARAMETER);
    EXPECT_EQ(mStore.ClassUnregister("other"), A_Err_PARAMETER);
    // A class that lacks one of its callbacks is refused at registration.
    AEGP_ComputeCacheCallbacks incomplete = kCallbacks;
    incomplete.delete_compute_value = nullptr;
    EXPECT_EQ(mStore.ClassRegister("other", &incomplete), A_Err_PARAMETER);
}

} // namespace
