// Copies into 32-bit float channels, unchanged (or sRGB-encoded).
#define CHANNEL_SIZE 4
#define PIXELS_PER_THREAD 1
#define CONVERT(value) (asuint(value))
#include "Copy.hlsli"

COPY_KERNEL(CSCopyRGBA, LAYOUT_RGBA, false)
COPY_KERNEL(CSCopySRGBA, LAYOUT_RGBA, true)
COPY_KERNEL(CSCopyRGB, LAYOUT_RGB, false)
COPY_KERNEL(CSCopySRGB, LAYOUT_RGB, true)
COPY_KERNEL(CSCopyAlpha, LAYOUT_ALPHA, false)
COPY_KERNEL(CSCopyARGB, LAYOUT_ARGB, false)
COPY_KERNEL(CSCopySARGB, LAYOUT_ARGB, true)
