/*
 * Wraps the two entry points linked into the program, taken by address, in an effect module,
 * together with registration data found from the path the effect's library has beside the program.
 */
#include "LinkedEffect.h"

#include "CommandLine.h"

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB callback);

namespace brimlow::cli {

host::EffectModule LinkedEffect()
{
    return host::EffectModule(&PluginDataEntryFunction, &EffectMain, host::ReadRegistrationData(LinkedEffectData()));
}

std::filesystem::path LinkedEffectData()
{
    return host::RegistrationFile(ProgramDir().parent_path() / "lib" / "Brimlow.so");
}

} // namespace brimlow::cli
