#pragma once

#include <cstdint>

namespace qe {

// A time in the host's terms: mTime units of 1 / mTimeScale seconds; mTimeStep is one frame.
struct ClipTime {
    int32_t mTime = 0;
    int32_t mTimeStep = 0;
    uint32_t mTimeScale = 0;
};

// The time of the current host call. Throws qe::Exception 512 outside a host call.
ClipTime GetCurrentClipTime();

} // namespace qe
