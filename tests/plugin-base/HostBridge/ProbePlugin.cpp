// The probe effect of ProbePlugin.h, made by the factory the effect's own CreatePlugin.cpp would
// otherwise provide.
#include "ProbePlugin.h"

#include "ParametersManager.h"
#include "Plugin.h"

#include "PluginBase/Identity.h"
#include "PluginBase/PluginState.h"

#include <nlohmann/json.hpp>

namespace brimlow::test {

// The hooks live in a function-local static, built at the first call and shared by the whole
// process. Callers get a reference, so what a test sets stays in force for later calls until
// something resets it.
ProbeHooks& Probe()
{
    static ProbeHooks hooks;
    return hooks;
}

namespace {

class ProbeManager final : public ParametersManager {
public:
    void UpdateUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties) override
    {
        // The effect's own rules run first, so the hook sees their result in the properties and
        // can still change it.
        ParametersManager::UpdateUI(getter, properties);
        if (Probe().updateUI)
            Probe().updateUI(getter, properties);
    }
};

class ProbePlugin final : public Plugin {
public:
    void About() override
    {
        if (Probe().about)
            Probe().about(*this);
    }
    bool NeedCamera(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&) override
    {
        // The call is recorded before the answer is given, so the list keeps the order in which
        // the operations were called.
        Probe().calls.emplace_back("NeedCamera");
        return Probe().needCamera;
    }
    bool NeedLights(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&) override
    {
        Probe().calls.emplace_back("NeedLights");
        return Probe().needLights;
    }
    RegionOfDefinition GetRegionOfDefinition(const nlohmann::json& preDrawJson, const qe::ClipInfoGetter& clipInfo,
                                             qe::Point2<double> downsample) override
    {
        // The hook gets only the clip information; the pre-draw state and the downsample factor
        // reach the base class alone, when no hook is set.
        if (Probe().region)
            return Probe().region(clipInfo);
        return Plugin::GetRegionOfDefinition(preDrawJson, clipInfo, downsample);
    }
    // Each state part the effect writes tells which operation wrote it.
    nlohmann::json MakePreDrawStateJson(const qe::ParameterCurrentValueGetter&,
                                        const qe::ParameterTemporalValueGetter&) override
    {
        Probe().calls.emplace_back("PreDraw");
        return {{"part", "PreDraw"}};
    }
    nlohmann::json MakeDrawStateJson(const qe::ParameterCurrentValueGetter&,
                                     const qe::ParameterTemporalValueGetter&) override
    {
        Probe().calls.emplace_back("Draw");
        return {{"part", "Draw"}};
    }
    void MakeDrawStateBinary(const qe::ParameterCurrentValueGetter&, const qe::ParameterTemporalValueGetter&,
                             qe::PluginStatePacker& packer) override
    {
        Probe().calls.emplace_back("DrawBinary");
        // The base class is not called, so this override adds exactly one byte, 5, to the packer's
        // state.
        packer.GetState().AppendBytes("\x05", 1);
    }
    qe::UniquePtr<qe::ParametersManagerBase> CreateParametersManager() override
    {
        // Without this override ProbeManager would not be created, and the updateUI hook would
        // never run.
        return qe::MakeUnique<ProbeManager>();
    }
};

} // namespace
} // namespace brimlow::test

namespace qe {

// This stands outside the unnamed namespace because it needs external linkage; a second definition
// of it in the same program would break the link.
UniquePtr<PluginBase> CreatePlugin()
{
    return MakeUnique<brimlow::test::ProbePlugin>();
}

} // namespace qe
