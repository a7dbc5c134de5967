/*
 * Keeps count of a heap's free descriptors and hands out ranges that store their descriptors
 * themselves and report their count back when destroyed.
 */
#include "PluginBase/Render/General/DescriptorHeapGeneral.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DescriptorRangeGeneral.h"

namespace qe::render {

DescriptorHeapGeneral::DescriptorHeapGeneral(std::string name, DescriptorHeapType type, int32_t capacity)
    : DescriptorHeap(std::move(name)), mType(type), mCapacity(capacity), mFree(capacity)
{
}

UniquePtr<DescriptorRange> DescriptorHeapGeneral::GetDescriptorRange(int32_t count)
{
    if (count < 0 || count > mFree)
        QE_THROW(kErrInternalStructDamaged, "Failed to get a range of {} descriptors ({} free descriptors)", count, mFree);
    // Created before the count is taken, so a throwing constructor leaves mFree unchanged.
    UniquePtr<DescriptorRange> range = MakeUnique<DescriptorRangeGeneral>(*this, count);
    mFree -= count;
    return range;
}

} // namespace qe::render
