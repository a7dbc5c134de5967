#pragma once

#include "ae/AEIO.h"

namespace brimlow::host {

// The host's record of one footage file imported through an input module. The module gets it as
// its AEIO_InSpecH and describes the footage into it through the IO In suite.
struct InSpec {
    // The module's options: made and freed by the module, kept here with the footage.
    AEIO_Handle options = nullptr;
    A_short depth = 0;
    A_Time duration{0, 1};
    A_long width = 0;
    A_long height = 0;
    FIEL_Label interlace{};

    AEIO_InSpecH GetHandle() { return reinterpret_cast<AEIO_InSpecH>(this); }
    // Footage without time: one frame, whatever the time asked for.
    bool IsStill() const { return duration.value == 0; }
};

} // namespace brimlow::host
