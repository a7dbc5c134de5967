#include "SequenceData.h"

#include "PluginBase/Version.h"

#include "ae/AEGPSuiteHandler.h"

#include <cstring>

namespace {

// A new handle of `size` bytes, locked, filled by `fill` and handed to the host as the output's
// sequence data. A handle that cannot be locked is disposed of again, so nothing leaks, and the
// failure is reported as `lockFailure`.
template <class Fill>
PF_Err HandOver(PF_InData* in, PF_OutData* out, A_u_longlong size, PF_Err newFailure, PF_Err lockFailure, Fill&& fill)
{
    AEGP_SuiteHandler suites(in->pica_basicP);
    PF_HandleSuite1* handles = suites.HandleSuite1();
    PF_Handle handle = handles->host_new_handle(size);
    if (handle == nullptr)
        return newFailure;
    void* bytes = handles->host_lock_handle(handle);
    if (bytes == nullptr) {
        handles->host_dispose_handle(handle);
        return lockFailure;
    }
    fill(bytes);
    out->sequence_data = handle;
    handles->host_unlock_handle(handle);
    return PF_Err_NONE;
}

void WritePlaceholder(void* bytes)
{
    *static_cast<uint8_t*>(bytes) = 0;
}

void WriteFlat(void* bytes)
{
    SequenceDataFlat flat{};
    flat.mVersion = 1;
    std::memcpy(flat.mTag, "TEMP", 4);
    flat.mSize = 8;
    flat.mPluginVersion = qe::GetPackedVersion();
    std::memcpy(bytes, &flat, sizeof(flat));
}

// Flattening: a new flat handle in place of the live data, the live one disposed of when asked.
PF_Err Flatten(PF_InData* in, PF_OutData* out, bool disposeLive)
{
    PF_Handle live = in->sequence_data;
    if (live == nullptr)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (*live == nullptr)
        return PF_Err_NONE;
    const PF_Err err = HandOver(in, out, sizeof(SequenceDataFlat), PF_Err_INTERNAL_STRUCT_DAMAGED,
                                PF_Err_INTERNAL_STRUCT_DAMAGED, WriteFlat);
    if (err != PF_Err_NONE)
        return err;
    if (disposeLive) {
        AEGP_SuiteHandler suites(in->pica_basicP);
        suites.HandleSuite1()->host_dispose_handle(live);
    }
    return PF_Err_NONE;
}

} // namespace

PF_Err SequenceSetup(PF_InData* in, PF_OutData* out)
{
    return HandOver(in, out, 1, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, WritePlaceholder);
}

PF_Err SequenceSetdown(PF_InData* in, PF_OutData*)
{
    if (in->sequence_data != nullptr) {
        AEGP_SuiteHandler suites(in->pica_basicP);
        suites.HandleSuite1()->host_dispose_handle(in->sequence_data);
    }
    return PF_Err_NONE;
}

PF_Err SequenceFlatten(PF_InData* in, PF_OutData* out)
{
    return Flatten(in, out, true);
}

PF_Err GetFlattenedSequenceData(PF_InData* in, PF_OutData* out)
{
    return Flatten(in, out, false);
}

PF_Err SequenceResetup(PF_InData* in, PF_OutData* out)
{
    if (in->sequence_data == nullptr || *in->sequence_data == nullptr)
        return PF_Err_NONE;
    return HandOver(in, out, 1, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY, WritePlaceholder);
}
