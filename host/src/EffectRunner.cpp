/*
 * Drives one effect module through its entry point. Commands go through Call, which builds a new
 * PF_InData, runs the module's main and turns what comes back into a CallResult. The global data
 * is kept in the runner and the sequence data in the EffectInstance, and both are put into the
 * input of later calls. An EffectRefData on Call's stack travels as effect_ref, which leads the
 * Progress callback back to the runner. The destructor sends the global setdown if the last setup
 * succeeded and none has been sent since.
 */
#include "BrimlowHost/EffectRunner.h"

#include "BrimlowHost/Host.h"

#include <fmt/format.h>

#include <cstring>

namespace brimlow::host {

namespace {

PF_Err Progress(PF_ProgPtr effectRef, A_long current, A_long total)
{
    // The ref is a local of Call, so effect_ref is good only while that call runs. A report that
    // leads to no runner is dropped but still answered without an error.
    if (EffectRefData* ref = GetEffectRefData(effectRef); ref != nullptr && ref->runner != nullptr)
        ref->runner->RecordProgress(current, total);
    return PF_Err_NONE;
}

PF_Err NotAvailableCheckoutParam(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err NotAvailableCheckinParam(PF_ProgPtr, PF_ParamDef*)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err NotAvailableAddParam(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err Abort(PF_ProgPtr)
{
    // No error means carry on: this host never asks an effect to stop.
    return PF_Err_NONE;
}

PF_Err RegisterUI(PF_ProgPtr, PF_CustomUIInfo*)
{
    return PF_Err_NONE;
}

A_char* CopyString(A_char* dest, const A_char* src)
{
    return std::strcpy(dest, src);
}

PF_UtilCallbacks gUtilCallbacks{{&CopyString}};

} // namespace

EffectRunner::EffectRunner(Host& host, const EffectModule& module) : mHost(host), mModule(module)
{
}

EffectRunner::~EffectRunner()
{
    // A setdown sent by hand has cleared the flag, so the effect gets no second one. The host must
    // still exist here, since Call reads its settings and suites.
    if (mGlobalSetupDone)
        GlobalSetdown();
}

void EffectRunner::FillInData(PF_InData& inData, EffectRefData& ref) const
{
    inData.inter.checkout_param = &NotAvailableCheckoutParam;
    inData.inter.checkin_param = &NotAvailableCheckinParam;
    inData.inter.add_param = &NotAvailableAddParam;
    inData.inter.abort = &Abort;
    inData.inter.progress = &Progress;
    inData.inter.register_ui = &RegisterUI;
    inData.utils = &gUtilCallbacks;
    inData.effect_ref = reinterpret_cast<PF_ProgPtr>(&ref);
    inData.version_major = 13;
    inData.version_minor = 27;
    inData.appl_id = mHost.GetSettings().applicationId;
    inData.time_step = 1;
    inData.local_time_step = 1;
    // With 30 units to the second, a step of 1 is a frame of 1/30 s and the total time of 30 is
    // one second.
    inData.time_scale = 30;
    inData.total_time = 30;
    inData.downsample_x = PF_RationalScale{1, 1};
    inData.downsample_y = PF_RationalScale{1, 1};
    inData.pixel_aspect_ratio = PF_RationalScale{1, 1};
    inData.global_data = mGlobalData;
    inData.sequence_data = ref.instance != nullptr ? ref.instance->sequenceData : nullptr;
    inData.pica_basicP = mHost.GetBasicSuite();
}

CallResult EffectRunner::Call(PF_Cmd cmd, const CallOptions& options)
{
    EffectRefData ref{this, options.instance};
    PF_InData inData{};
    FillInData(inData, ref);
    // Runs after the defaults are in place, so a caller can override any field, the global and
    // sequence data included.
    if (options.prepare)
        options.prepare(inData);
    CallResult result;
    // Anything the plug-in does not write must not pass for its answer.
    std::memset(result.out.return_msg, 'x', sizeof(result.out.return_msg) - 1);
    result.error = mModule.GetMain()(cmd, &inData, &result.out, options.params, nullptr, options.extra);
    // Ends the text even where the effect wrote no terminator; an untouched buffer therefore reads
    // as a row of x, not as an empty message.
    result.out.return_msg[PF_MAX_RETURN_MSG_LEN] = 0;
    result.inGlobalData = inData.global_data;
    result.message = result.out.return_msg;
    result.messageIsError = (result.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0;
    if (!result.message.empty())
        mHost.GetLog().Add(fmt::format("{} message: {}", result.messageIsError ? "error" : "info", result.message));
    return result;
}

CallResult EffectRunner::GlobalSetup()
{
    CallResult result = Call(PF_Cmd_GLOBAL_SETUP);
    mGlobalData = result.out.global_data; // kept even when setup failed: it may hold the object
    mGlobalSetupDone = result.error == PF_Err_NONE;
    return result;
}

CallResult EffectRunner::GlobalSetdown()
{
    // Cleared before the call, so that a setdown that fails is not repeated by the destructor.
    mGlobalSetupDone = false;
    CallResult result = Call(PF_Cmd_GLOBAL_SETDOWN);
    // Dropped only after the call, whose input must still carry the data.
    mGlobalData = nullptr;
    return result;
}

CallResult EffectRunner::SequenceSetup(EffectInstance& instance)
{
    CallResult result = Call(PF_Cmd_SEQUENCE_SETUP, CallOptions{.instance = &instance});
    // Taken whatever the error, as with the global data.
    instance.sequenceData = result.out.sequence_data;
    return result;
}

CallResult EffectRunner::SequenceSetdown(EffectInstance& instance)
{
    CallResult result = Call(PF_Cmd_SEQUENCE_SETDOWN, CallOptions{.instance = &instance});
    instance.sequenceData = nullptr;
    return result;
}

void EffectRunner::RecordProgress(A_long current, A_long total)
{
    const std::lock_guard lock(mProgressMutex);
    mProgress.emplace_back(current, total);
}

std::vector<std::pair<A_long, A_long>> EffectRunner::GetProgress() const
{
    const std::lock_guard lock(mProgressMutex);
    return mProgress;
}

} // namespace brimlow::host
