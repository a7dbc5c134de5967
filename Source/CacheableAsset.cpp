#include "CacheableAsset.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/ComputeCache/HasherBase.h"

#include <fmt/format.h>

#include <chrono>
#include <string>
#include <system_error>

GaussianSplatAssetCreator::Settings MakeCreatorSettings(int32_t quality, int32_t maxSHDegree)
{
    GaussianSplatAssetCreator::Settings settings;
    settings.mQuality = quality;
    settings.mMaxSHDegree = maxSHDegree;
    settings.ApplyQualityLevel();
    return settings;
}

std::string FailedModelText(const std::filesystem::path& path, const std::string& error)
{
    const std::u8string text = path.u8string();
    return fmt::format("Failed to load model \"{}\": {}", std::string(text.begin(), text.end()), error);
}

CacheableAsset::FileStamp CacheableAsset::FileStamp::Of(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    return {static_cast<int64_t>(size),
            static_cast<int64_t>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count())};
}

CacheableAsset::Options::Options(std::filesystem::path path, const GaussianSplatAssetCreator::Settings& settings)
    : mPath(std::move(path))
    , mSettings(settings)
    , mStamp(FileStamp::Of(mPath))
{
}

CacheableAsset::CacheableAsset(const Options& options)
    : mOptions(options)
{
    // A model that cannot be converted is a valid item: the error is kept and shown to the user
    // instead of reading the file again on every frame. Other failures leave the constructor and
    // the cache stores nothing.
    try {
        mAsset = GaussianSplatAssetCreator::CreateAsset(options.mPath, options.mSettings, options.mLoadFlag != 0);
    } catch (const qe::Exception& exception) {
        mError = exception.what();
        if (mError.empty())
            mError = "Unknown error";
    }
}

qe::ComputeKey CacheableAsset::GenerateKey(const qe::HasherBase& hasher, const Options& options)
{
    const qe::UniquePtr<qe::HasherBase::State> state = hasher.CreateState();
    const std::wstring path = options.mPath.wstring();
    state->AddBytes(path.data(), static_cast<uint32_t>(path.size() * sizeof(wchar_t)));
    state->AddValue(options.mSettings);
    state->AddValue(options.mLoadFlag);
    state->AddValue(options.mStamp.mSize);
    state->AddValue(options.mStamp.mModified);
    return state->Finish();
}

uint64_t CacheableAsset::GetApproxSize() const
{
    if (!mAsset)
        return 0;
    return GaussianSplatAsset::GetSizeInfo(*mAsset).mTotalSize;
}
