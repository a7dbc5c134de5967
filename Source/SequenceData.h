#pragma once

#include "ae/Effect.h"

#include <cstdint>

// The sequence data of an effect instance. The effect keeps no per-instance state, so the live
// data is a one-byte placeholder holding 0; saved projects carry the 16-byte flat record below.
// Each function returns a host error code (0 on success) for the plug-in object to raise.

#pragma pack(push, 1)
struct SequenceDataFlat {
    uint8_t mVersion;      // 1
    char mTag[4];          // "TEMP"
    uint8_t mReserved[3];  // zero
    uint32_t mSize;        // 8
    uint32_t mPluginVersion; // the effect's version in the host's packed form
};
#pragma pack(pop)
static_assert(sizeof(SequenceDataFlat) == 16);

PF_Err SequenceSetup(PF_InData* in, PF_OutData* out);
PF_Err SequenceSetdown(PF_InData* in, PF_OutData* out);
// Replaces the live data by its flat form (saving a project).
PF_Err SequenceFlatten(PF_InData* in, PF_OutData* out);
// Hands over a flat copy and leaves the live data as it is (copying an instance).
PF_Err GetFlattenedSequenceData(PF_InData* in, PF_OutData* out);
// Makes fresh live data after a project was loaded; the flat bytes are not read.
PF_Err SequenceResetup(PF_InData* in, PF_OutData* out);
