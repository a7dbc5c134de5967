/*
 * Keeps computed values in memory, grouped by registered class and looked up by a key generated
 * from the options. A request finds the class, has its creator generate the key, and returns the
 * stored value or a newly created one together with a receipt. Checkin takes the receipt back and
 * drops that reference. A class must be registered before it is queried, or FindClass throws.
 */
#include "PluginBase/ComputeCache/ComputeCache.h"

namespace qe {

size_t ComputeCache::ComputeKeyHash::operator()(const ComputeKey& key) const noexcept
{
    size_t seed = 4;
    for (const uint32_t word : key.mWords)
        seed ^= static_cast<uint32_t>(word + 0x9E3779B9u) + (seed << 6) + (seed >> 2);
    return seed;
}

ComputeCache::ComputeCache(UniquePtr<HasherBase> hasher)
    : mHasher(std::move(hasher))
{
}

void ComputeCache::RegisterCacheable(UniquePtr<CacheableCreatorBase> creator)
{
    // Registering a name again replaces the creator but keeps the values already stored under that
    // name.
    std::unique_ptr<CacheClassData>& data = mClasses[creator->GetClassName()];
    if (!data)
        data = std::make_unique<CacheClassData>();
    data->mCreator = std::move(creator);
}

ComputeCache::CacheClassData& ComputeCache::FindClass(const std::string& className)
{
    const auto found = mClasses.find(className);
    if (found == mClasses.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to compute a cache of unregistered class {}", className);
    return *found->second;
}

// The receipt is a reference of its own to the value, so a value replaced by another thread's
// insertion stays alive for the results that hold it.
ComputeCacheResultBase ComputeCache::DoComputeIfNeededAndCheckout(const std::string& className,
                                                                  const CacheableOptionsBase& options)
{
    CacheClassData& data = FindClass(className);
    const ComputeKey key = data.mCreator->GenerateKey(*mHasher, options);
    std::shared_ptr<CacheableBase> value;
    {
        // The lock covers the lookup but not Create, so a slow computation does not hold up other
        // lookups. Two threads that miss the same key may both compute it, and the later insertion
        // stays in the map.
        std::lock_guard lock(data.mMutex);
        if (const auto found = data.mValues.find(key); found != data.mValues.end())
            value = found->second;
    }
    if (!value) {
        value = data.mCreator->Create(options);
        // A null value is not stored, so the next request with the same key calls Create again.
        if (value) {
            std::lock_guard lock(data.mMutex);
            data.mValues.insert_or_assign(key, value);
        }
    }
    // Taken first, because the move into the receipt empties value.
    CacheableBase* raw = value.get();
    return ComputeCacheResultBase(this, raw, new std::shared_ptr<CacheableBase>(std::move(value)));
}

bool ComputeCache::DoHasValue(const std::string& className, const CacheableOptionsBase& options)
{
    CacheClassData& data = FindClass(className);
    const ComputeKey key = data.mCreator->GenerateKey(*mHasher, options);
    std::lock_guard lock(data.mMutex);
    return data.mValues.contains(key);
}

void ComputeCache::Checkin(ComputeCacheResultBase&, void* receipt)
{
    delete static_cast<std::shared_ptr<CacheableBase>*>(receipt);
}

} // namespace qe
