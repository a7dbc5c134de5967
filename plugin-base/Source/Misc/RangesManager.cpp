/*
 * Hands out runs of consecutive integers below mCapacity and takes them back. Free ranges under
 * the high-water mark mTop are kept in two maps that must always agree: mFreeByOffset finds the
 * neighbours to merge with, mFreeBySize finds the tightest fit. GetRange tries those before
 * raising mTop, and ReleaseRange merges neighbours and lowers mTop when the free space reaches it.
 */
#include "PluginBase/Misc/RangesManager.h"

#include "PluginBase/AE/Exception.h"

#include <iterator>

namespace qe {

int32_t RangesManager::GetRange(int32_t count)
{
    auto fit = mFreeBySize.lower_bound(count);
    if (fit != mFreeBySize.end()) {
        // Copied out first, since UnregisterSize may erase the entry that `fit` points to.
        const int32_t size = fit->first;
        const int32_t offset = *fit->second.begin();
        UnregisterSize(offset, size);
        if (size == count) {
            mFreeByOffset.erase(offset);
            return offset;
        }
        // The tail is handed out, so the remainder keeps its offset as key: a request for 3 from a
        // free range of 8 at 10 returns 15 and leaves 5 at 10.
        mFreeByOffset[offset] = size - count;
        RegisterSize(offset, size - count);
        return offset + size - count;
    }
    // Subtracting keeps a large count from overflowing mTop + count.
    if (count > mCapacity - mTop)
        QE_THROW(kErrInternalStructDamaged, "Failed to get range of size {}", count);
    const int32_t offset = mTop;
    mTop += count;
    return offset;
}

void RangesManager::ReleaseRange(int32_t offset, int32_t count)
{
    auto next = mFreeByOffset.lower_bound(offset);
    int32_t start = offset;
    int32_t size = count;
    bool merged = false;
    if (next != mFreeByOffset.begin()) {
        auto previous = std::prev(next);
        const int32_t previousEnd = previous->first + previous->second;
        if (previousEnd > offset)
            QE_THROW(kErrInternalStructDamaged, "Failed to release already free space of a range");
        if (previousEnd == offset) {
            // Unregistered under the old size before it grows, because the size is the key in
            // mFreeBySize.
            UnregisterSize(previous->first, previous->second);
            previous->second += count;
            RegisterSize(previous->first, previous->second);
            start = previous->first;
            size = previous->second;
            merged = true;
        }
    }
    if (!merged) {
        RegisterSize(offset, count);
        if (!mFreeByOffset.emplace(offset, count).second)
            QE_THROW(kErrInternalStructDamaged, "Trying to release an already free range");
        next = mFreeByOffset.upper_bound(offset);
    }
    if (next != mFreeByOffset.end()) {
        if (next->first < start + size)
            QE_THROW(kErrInternalStructDamaged, "Failed to release already free space of a range");
        // Releasing 2 at 4 between free ranges of 4 at 0 and 4 at 6 first gives 6 at 0, then 10 at
        // 0 here.
        if (next->first == start + size) {
            UnregisterSize(start, size);
            UnregisterSize(next->first, next->second);
            size += next->second;
            mFreeByOffset.erase(next);
            mFreeByOffset[start] = size;
            RegisterSize(start, size);
        }
    }
    if (start + size > mTop)
        QE_THROW(kErrInternalStructDamaged, "Failed to release already free space of a range");
    // Free space ending at mTop is dropped from both maps and becomes untouched space again.
    if (start + size == mTop) {
        UnregisterSize(start, size);
        mTop -= size;
        mFreeByOffset.erase(start);
    }
}

void RangesManager::RegisterSize(int32_t offset, int32_t size)
{
    if (!mFreeBySize[size].insert(offset).second)
        QE_THROW(kErrInternalStructDamaged, "Register a size of a range with index of {} for size of {} twice", offset, size);
}

void RangesManager::UnregisterSize(int32_t offset, int32_t size)
{
    auto entry = mFreeBySize.find(size);
    if (entry == mFreeBySize.end() || entry->second.erase(offset) == 0)
        QE_THROW(kErrInternalStructDamaged, "Failed to unregister a size for a range with index of {} with size of {}",
                 offset, size);
    // An empty set must not stay, as GetRange dereferences begin() of whichever set it finds.
    if (entry->second.empty())
        mFreeBySize.erase(entry);
}

} // namespace qe
