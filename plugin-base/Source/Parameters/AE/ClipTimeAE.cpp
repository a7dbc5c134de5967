/*
 * Packs the current time, step and scale of the thread's PF_InData into a ClipTime.
 */
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ClipTime.h"

namespace qe {

ClipTime GetCurrentClipTime()
{
    const PF_InData* inData = InData();
    return {inData->current_time, inData->time_step, inData->time_scale};
}

} // namespace qe
