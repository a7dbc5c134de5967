// Copies into 8-bit channels: clamped to [0, 1] and scaled to 255.
#define CHANNEL_SIZE 1
#define PIXELS_PER_THREAD 4
#define CONVERT(value) ((uint)(saturate(value) * 255.0 + 0.5))
#include "Copy.hlsli"

COPY_KERNEL(CSCopyRGBA, LAYOUT_RGBA, false)
COPY_KERNEL(CSCopySRGBA, LAYOUT_RGBA, true)
COPY_KERNEL(CSCopyRGB, LAYOUT_RGB, false)
COPY_KERNEL(CSCopySRGB, LAYOUT_RGB, true)
COPY_KERNEL(CSCopyAlpha, LAYOUT_ALPHA, false)
COPY_KERNEL(CSCopyARGB, LAYOUT_ARGB, false)
COPY_KERNEL(CSCopySARGB, LAYOUT_ARGB, true)
