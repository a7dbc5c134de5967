/* Registration of an effect: the host calls the effect's PluginDataEntryFunction, which calls
 * back once with the effect's identity. */
#pragma once

#include "ae/Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PF_PluginData* PF_PluginDataPtr;

typedef PF_Err (*PF_PluginDataCB)(PF_PluginDataPtr inPtr, const A_u_char* inName, const A_u_char* inMatchName,
                                  const A_u_char* inCategory, const A_u_char* inEntryPointName, A_long inType,
                                  A_long inAPIVersionMajor, A_long inAPIVersionMinor, A_long inReservedInfo);

typedef PF_Err (*PF_PluginDataEntryFunc)(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr);

#ifdef __cplusplus
}
#endif
