/*
 * Gives the options record its default frame, 128 x 128 at depth 24.
 */
#include "InputOptions.h"

namespace quillary {

void SetDefaultOptions(InputOptions& options)
{
    options.width = kFrameWidth;
    options.height = kFrameHeight;
    // 128 * 4 = 512: four bytes a pixel.
    options.rowBytes = kFrameWidth * 4;
    options.depth = kFrameDepth;
}

} // namespace quillary
