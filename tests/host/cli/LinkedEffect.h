#pragma once

// The effect linked into the test process, as the program runs its own (host/cli/LinkedEffect.h), with
// the registration data of the flavour's library beside the program.

#include "BrimlowHost/modules/EffectModule.h"
#include "support/Flavour.h"

#include <string>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB callback);

namespace brimlow::test {

// The linked effect as a module; `entry` is called in place of its entry point where given (one that
// calls the effect's own at a moment of the test's choosing).
inline host::EffectModule LinkedEffectModule(PF_EffectMainFunc entry = &EffectMain)
{
    return host::EffectModule(&PluginDataEntryFunction, entry,
                              host::ReadRegistrationData(std::string(brimlow::test::FlavourDir()) + "/lib/Brimlow.json"));
}

} // namespace brimlow::test
