#pragma once

#include "ae/Basic.h"

#include <cstddef>

namespace quillary {

// The options record the host keeps with each footage item, in a memory handle of the module's
// that is allocated cleared: everything but the four frame fields stays zero.
struct InputOptions {
    A_char reserved[260];
    A_long width;
    A_long height;
    A_long rowBytes;
    A_short depth;
    A_short pad;
};
static_assert(sizeof(InputOptions) == 276 && offsetof(InputOptions, width) == 260 &&
                  offsetof(InputOptions, rowBytes) == 268 && offsetof(InputOptions, depth) == 272,
              "projects store this record: its layout must not change");

// The frame every footage item of the module shows: 128 x 128 pixels of 8-bit RGB.
inline constexpr A_long kFrameWidth = 128;
inline constexpr A_long kFrameHeight = 128;
inline constexpr A_short kFrameDepth = 24;

// Writes the frame fields; the zero bytes are the caller's (a cleared handle).
void SetDefaultOptions(InputOptions& options);

} // namespace quillary
