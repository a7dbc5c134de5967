/*
 * Collects the models that one draw or export needs. Slots with a file that are switched on are
 * listed first, then each one's asset is fetched from the model cache, its matrices are computed
 * and an instance is added. Slots with the same path share one ModelInfo, so a file used in two
 * slots gives one model with two instances. The cache results travel in the returned object
 * because the models' asset pointers depend on them.
 */
#include "ModelDrawState.h"
#include "Parameters.h"
#include "ModelPacks.h"
#include "Plugin.h"

#include "PluginBase/Parameters/PackedParameters.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace {

// Each slot that takes part: a model file is set and the slot is switched on.
struct ShownSlot {
    int32_t mModelNumber;
    std::filesystem::path mPath;
};

std::vector<ShownSlot> ShownSlots(const nlohmann::json& drawJson, const qe::ParameterPacker& packer,
                                  const qe::PackedParameters& packed)
{
    std::vector<ShownSlot> slots;
    for (int32_t n = 1; n <= kModelCount; ++n) {
        std::filesystem::path path = ModelPathFromDrawJson(drawJson, n);
        // The path is tested first, so the pack of a slot without a file is not read here.
        if (!path.empty() && IsModelShown(packer, packed, n))
            slots.push_back({n, std::move(path)});
    }
    return slots;
}

// The pointer leads into the vector and is valid only until an element is added.
ModelInfo* FindModel(std::vector<ModelInfo>& models, const std::filesystem::path& path)
{
    for (ModelInfo& model : models)
        if (model.mPath == path)
            return &model;
    return nullptr;
}

} // namespace

ModelsAndAssets Plugin::MakeModelsAndAssets(const nlohmann::json& drawJson, const qe::PackedParameters& packed,
                                            const GaussianSplatAssetCreator::Settings& settings, bool showProgress,
                                            bool forExport)
{
    ModelsAndAssets result;
    const std::vector<ShownSlot> slots = ShownSlots(drawJson, GetParametersManagerBase()->GetParameterPacker(), packed);

    // The files to load first, each once, counted for the progress.
    std::set<std::filesystem::path> toLoad;
    // The two extra steps are the one shown before loading begins and the last one, which is left
    // to the caller. Three files to load give a total of 5: step 1 here, steps 2 to 4 as the files
    // arrive, and step 5 after rendering.
    int32_t total = 2;
    if (showProgress) {
        for (const ShownSlot& slot : slots)
            if (!HasCachedModel(slot.mPath, settings))
                toLoad.insert(slot.mPath);
        total = static_cast<int32_t>(toLoad.size()) + 2;
        if (!toLoad.empty()) {
            result.mProgressTotal = total;
            DrawingProgressStart(u8"Loading Models", "LoadingModels");
            DrawingProgressUpdate(1, total);
        }
    }

    int32_t counter = 1;
    for (const ShownSlot& slot : slots) {
        qe::ComputeCacheResult<CacheableAsset> cached = GetCachedModel(slot.mPath, settings);
        if (cached->GetAsset() == nullptr || !cached->GetError().empty()) {
            // Left out of the picture; the user learns why once. An export names what it left
            // out in its own message, the only one of its call that the host keeps.
            if (forExport) {
                if (std::ranges::find(result.mFailedPaths, slot.mPath) == result.mFailedPaths.end())
                    result.mFailedPaths.push_back(slot.mPath);
            } else if (cached->TakeErrorReport()) {
                ShowMessage(FailedModelText(slot.mPath, cached->GetError()), MessageType::Error);
            }
            continue;
        }
        // erase returns 1 only for the first slot of a file that had to be loaded, so a second
        // slot of that file, or a file already cached, does not advance the counter. Without
        // progress the set is empty and no update is sent.
        if (toLoad.erase(slot.mPath) > 0)
            DrawingProgressUpdate(++counter, total);

        const ModelTransforms transforms = CalcModelTransforms(*this, packed, slot.mModelNumber);
        ModelInfo* model = FindModel(result.mModels, slot.mPath);
        if (model == nullptr) {
            model = &result.mModels.emplace_back();
            model->mPath = slot.mPath;
            // Must be taken before the result is moved into the list below.
            model->mAsset = cached->GetAsset();
            // One result per file is enough: a later slot with the same path lets its own go at
            // the end of its pass.
            result.mCacheResults.push_back(std::move(cached));
        }
        if (forExport) {
            const ModelExportTransforms data = CalcExportTransforms(*this, packed, slot.mModelNumber, GetSceneSize());
            model->AddExportInstance(slot.mModelNumber, transforms.mAlign, transforms.mModel, transforms.mInverse,
                                     data.mTransform, data.mRotation, data.mScale, data.mSHRotation1,
                                     data.mSHRotation2, data.mSHRotation3);
        } else {
            model->AddInstance(slot.mModelNumber, transforms.mAlign, transforms.mModel, transforms.mInverse);
        }
    }
    return result;
}
