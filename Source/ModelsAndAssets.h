#pragma once

#include "CacheableAsset.h"
#include "ModelInfo.h"

#include "PluginBase/ComputeCache/ComputeCacheBase.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

namespace qe {
class PackedParameters;
class PluginBase;
} // namespace qe

struct ModelCppPack;

// The models of one draw or export. The cache results keep the assets checked out of the model
// cache while this lives; the models' asset pointers are valid only as long.
struct ModelsAndAssets {
    std::vector<ModelInfo> mModels;
    std::vector<qe::ComputeCacheResult<CacheableAsset>> mCacheResults;
    // The loading progress total when models had to be loaded and progress was asked for; else 0.
    int32_t mProgressTotal = 0;
    // Export only: the files of shown slots that failed to load, each once, for the export's
    // message (a draw shows each failure itself, once).
    std::vector<std::filesystem::path> mFailedPaths;

    ModelsAndAssets() = default;
    ModelsAndAssets(ModelsAndAssets&&) noexcept = default;
    ModelsAndAssets& operator=(ModelsAndAssets&&) noexcept = default;
    // The cache results go first: the assets return to the cache, then the list goes.
    ~ModelsAndAssets() { mCacheResults.clear(); }
};

// The three matrices of a model slot.
struct ModelTransforms {
    glm::mat4 mAlign{1.0f};   // file coordinates to scene units, about the anchor point
    glm::mat4 mModel{1.0f};   // the slot's position, rotation and scale
    glm::mat4 mInverse{1.0f}; // the inverse of mModel * mAlign
};

// What an export adds to an instance: composition centre to the origin and scene units back to
// file units, the instance's rotation (x, y, z, w) and uniform scale, and the rotations of the
// spherical-harmonics bands 1 to 3 (the inverse of that rotation).
struct ModelExportTransforms {
    glm::mat4 mTransform{0.0f};
    glm::vec4 mRotation{0.0f};
    float mScale = 1.0f;
    std::vector<float> mSHRotation1;
    std::vector<float> mSHRotation2;
    std::vector<float> mSHRotation3;
};

// The matrices of a model slot with these values.
ModelTransforms CalcModelTransforms(const qe::PluginBase& plugin, const ModelCppPack& pack);
// The matrices of model slot n (1 to 10) from its pack "ModelCpp{n}".
ModelTransforms CalcModelTransforms(const qe::PluginBase& plugin, const qe::PackedParameters& packed,
                                    int32_t modelNumber);

// The export data of model slot n in a scene of the given width and height.
ModelExportTransforms CalcExportTransforms(const qe::PluginBase& plugin, const qe::PackedParameters& packed,
                                           int32_t modelNumber, std::pair<int32_t, int32_t> sceneSize);
