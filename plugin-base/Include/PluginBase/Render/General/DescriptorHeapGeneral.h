#pragma once

#include "PluginBase/Render/Descriptors.h"

namespace qe::render {

// A heap for back ends without native heaps: it only counts free descriptors.
class DescriptorHeapGeneral final : public DescriptorHeap {
public:
    DescriptorHeapGeneral(std::string name, DescriptorHeapType type, int32_t capacity);

    // Throws "Failed to get a range of {} descriptors ({} free descriptors)".
    UniquePtr<DescriptorRange> GetDescriptorRange(int32_t count) override;

    DescriptorHeapType GetType() const { return mType; }
    int32_t GetCapacity() const { return mCapacity; }
    int32_t GetFreeDescriptors() const { return mFree; }

private:
    friend class DescriptorRangeGeneral;
    void Release(int32_t count) { mFree += count; }

    DescriptorHeapType mType;
    int32_t mCapacity;
    int32_t mFree;
};

} // namespace qe::render
