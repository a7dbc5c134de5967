#pragma once

#include "PluginBase/PluginBase.h"

// The effect's plug-in object: one per loaded effect, made by qe::CreatePlugin at global setup
// and kept in the host's global data, shared by every instance of the effect and every thread.
class Plugin : public qe::PluginBase {
public:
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
};
