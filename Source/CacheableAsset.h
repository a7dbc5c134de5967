#pragma once

#include "Brimlow/GaussianSplatAsset.h"
#include "Brimlow/GaussianSplatAssetCreator.h"
#include "Brimlow/ModelFile.h"

#include "PluginBase/ComputeCache/Cacheable.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// Creator settings at a quality level with the formats of that level applied. Drawing, the model
// check and the model information use kDrawingQuality, so that they share cache items.
inline constexpr int32_t kDrawingQuality = 2;
GaussianSplatAssetCreator::Settings MakeCreatorSettings(int32_t quality, int32_t maxSHDegree);

// What the user reads about a model file that failed to load.
std::string FailedModelText(const std::filesystem::path& path, const std::string& error);

// The model cache's item: the splat asset converted from one model file with one set of creator
// settings, or the error text of a conversion that failed. Items live in the plug-in's compute
// cache, shared by every instance of the effect and every render thread; an item never changes
// after construction, except for the flag that its error has been shown.
class CacheableAsset final : public qe::CacheableBase {
public:
    // The version of the model file that the item was made from: its size and modification
    // time. Part of the key, so that a replaced file is read again and a failed load is retried
    // once the file changes. A file that cannot be examined has size -1 and time 0.
    using FileStamp = splat::FileStamp;

    class Options final : public qe::CacheableOptionsBase {
    public:
        Options(std::filesystem::path path, const GaussianSplatAssetCreator::Settings& settings);

        std::filesystem::path mPath;
        GaussianSplatAssetCreator::Settings mSettings;
        int32_t mLoadFlag = 3; // every item is a full conversion (read data)
        FileStamp mStamp;
    };

    // Converts the file. A model that cannot be converted is a
    // valid item with its error; a shortage of memory (PLYFileReader::LoadModelException with
    // IsShortage) and the host's refusal of its threads leave the constructor instead, so that
    // no item keeps a failure that is not the file's.
    explicit CacheableAsset(const Options& options);

    static std::string GetClassName() { return "adobe.ae.effect.vantorel.Brimlow.modelcache_v_2"; }
    // Hashes the path as the platform's wide text (UTF-16 on Windows, a code point a unit on
    // macOS), alike in every locale, then the settings' 24 bytes, the load flag and the file's stamp.
    static qe::ComputeKey GenerateKey(const qe::HasherBase& hasher, const Options& options);

    // The total of the asset's data sizes; 0 for a failed conversion.
    uint64_t GetApproxSize() const override;

    const Options& GetOptions() const { return mOptions; }
    // Null when the conversion failed.
    const GaussianSplatAsset::Asset* GetAsset() const { return mAsset.get(); }
    // The full text of the failure; empty when the conversion succeeded.
    const std::string& GetError() const { return mError; }
    // Whether the file was not the version of the key or changed while it was read: the item
    // holds no asset, and a caller asks again with the file's new stamp.
    bool FileChanged() const { return mFileChanged; }
    // True once per item, for the first caller that shows the error to the user.
    bool TakeErrorReport() const { return !mError.empty() && !mErrorReported.exchange(true); }

private:
    void Convert();
    void Fail(std::string error);

    Options mOptions;
    std::unique_ptr<GaussianSplatAsset::Asset> mAsset;
    std::string mError;
    bool mFileChanged = false;
    mutable std::atomic<bool> mErrorReported{false};
};
