#pragma once

#include "PluginBase/ComputeCache/ComputeCacheBase.h"
#include "PluginBase/ComputeCache/HasherBase.h"

#include "ae/AEGPSuites.h"

#include <string>
#include <unordered_map>

namespace qe {

// The compute cache over the host's "AEGP Compute Cache" 1. The host keeps the values, evicts
// those not checked out when it needs memory, and makes a thread that asks for a key being
// computed wait for that computation. Made at global setup and destroyed at global setdown,
// inside host calls (it acquires and releases its suite through the current call).
class ComputeCacheAE final : public ComputeCacheBase {
public:
    // Throws qe::Exception "Failed to acquire suite AEGP Compute Cache" with the host's result.
    ComputeCacheAE();
    // Unregisters every class (the host deletes their values) and releases the suite.
    ~ComputeCacheAE() override;

    // Whether the host offers the suite (acquired and released again).
    static bool Available();

    // What the host's callbacks get as options, made per request.
    struct OptionsAE {
        const HasherBase* mHasher;
        const CacheableCreatorBase* mCreator;
        const CacheableOptionsBase* mOptions;
    };

    void RegisterCacheable(UniquePtr<CacheableCreatorBase> creator) override;
    ComputeCacheResultBase DoComputeIfNeededAndCheckout(const std::string& className,
                                                        const CacheableOptionsBase& options) override;
    bool DoHasValue(const std::string& className, const CacheableOptionsBase& options) override;

protected:
    void Checkin(ComputeCacheResultBase& result, void* receipt) override;

private:
    OptionsAE MakeOptions(const std::string& className, const CacheableOptionsBase& options) const;

    UniquePtr<HasherBase> mHasher;
    const AEGP_ComputeCacheSuite1* mComputeCache = nullptr;
    // Filled at global setup only; read without a lock afterwards.
    std::unordered_map<std::string, UniquePtr<CacheableCreatorBase>> mCreators;
};

} // namespace qe
