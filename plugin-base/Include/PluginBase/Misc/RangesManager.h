#pragma once

#include <cstdint>
#include <map>
#include <set>

namespace qe {

// Hands out runs [offset, offset + count) of the index space [0, capacity) and takes them back,
// best fit: the smallest free run that is large enough, the lowest offset among equals, cut from
// its end; otherwise the untouched space above the top. Returned runs merge with free
// neighbours, and a free run that reaches the top gives its space back to the top. Failures throw
// qe::Exception 512. Not synchronised.
class RangesManager {
public:
    explicit RangesManager(int32_t capacity) : mCapacity(capacity) {}

    // Throws "Failed to get range of size {}" when no run fits.
    int32_t GetRange(int32_t count);
    // Throws "Failed to release already free space of a range" for a run that overlaps free
    // space or reaches past the top, and "Trying to release an already free range" for one that
    // starts where a free run starts.
    void ReleaseRange(int32_t offset, int32_t count);

    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetTop() const { return mTop; }
    const std::map<int32_t, int32_t>& GetFreeRanges() const { return mFreeByOffset; }

private:
    // Throws "Register a size of a range with index of {} for size of {} twice".
    void RegisterSize(int32_t offset, int32_t size);
    // Throws "Failed to unregister a size for a range with index of {} with size of {}".
    void UnregisterSize(int32_t offset, int32_t size);

    int32_t mCapacity;
    int32_t mTop = 0;
    std::map<int32_t, int32_t> mFreeByOffset;
    std::map<int32_t, std::set<int32_t>> mFreeBySize;
};

} // namespace qe
