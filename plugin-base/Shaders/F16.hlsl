// Copies into half-precision float channels.
#define CHANNEL_SIZE 2
#define PIXELS_PER_THREAD 2
#define CONVERT(value) (f32tof16(value))
#include "Copy.hlsli"

COPY_KERNEL(CSCopyRGBA, LAYOUT_RGBA, false)
COPY_KERNEL(CSCopyRGB, LAYOUT_RGB, false)
COPY_KERNEL(CSCopyAlpha, LAYOUT_ALPHA, false)
COPY_KERNEL(CSCopyARGB, LAYOUT_ARGB, false)
