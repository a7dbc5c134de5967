/*
 * Wraps an effect handle that is disposed of with the object, and answers questions about the
 * effect's layer, camera, streams and time. Two different references are in play: stream access
 * and disposal use the stored handle, while the layer, camera and time conversions go through
 * GetEffectRef(), so their answers do not depend on that handle.
 */
#include "PluginBase/AE/AEGP/Effect.h"

#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"

#include <utility>

namespace qe::AEGP {

Effect::Effect(Suites& suites, AEGP_EffectRefH handle) : ObjectBase(suites, 1), mEffectHandle(handle)
{
}

// Clearing the source's handle makes its destructor return early, so the effect is disposed of
// once.
Effect::Effect(Effect&& other) noexcept : ObjectBase(other), mEffectHandle(std::exchange(other.mEffectHandle, nullptr))
{
}

Effect::~Effect()
{
    if (mEffectHandle == nullptr || !mOwned)
        return;
    try {
        QE_CHECK_AE(GetSuites().EffectSuite2()->AEGP_DisposeEffect(mEffectHandle));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

Layer Effect::GetEffectLayer()
{
    AEGP_LayerH layerH = nullptr;
    QE_CHECK_AE(GetSuites().PFInterfaceSuite1()->AEGP_GetEffectLayer(
        GetEffectRef(), &layerH));
    return Layer(GetSuitesObject(), layerH);
}

CameraLayer Effect::GetEffectCamera(const A_Time& time, NotFoundAction notFound)
{
    AEGP_LayerH cameraLayerH = nullptr;
    QE_CHECK_AE(GetSuites().PFInterfaceSuite1()->AEGP_GetEffectCamera(
        GetEffectRef(), &time, &cameraLayerH));
    // With any other action a missing camera gives a CameraLayer around a null handle, which the
    // caller has to allow for.
    if (cameraLayerH == nullptr && notFound == NotFoundAction::Throw)
        QE_THROW(kErrInternalStructDamaged, "Failed to find the camera layer.");
    return CameraLayer(GetSuitesObject(), cameraLayerH);
}

Stream Effect::GetNewEffectStreamByIndex(PF_ParamIndex paramIndex)
{
    AEGP_StreamRefH streamH = nullptr;
    QE_CHECK_AE(GetSuites().StreamSuite2()->AEGP_GetNewEffectStreamByIndex(
        GetPluginId(), mEffectHandle, paramIndex, &streamH));
    return Stream(GetSuitesObject(), streamH);
}

A_Time Effect::ConvertEffectToCompTime(A_long whatTimeL, A_u_long timeScaleLu)
{
    // A scale of 1 makes the starting value a valid zero time, with no zero divisor.
    A_Time compTimeT{0, 1};
    QE_CHECK_AE(GetSuites().PFInterfaceSuite1()->AEGP_ConvertEffectToCompTime(
        GetEffectRef(), whatTimeL, timeScaleLu, &compTimeT));
    return compTimeT;
}

} // namespace qe::AEGP
