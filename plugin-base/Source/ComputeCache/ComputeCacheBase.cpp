/*
 * Gives a checked-out cache value a single owner. A non-null receipt means the value still has to
 * be checked in: a move passes the receipt on, and destruction or assignment hands it back. The
 * cache must therefore outlive its results.
 */
#include "PluginBase/ComputeCache/ComputeCacheBase.h"

#include "PluginBase/AE/ReturnMessage.h"

#include <exception>
#include <utility>

namespace qe {

ComputeCacheResultBase::ComputeCacheResultBase(ComputeCacheBase* cache, CacheableBase* value, void* receipt) noexcept
    : mCache(cache)
    , mValue(value)
    , mReceipt(receipt)
{
}

ComputeCacheResultBase::ComputeCacheResultBase(ComputeCacheResultBase&& other) noexcept
    : mCache(other.mCache)
    , mValue(other.mValue)
    , mReceipt(std::exchange(other.mReceipt, nullptr))
{
}

ComputeCacheResultBase& ComputeCacheResultBase::operator=(ComputeCacheResultBase&& other) noexcept
{
    if (this != &other) {
        CheckinNow();
        mCache = other.mCache;
        mValue = other.mValue;
        mReceipt = std::exchange(other.mReceipt, nullptr);
    }
    return *this;
}

ComputeCacheResultBase::~ComputeCacheResultBase()
{
    CheckinNow();
}

void ComputeCacheResultBase::CheckinNow() noexcept
{
    // Cleared before the call, so a receipt is given back at most once, even if Checkin throws.
    void* receipt = std::exchange(mReceipt, nullptr);
    if (receipt == nullptr)
        return;
    // This runs in the destructor, where an escaping exception would end the program, so failures
    // are only reported.
    try {
        mCache->Checkin(*this, receipt);
    } catch (const std::exception& e) {
        WriteExceptionMessage(e.what());
    } catch (...) {
        WriteExceptionMessage("Failed to check a compute-cache value in");
    }
}

} // namespace qe
