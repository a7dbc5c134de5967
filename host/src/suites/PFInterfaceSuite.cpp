// AEGP PF Interface Suite (the effect's own layer, effect and camera) and AEGP Effect Suite.

#include "Guarded.h"
#include "SuiteEntry.h"

#include "BrimlowHost/project/EffectInstance.h"

namespace brimlow::host {

namespace {

// Goes from the effect reference to its record, then to the instance and its layer. A missing
// record or instance gives null, so the callers test one pointer for all these cases.
Layer* EffectLayer(PF_ProgPtr effectRef)
{
    const EffectRefData* ref = GetEffectRefData(effectRef);
    return ref != nullptr && ref->instance != nullptr ? ref->instance->layer : nullptr;
}

A_Err GetEffectLayer(PF_ProgPtr effectRef, AEGP_LayerH* layerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetEffectLayer");
    Layer* layer = EffectLayer(effectRef);
    // Both pointers are tested before anything is written, so a refused call leaves the plug-in's
    // variable as it was.
    BRIMLOW_REQUIRE(layer != nullptr && layerPH != nullptr);
    *layerPH = reinterpret_cast<AEGP_LayerH>(layer);
    return A_Err_NONE;
}

// Adds an entry for the effect's instance to the host's effect handle table. Each successful call
// asks for a new entry, which the plug-in gives back through DisposeEffect.
A_Err GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effectRef, AEGP_EffectRefH* effectPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetNewEffectForEffect");
    const EffectRefData* ref = GetEffectRefData(effectRef);
    BRIMLOW_REQUIRE(ref != nullptr && ref->instance != nullptr && effectPH != nullptr);
    *effectPH = reinterpret_cast<AEGP_EffectRefH>(host.GetEffectHandles().New(EffectHandle{ref->instance}));
    return A_Err_NONE;
}

// The effect's time is the layer's time: the composition time less the layer's offset.
A_Err ConvertEffectToCompTime(PF_ProgPtr effectRef, A_long whatTime, A_u_long timeScale, A_Time* compTimePT)
{
    BRIMLOW_SUITE_ENTRY("AEGP_ConvertEffectToCompTime");
    Layer* layer = EffectLayer(effectRef);
    // The time scale is the divisor when the time is turned into seconds, so zero is refused
    // first. With 48 at scale 24 and a layer offset of 1.5 s, the time is 2 s in the layer and 3.5
    // s in the composition, which is 84 at scale 24.
    BRIMLOW_REQUIRE(layer != nullptr && compTimePT != nullptr && timeScale != 0);
    *compTimePT = FromSeconds(ToSeconds(A_Time{whatTime, timeScale}) + layer->GetOffset(), timeScale);
    return A_Err_NONE;
}

// The time is already in composition time, so the layer's offset is not added here. If the
// composition gives no camera, the plug-in gets a null handle together with A_Err_NONE.
A_Err GetEffectCamera(PF_ProgPtr effectRef, const A_Time* compTimePT, AEGP_LayerH* cameraLayerPH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_GetEffectCamera");
    Layer* layer = EffectLayer(effectRef);
    BRIMLOW_REQUIRE(layer != nullptr && compTimePT != nullptr && cameraLayerPH != nullptr);
    *cameraLayerPH = reinterpret_cast<AEGP_LayerH>(layer->GetComp().GetActiveCamera(ToSeconds(*compTimePT)));
    return A_Err_NONE;
}

A_Err DisposeEffect(AEGP_EffectRefH effectH)
{
    BRIMLOW_SUITE_ENTRY("AEGP_DisposeEffect");
    // A handle that the table does not accept for disposal is answered as a parameter error.
    return host.GetEffectHandles().Dispose(effectH) ? A_Err_NONE : A_Err_PARAMETER;
}

const AEGP_PFInterfaceSuite1 kPFInterfaceSuite =
    GuardedSuite<AEGP_PFInterfaceSuite1, &GetEffectLayer, &GetNewEffectForEffect, &ConvertEffectToCompTime,
                 &GetEffectCamera>();
const AEGP_EffectSuite2 kEffectSuite = GuardedSuite<AEGP_EffectSuite2, &DisposeEffect>();

} // namespace

// The two suites are registered apart, although a handle made through the first is disposed of
// through the second.
void RegisterPFInterfaceSuites(SuiteRegistry& registry)
{
    registry.Add(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterfaceSuite);
    registry.Add(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &kEffectSuite);
}

} // namespace brimlow::host
