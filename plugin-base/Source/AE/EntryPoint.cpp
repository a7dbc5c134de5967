// The effect's two exported functions: registration and the command entry.

#include "GlobalData.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Misc/AutoreleaseScope.h"

#include "ae/Registration.h"

#include <exception>

namespace qe {

namespace {

// Read without locking: the handle is written at global setup, before any other command.
PluginBase& GetPluginObject(const PF_InData* inData)
{
    const PF_Handle handle = inData->global_data;
    const auto* globalData = handle != nullptr ? reinterpret_cast<const GlobalData*>(*handle) : nullptr;
    if (globalData == nullptr || !globalData->mPlugin)
        QE_THROW(kErrInternalStructDamaged, "The plug-in has no global data: global setup did not run");
    return *globalData->mPlugin;
}

void CreateGlobalData(PF_InData* inData, PF_OutData* outData)
{
    const handle::Creator<GlobalData> globalData(GlobalData{CreatePlugin(), {}});
    outData->global_data = globalData.GetHandle();
    inData->global_data = globalData.GetHandle();
}

// The handle goes back to the host even when the host yields no content on the lock; the
// plug-in object is then reached through the master pointer, as every command reaches it.
void DestroyGlobalData(PF_Handle handle)
{
    if (handle == nullptr)
        return;
    void* content = handle::TryLock(handle);
    if (content == nullptr)
        content = handle::GetPointer(handle);
    if (content != nullptr)
        static_cast<GlobalData*>(content)->~GlobalData(); // destroys the plug-in object through its deleter
    handle::Unlock(handle);
    handle::Dispose(handle);
}

PF_Err Dispatch(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], void* extra)
{
    try {
        if (cmd == PF_Cmd_GLOBAL_SETUP)
            CreateGlobalData(inData, outData);
        if (cmd == PF_Cmd_SMART_RENDER)
            ThreadContext::SetSmartRenderExtra(static_cast<PF_SmartRenderExtra*>(extra));
        GetPluginObject(inData).EffectMain(cmd, params, extra);
        if (cmd == PF_Cmd_GLOBAL_SETDOWN)
            DestroyGlobalData(inData->global_data);
        if (cmd == PF_Cmd_GLOBAL_SETUP)
            inData->global_data = nullptr;
        return PF_Err_NONE;
    } catch (...) {
        return ReportExceptionToHost(std::current_exception());
    }
}

bool IsKnownCommand(PF_Cmd cmd)
{
    switch (cmd) {
    case PF_Cmd_ABOUT:
    case PF_Cmd_GLOBAL_SETUP:
    case PF_Cmd_GLOBAL_SETDOWN:
    case PF_Cmd_PARAMS_SETUP:
    case PF_Cmd_SEQUENCE_SETUP:
    case PF_Cmd_SEQUENCE_RESETUP:
    case PF_Cmd_SEQUENCE_FLATTEN:
    case PF_Cmd_SEQUENCE_SETDOWN:
    case PF_Cmd_DO_DIALOG:
    case PF_Cmd_USER_CHANGED_PARAM:
    case PF_Cmd_UPDATE_PARAMS_UI:
    case PF_Cmd_EVENT:
    case PF_Cmd_QUERY_DYNAMIC_FLAGS:
    case PF_Cmd_ARBITRARY_CALLBACK:
    case PF_Cmd_SMART_PRE_RENDER:
    case PF_Cmd_SMART_RENDER:
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: return true;
    default: return false;
    }
}

} // namespace

PluginBase& GetPluginBase()
{
    return GetPluginObject(InData());
}

} // namespace qe

extern "C" __attribute__((visibility("default"))) PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                                    PF_OutData* out_data, PF_ParamDef* params[],
                                                                    PF_LayerDef* /*output*/, void* extra)
{
    // What a command leaves for later release goes when it returns, whichever thread the host calls on.
    const qe::AutoreleaseScope pool;
    const qe::ThreadContextGuard guard(cmd, in_data, out_data, params, extra);
    // Commands without a handler touch nothing, not even the global data (which may not exist).
    if (!qe::IsKnownCommand(cmd))
        return PF_Err_NONE;
    return qe::Dispatch(cmd, in_data, out_data, params, extra);
}

extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr,
                                                                                 PF_PluginDataCB inPluginDataCallBackPtr)
{
    return inPluginDataCallBackPtr(inPtr, reinterpret_cast<const A_u_char*>(qe::GetPluginName()),
                                   reinterpret_cast<const A_u_char*>(qe::GetPluginMatchName()),
                                   reinterpret_cast<const A_u_char*>(qe::GetPluginCategory()),
                                   reinterpret_cast<const A_u_char*>("EffectMain"), PF_Kind_EFFECT, 13, 27, 8);
}
