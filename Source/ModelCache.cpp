#include "Plugin.h"

#include "PluginBase/AE/Exception.h"

namespace {

qe::ComputeCacheBase& Cache(const qe::UniquePtr<qe::ComputeCacheBase>& cache)
{
    if (!cache)
        QE_THROW(qe::kErrInternalStructDamaged, "The model cache is not available");
    return *cache;
}

} // namespace

qe::ComputeCacheResult<CacheableAsset> Plugin::GetCachedModel(const std::filesystem::path& path,
                                                              const GaussianSplatAssetCreator::Settings& settings)
{
    return Cache(mComputeCache).ComputeIfNeededAndCheckout<CacheableAsset>(CacheableAsset::Options(path, settings));
}

bool Plugin::HasCachedModel(const std::filesystem::path& path, const GaussianSplatAssetCreator::Settings& settings)
{
    return Cache(mComputeCache).HasValue<CacheableAsset>(CacheableAsset::Options(path, settings));
}
