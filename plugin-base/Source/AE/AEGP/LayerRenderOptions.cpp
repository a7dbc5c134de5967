/*
 * Owns a host render-options handle, reads its time step and disposes of the handle on
 * destruction. Moving transfers the handle and leaves null behind, so it is disposed of once.
 */
#include "PluginBase/AE/AEGP/LayerRenderOptions.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"

#include <utility>

namespace qe::AEGP {

LayerRenderOptions::LayerRenderOptions(Suites& suites, AEGP_LayerRenderOptionsH handle)
    : ObjectBase(suites, 1), mOptionsHandle(handle)
{
}

LayerRenderOptions::LayerRenderOptions(LayerRenderOptions&& other) noexcept
    : ObjectBase(other), mOptionsHandle(std::exchange(other.mOptionsHandle, nullptr))
{
}

LayerRenderOptions::~LayerRenderOptions()
{
    // Null marks a moved-from object. No ownership flag is tested, as the constructor always takes
    // ownership.
    if (mOptionsHandle == nullptr)
        return;
    try {
        QE_CHECK_AE(GetSuites().LayerRenderOptionsSuite2()->AEGP_Dispose(mOptionsHandle));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

A_Time LayerRenderOptions::GetTimeStep()
{
    A_Time step{0, 1};
    QE_CHECK_AE(GetSuites().LayerRenderOptionsSuite2()->AEGP_GetTimeStep(
        mOptionsHandle, &step));
    return step;
}

} // namespace qe::AEGP
