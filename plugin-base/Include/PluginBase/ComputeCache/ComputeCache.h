#pragma once

#include "PluginBase/ComputeCache/ComputeCacheBase.h"
#include "PluginBase/ComputeCache/HasherBase.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qe {

// The in-process compute cache, used when the host offers none. It never evicts: a value lives
// while the cache or a result holding it does. Keys are made and values computed outside every
// lock, so two threads that miss one key both compute it; both get their own value and the
// cache keeps the one inserted last.
class ComputeCache final : public ComputeCacheBase {
public:
    struct ComputeKeyHash {
        size_t operator()(const ComputeKey& key) const noexcept;
    };
    struct ComputeKeyEq {
        bool operator()(const ComputeKey& a, const ComputeKey& b) const noexcept { return a == b; }
    };

    // One registered class: its creator and values, guarded by its own mutex.
    struct CacheClassData {
        std::mutex mMutex;
        UniquePtr<CacheableCreatorBase> mCreator;
        std::unordered_map<ComputeKey, std::shared_ptr<CacheableBase>, ComputeKeyHash, ComputeKeyEq> mValues;
    };

    explicit ComputeCache(UniquePtr<HasherBase> hasher);

    void RegisterCacheable(UniquePtr<CacheableCreatorBase> creator) override;
    ComputeCacheResultBase DoComputeIfNeededAndCheckout(const std::string& className,
                                                        const CacheableOptionsBase& options) override;
    bool DoHasValue(const std::string& className, const CacheableOptionsBase& options) override;

protected:
    void Checkin(ComputeCacheResultBase& result, void* receipt) override;

private:
    CacheClassData& FindClass(const std::string& className);

    // Registration happens at global setup only; lookups afterwards read without a lock.
    std::unordered_map<std::string, std::unique_ptr<CacheClassData>> mClasses;
    UniquePtr<HasherBase> mHasher;
};

} // namespace qe
