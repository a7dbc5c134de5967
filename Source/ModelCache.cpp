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

// A file replaced or written to while it was converted gives an item without asset under the
// stamp the file had then; the file is asked for again with its new stamp, a few times while it
// keeps changing.
qe::ComputeCacheResult<CacheableAsset> Plugin::GetCachedModel(const std::filesystem::path& path,
                                                              const GaussianSplatAssetCreator::Settings& settings)
{
    constexpr int kAttempts = 3;
    qe::ComputeCacheResult<CacheableAsset> result =
        Cache(mComputeCache).ComputeIfNeededAndCheckout<CacheableAsset>(CacheableAsset::Options(path, settings));
    for (int attempt = 1; attempt < kAttempts && result->FileChanged(); ++attempt)
        result = Cache(mComputeCache).ComputeIfNeededAndCheckout<CacheableAsset>(CacheableAsset::Options(path, settings));
    return result;
}

bool Plugin::HasCachedModel(const std::filesystem::path& path, const GaussianSplatAssetCreator::Settings& settings)
{
    return Cache(mComputeCache).HasValue<CacheableAsset>(CacheableAsset::Options(path, settings));
}
