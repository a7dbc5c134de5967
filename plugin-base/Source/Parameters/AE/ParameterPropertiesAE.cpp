/*
 * Reads and changes how parameters appear in the host: visibility, label and enabled state.
 * Visibility and label go through the effect's AEGP streams, while the enabled state is read from
 * the parameter records of the current call and changed through the host's parameter utility
 * suite. Each setter first compares with the present state, and sets mChanged only after the host
 * has been given a real change.
 */
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Stream.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"

namespace qe {
namespace {

// Runs `use` on the effect's stream of a host parameter; the wrappers live for the call.
template <class Use>
auto WithStream(const ParameterDescription& description, Use&& use)
{
    // The stream is destroyed first and the suites last, the reverse of how each was obtained, so
    // use must not keep a reference to the stream.
    AEGP::Suites suites;
    AEGP::Effect effect = suites.GetEffect();
    AEGP::Stream stream = effect.GetNewEffectStreamByIndex(description.mParameterIndex);
    return use(stream);
}

} // namespace

// The array is borrowed from the host call and read later, so this object must not outlive that
// call.
ParameterPropertiesAE::ParameterPropertiesAE(const ParametersManagerBase& manager, PF_ParamDef** params)
    : ParameterProperties(manager), mParams(params)
{
}

bool ParameterPropertiesAE::DoIsVisible(const ParameterDescription& description) const
{
    return WithStream(description, [](AEGP::Stream& stream) {
        return (stream.GetDynamicStreamFlags() & AEGP_DynStreamFlag_HIDDEN) == 0;
    });
}

void ParameterPropertiesAE::DoShow(const ParameterDescription& description, bool visible)
{
    WithStream(description, [this, visible](AEGP::Stream& stream) {
        const bool isVisible = (stream.GetDynamicStreamFlags() & AEGP_DynStreamFlag_HIDDEN) == 0;
        // A change that alters nothing would still reach the host, so it is dropped and mChanged
        // stays as it was.
        if (isVisible == visible)
            return;
        // The first boolean asks for no undo step; the second sets the hidden flag, hence the
        // negation.
        stream.SetDynamicStreamFlag(AEGP_DynStreamFlag_HIDDEN, false, !visible);
        mChanged = true;
    });
}

bool ParameterPropertiesAE::DoIsEnabled(const ParameterDescription& description) const
{
    // mParams is indexed by host parameter index, so the description must have a record there.
    return (mParams[description.mParameterIndex]->ui_flags & PF_PUI_DISABLED) == 0;
}

void ParameterPropertiesAE::DoEnable(const ParameterDescription& description, bool enabled)
{
    if (DoIsEnabled(description) == enabled)
        return;
    const int32_t parameterIndex = description.mParameterIndex;
    // The host applies a copy of the record; the call's own record keeps its state.
    PF_ParamDef def = *mParams[parameterIndex];
    def.flags |= PF_ParamFlag_START_COLLAPSED;
    // Only the disabled bit is switched; the other UI flags go back to the host as they were.
    if (enabled)
        def.ui_flags &= ~PF_PUI_DISABLED;
    else
        def.ui_flags |= PF_PUI_DISABLED;
    QE_CHECK_AE(AEGPSuites().ParamUtilsSuite3()->PF_UpdateParamUI(
        InData()->effect_ref, parameterIndex, &def));
    mChanged = true;
}

std::string ParameterPropertiesAE::DoGetLabel(const ParameterDescription& description) const
{
    return WithStream(description, [](AEGP::Stream& stream) { return stream.GetStreamName(); });
}

void ParameterPropertiesAE::DoSetLabel(const ParameterDescription& description, std::string_view label)
{
    WithStream(description, [this, label](AEGP::Stream& stream) {
        // Compares with the name the host shows now, so repeating a label does not write it again.
        if (stream.GetStreamName() == label)
            return;
        stream.SetStreamName(std::string(label));
        mChanged = true;
    });
}

} // namespace qe
