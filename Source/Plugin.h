#pragma once

#include "CacheableAsset.h"
#include "ModelsAndAssets.h"

#include "PluginBase/ComputeCache/ComputeCacheBase.h"
#include "PluginBase/PluginBase.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

// The effect's plug-in object: one per loaded effect, made by qe::CreatePlugin at global setup
// and kept in the host's global data, shared by every instance of the effect and every thread.
// It owns the model cache.
class Plugin : public qe::PluginBase {
public:
    ~Plugin() override;

    void Init() override;
    void Cleanup() override;
    bool NeedCamera(const qe::ParameterCurrentValueGetter& current,
                    const qe::ParameterTemporalValueGetter& temporal) override;
    bool NeedLights(const qe::ParameterCurrentValueGetter& current,
                    const qe::ParameterTemporalValueGetter& temporal) override;
    std::pair<float, float> GetCameraNearFar(const qe::ParameterCurrentValueGetter& current,
                                             const qe::ParameterTemporalValueGetter& temporal) const override;
    qe::render::Format GetRenderTargetFormat(qe::PixelChannels channels, qe::ChannelFormat format) override;
    qe::UniquePtr<qe::render::CommandList> Draw(qe::render::Device& device, const qe::DrawInfo& drawInfo,
                                                qe::render::Texture& target) override;
    RegionOfDefinition GetRegionOfDefinition(const nlohmann::json& preDrawJson,
                                             const qe::ClipInfoGetter& clipInfoGetter,
                                             qe::Point2<double> downsample) override;
    qe::UniquePtr<qe::ParametersManagerBase> CreateParametersManager() override;
    nlohmann::json MakePreDrawStateJson(const qe::ParameterCurrentValueGetter& current,
                                        const qe::ParameterTemporalValueGetter& temporal) override;
    nlohmann::json MakeDrawStateJson(const qe::ParameterCurrentValueGetter& current,
                                     const qe::ParameterTemporalValueGetter& temporal) override;
    void MakeDrawStateBinary(const qe::ParameterCurrentValueGetter& current,
                             const qe::ParameterTemporalValueGetter& temporal, qe::PluginStatePacker& packer) override;
    RenderSettings GetRenderSettings() override;
    PF_OutFlags GetOutFlags() const override;
    PF_OutFlags2 GetOutFlags2() const override;
    std::string AEGetImportedFilesGroup(const std::string& path) const override;
    bool RenderingToWholeLayer() const override;

    void GlobalSetup() override;
    void SequenceSetup() override;
    void SequenceSetdown() override;
    void GetFlattenedSequenceData() override;
    void SequenceFlatten() override;
    void SequenceResetup() override;

    // File coordinates times this are scene units.
    static double GetGlobalScale() { return 1000.0; }
    // The model information reports bounding boxes in scene units.
    static bool ScaleBBox() { return true; }

    // The models of a draw or an export: one entry per distinct file among the shown slots, with
    // one instance per slot. Models that fail to load are left out; each one's error is shown
    // to the user once. With showProgress, models not yet cached are loaded under the host's
    // drawing progress.
    ModelsAndAssets MakeModelsAndAssets(const nlohmann::json& drawJson, const qe::PackedParameters& packed,
                                        const GaussianSplatAssetCreator::Settings& settings, bool showProgress,
                                        bool forExport);
    // The model cache: the item for a file and settings, converted first when none is cached.
    qe::ComputeCacheResult<CacheableAsset> GetCachedModel(const std::filesystem::path& path,
                                                          const GaussianSplatAssetCreator::Settings& settings);
    bool HasCachedModel(const std::filesystem::path& path, const GaussianSplatAssetCreator::Settings& settings);

    // Writes the scene's splats into a PLY file chosen in the save dialog.
    void Export();

private:
    qe::UniquePtr<qe::ComputeCacheBase> mComputeCache;
};
