#pragma once

#include "ae/AEGPSuites.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brimlow::host {

// The host's compute cache behind "AEGP Compute Cache" 1, shared by the plug-ins of the host.
// Values are kept per registered class and key (the class's generate-key callback of the
// options). A thread that asks for a key that another thread is computing waits for that
// computation and shares its value, or its failure. A value checked out is never deleted;
// values not checked out are deleted when their class is unregistered, when the cache is
// purged, or, oldest use first, while the values exceed the budget: a value larger than the
// budget is computed, used while checked out and deleted when its last checkout ends.
// Callbacks run without any lock held, so they may call the host; any thread may call at once.
class ComputeCacheStore {
public:
    // Values still held when the host goes away are not deleted: their plug-in, which alone can
    // delete them, may be unloaded already. Plug-ins unregister their classes at global setdown.
    ComputeCacheStore() = default;
    ComputeCacheStore(const ComputeCacheStore&) = delete;
    ComputeCacheStore& operator=(const ComputeCacheStore&) = delete;

    // The suite's operations, with the suite's results.
    A_Err ClassRegister(const char* name, const AEGP_ComputeCacheCallbacks* callbacks);
    A_Err ClassUnregister(const char* name);
    A_Err ComputeIfNeededAndCheckout(const char* name, AEGP_CCComputeOptionsRefconP options, bool wait,
                                     AEGP_CCCheckoutReceiptP* receipt);
    A_Err CheckoutCached(const char* name, AEGP_CCComputeOptionsRefconP options, AEGP_CCCheckoutReceiptP* receipt);
    A_Err GetReceiptComputeValue(AEGP_CCCheckoutReceiptP receipt, AEGP_CCComputeValueRefconP* value);
    A_Err CheckinComputeReceipt(AEGP_CCCheckoutReceiptP receipt);

    // Budget of the approximate sizes of all values, bytes; 0 (the default) keeps everything.
    void SetBudget(uint64_t bytes);
    // Deletes every value that is not checked out, as the host does when it needs memory;
    // returns how many.
    size_t Purge();
    // Values held (also those being computed) and the sum of their approximate sizes.
    size_t GetValueCount() const;
    uint64_t GetApproxSize() const;

private:
    struct Key {
        AEGP_GUID mGuid;
        bool operator<(const Key& other) const;
    };
    // One value; the receipt that the host hands out is the entry's address.
    struct Entry {
        AEGP_ComputeCacheCallbacks mCallbacks{}; // of the class that made it
        AEGP_CCComputeValueRefconP mValue = nullptr;
        size_t mSize = 0;
        int mCheckouts = 0;
        bool mReady = false;
        A_Err mFailure = A_Err_NONE; // for the waiters, when the computation failed
        uint64_t mLastUse = 0;
    };
    struct Class {
        AEGP_ComputeCacheCallbacks mCallbacks{};
        std::map<Key, std::shared_ptr<Entry>> mEntries;
    };

    Class* FindClass(const char* name);
    // Checks the receipt argument and makes the key of the options, without the lock.
    A_Err BeginCheckout(const char* name, AEGP_CCComputeOptionsRefconP options, AEGP_CCCheckoutReceiptP* receipt,
                        AEGP_ComputeCacheCallbacks& callbacks, Key& key);
    AEGP_CCCheckoutReceiptP Checkout(Entry& entry);
    static void DeleteValue(Entry& entry);
    // Deletes values not checked out, oldest use first: all, or while over the budget.
    size_t Evict(bool all);

    mutable std::mutex mMutex;
    std::condition_variable mComputed;
    std::unordered_map<std::string, std::unique_ptr<Class>> mClasses;
    // Values of unregistered classes still checked out or computing; deleted at their last check-in.
    std::list<std::shared_ptr<Entry>> mOrphans;
    uint64_t mBudget = 0;
    uint64_t mClock = 0;
};

} // namespace brimlow::host
