/*
 * Keeps computed values by class name and key, so that callers asking for the same key share one
 * value. A checkout computes the value or finds it, raises the entry's count and hands out a
 * receipt, which is the entry's own address; a check-in lowers the count. Entries that are ready
 * and not checked out may be evicted, the least recently used first, once the total exceeds the
 * budget. One mutex guards the classes, entries, orphans and clock, and it is released while a key
 * is generated or a value computed.
 */
#include "BrimlowHost/memory/ComputeCacheStore.h"

#include <algorithm>
#include <cstring>

namespace brimlow::host {

// Byte order carries no meaning here; the map only needs a consistent order in which equal GUIDs
// match.
bool ComputeCacheStore::Key::operator<(const Key& other) const
{
    return std::memcmp(&mGuid, &other.mGuid, sizeof(mGuid)) < 0;
}

ComputeCacheStore::Class* ComputeCacheStore::FindClass(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const auto found = mClasses.find(name);
    return found == mClasses.end() ? nullptr : found->second.get();
}

void ComputeCacheStore::DeleteValue(Entry& entry)
{
    if (entry.mValue != nullptr)
        entry.mCallbacks.delete_compute_value(entry.mValue);
    entry.mValue = nullptr;
}

// The caller holds the lock. The clock rises with each checkout, so no two checkouts share a time
// and eviction has a strict order of use.
AEGP_CCCheckoutReceiptP ComputeCacheStore::Checkout(Entry& entry)
{
    ++entry.mCheckouts;
    entry.mLastUse = ++mClock;
    return reinterpret_cast<AEGP_CCCheckoutReceiptP>(&entry);
}

// The caller holds the lock. Entries in use count towards the total but are not dropped, so it may
// stay above the budget; a budget of 0 sets no limit. With a budget of 100, unused values of 60
// (older) and 50, and 30 checked out, the total is 140: dropping the 60 leaves 80, and the 50
// stays.
size_t ComputeCacheStore::Evict(bool all)
{
    uint64_t total = 0;
    std::multimap<uint64_t, std::pair<Class*, Key>> unused;
    for (const auto& [name, data] : mClasses) {
        for (const auto& [key, entry] : data->mEntries) {
            total += entry->mSize;
            if (entry->mReady && entry->mCheckouts == 0)
                unused.emplace(entry->mLastUse, std::pair(data.get(), key));
        }
    }
    size_t evicted = 0;
    for (const auto& [lastUse, place] : unused) {
        if (!all && (mBudget == 0 || total <= mBudget))
            break;
        const auto found = place.first->mEntries.find(place.second);
        total -= found->second->mSize;
        DeleteValue(*found->second);
        place.first->mEntries.erase(found);
        ++evicted;
    }
    return evicted;
}

A_Err ComputeCacheStore::ClassRegister(const char* name, const AEGP_ComputeCacheCallbacks* callbacks)
{
    if (name == nullptr || callbacks == nullptr || callbacks->generate_key == nullptr || callbacks->compute == nullptr ||
        callbacks->approx_size_value == nullptr || callbacks->delete_compute_value == nullptr)
        return A_Err_PARAMETER;
    std::lock_guard lock(mMutex);
    // Registering a name again replaces its callbacks and keeps its entries, each of which is
    // still deleted by the callbacks it was computed with.
    std::unique_ptr<Class>& data = mClasses[name];
    if (!data)
        data = std::make_unique<Class>();
    data->mCallbacks = *callbacks;
    return A_Err_NONE;
}

A_Err ComputeCacheStore::ClassUnregister(const char* name)
{
    std::lock_guard lock(mMutex);
    Class* data = FindClass(name);
    if (data == nullptr)
        return A_Err_PARAMETER;
    for (auto& [key, entry] : data->mEntries) {
        // A receipt or a computing thread still refers to such an entry. The orphan list keeps it
        // alive after its class is gone, until the last check-in or a failed compute.
        if (entry->mCheckouts > 0 || !entry->mReady)
            mOrphans.push_back(entry);
        else
            DeleteValue(*entry);
    }
    mClasses.erase(name);
    return A_Err_NONE;
}

A_Err ComputeCacheStore::BeginCheckout(const char* name, AEGP_CCComputeOptionsRefconP options,
                                       AEGP_CCCheckoutReceiptP* receipt, AEGP_ComputeCacheCallbacks& callbacks,
                                       Key& key)
{
    if (receipt == nullptr)
        return A_Err_PARAMETER;
    *receipt = nullptr;
    {
        std::lock_guard lock(mMutex);
        const Class* data = FindClass(name);
        if (data == nullptr)
            return A_Err_PARAMETER;
        // Copied, so that the callbacks can be called after the lock is released, even if the
        // class is unregistered meanwhile.
        callbacks = data->mCallbacks;
    }
    key = Key{};
    return callbacks.generate_key(options, &key.mGuid);
}

A_Err ComputeCacheStore::ComputeIfNeededAndCheckout(const char* name, AEGP_CCComputeOptionsRefconP options, bool wait,
                                                    AEGP_CCCheckoutReceiptP* receipt)
{
    AEGP_ComputeCacheCallbacks callbacks{};
    Key key;
    if (const A_Err error = BeginCheckout(name, options, receipt, callbacks, key))
        return error;

    std::unique_lock lock(mMutex);
    // Looked up anew, as the class may have been unregistered while the key was generated without
    // the lock.
    Class* data = FindClass(name);
    if (data == nullptr)
        return A_Err_PARAMETER;
    if (const auto found = data->mEntries.find(key); found != data->mEntries.end()) {
        // Shares ownership, so that the failure can still be read after the computing thread has
        // erased the entry from the map.
        const std::shared_ptr<Entry> entry = found->second;
        if (!entry->mReady) {
            if (!wait)
                return A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING;
            ++entry->mCheckouts; // held while this thread waits, so that nothing evicts it
            mComputed.wait(lock, [&] { return entry->mReady || entry->mFailure != A_Err_NONE; });
            if (entry->mFailure != A_Err_NONE) {
                --entry->mCheckouts;
                return entry->mFailure;
            }
            --entry->mCheckouts;
        }
        *receipt = Checkout(*entry);
        return A_Err_NONE;
    }

    // This thread computes; others asking for the key meanwhile wait on the entry.
    const auto entry = std::make_shared<Entry>();
    entry->mCallbacks = callbacks;
    // Put in the map before the lock is released, not yet ready, so that a second request for the
    // key finds it and does not compute too.
    data->mEntries.emplace(key, entry);
    lock.unlock();
    AEGP_CCComputeValueRefconP value = nullptr;
    const A_Err error = callbacks.compute(options, &value);
    const size_t size = error == A_Err_NONE ? callbacks.approx_size_value(value) : 0;
    lock.lock();
    if (error != A_Err_NONE) {
        entry->mFailure = error;
        // A failure is not cached: waiting threads get this error, and the next request computes
        // again.
        if (Class* current = FindClass(name))
            current->mEntries.erase(key);
        mOrphans.remove(entry);
        mComputed.notify_all();
        return error;
    }
    entry->mValue = value;
    entry->mSize = size;
    entry->mReady = true;
    *receipt = Checkout(*entry);
    mComputed.notify_all();
    // Runs after the checkout, so the new value is in use and cannot be evicted here, even if it
    // alone exceeds the budget.
    Evict(/*all*/ false);
    return A_Err_NONE;
}

A_Err ComputeCacheStore::CheckoutCached(const char* name, AEGP_CCComputeOptionsRefconP options,
                                        AEGP_CCCheckoutReceiptP* receipt)
{
    AEGP_ComputeCacheCallbacks callbacks{};
    Key key;
    if (const A_Err error = BeginCheckout(name, options, receipt, callbacks, key))
        return error;
    std::lock_guard lock(mMutex);
    Class* data = FindClass(name);
    if (data == nullptr)
        return A_Err_PARAMETER;
    const auto found = data->mEntries.find(key);
    // A value still being computed counts as absent, since this call neither waits nor computes.
    if (found == data->mEntries.end() || !found->second->mReady)
        return A_Err_NOT_IN_CACHE_OR_COMPUTE_PENDING;
    *receipt = Checkout(*found->second);
    return A_Err_NONE;
}

A_Err ComputeCacheStore::GetReceiptComputeValue(AEGP_CCCheckoutReceiptP receipt, AEGP_CCComputeValueRefconP* value)
{
    if (receipt == nullptr || value == nullptr)
        return A_Err_PARAMETER;
    std::lock_guard lock(mMutex);
    *value = reinterpret_cast<Entry*>(receipt)->mValue;
    return A_Err_NONE;
}

A_Err ComputeCacheStore::CheckinComputeReceipt(AEGP_CCCheckoutReceiptP receipt)
{
    if (receipt == nullptr)
        return A_Err_PARAMETER;
    std::lock_guard lock(mMutex);
    Entry* entry = reinterpret_cast<Entry*>(receipt);
    if (entry->mCheckouts <= 0)
        return A_Err_PARAMETER;
    if (--entry->mCheckouts > 0)
        return A_Err_NONE;
    // An orphan can't be found by name any more, so its value goes with its last receipt. Other
    // values stay for reuse, unless the budget now calls for eviction.
    const auto orphan =
        std::find_if(mOrphans.begin(), mOrphans.end(), [&](const auto& held) { return held.get() == entry; });
    if (orphan != mOrphans.end()) {
        DeleteValue(*entry);
        mOrphans.erase(orphan);
    } else {
        Evict(/*all*/ false);
    }
    return A_Err_NONE;
}

void ComputeCacheStore::SetBudget(uint64_t bytes)
{
    std::lock_guard lock(mMutex);
    mBudget = bytes;
    Evict(/*all*/ false);
}

// Drops unused values whatever the budget, and returns how many; those checked out or still being
// computed stay.
size_t ComputeCacheStore::Purge()
{
    std::lock_guard lock(mMutex);
    return Evict(/*all*/ true);
}

// Entries still being computed are counted; orphans are not, as their class is gone from the map.
size_t ComputeCacheStore::GetValueCount() const
{
    std::lock_guard lock(mMutex);
    size_t count = 0;
    for (const auto& [name, data] : mClasses)
        count += data->mEntries.size();
    return count;
}

uint64_t ComputeCacheStore::GetApproxSize() const
{
    std::lock_guard lock(mMutex);
    uint64_t total = 0;
    for (const auto& [name, data] : mClasses)
        for (const auto& [key, entry] : data->mEntries)
            total += entry->mSize;
    return total;
}

} // namespace brimlow::host
