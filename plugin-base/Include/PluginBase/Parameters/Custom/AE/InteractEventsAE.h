#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Parameters/Custom/InteractBase.h"

#include "ae/Effect.h"
#include "ae/EffectExtras.h"

#include <unordered_map>

namespace qe {

class InteractsManager;
class ParametersManagerBase;

// The host's custom-UI events reaching the interacts: one record per host window context holds
// the editors of an effect-control panel (one per custom parameter, made on first use) or the
// interacts of a composition or layer window.
class InteractEventsAE {
public:
    // What one host context keeps, from its new-context event to its close-context event.
    struct ContextRecord {
        std::unordered_map<int32_t, UniquePtr<InteractBase>> mParameterInteracts;
        UniquePtr<InteractsManager> mWindowInteracts;
    };

    // Handles one event of the plug-in's current call; errors are exceptions.
    static void HandleUIEvent(const ParametersManagerBase& manager, PF_ParamDef* params[], PF_EventExtra* extra);

    // The drawing record of an event: context type, frame and the window's view scale.
    static InteractBase::CommonInfo InitCommonInfo(const PF_EventExtra& extra);
    // The host's modifier keys as InteractBase::Modifier flags.
    static int32_t MapModifiers(PF_Modifiers modifiers);

private:
    static InteractBase& GetInteract(const ParametersManagerBase& manager, ContextRecord& record,
                                     const PF_EventExtra& extra);
};

} // namespace qe
