// Copies into 32-bit float channels, unchanged (or sRGB-encoded).
#define CHANNEL_SIZE 4
#define PIXELS_PER_THREAD 1
#define CONVERT(value) (asuint(value))
#include "Copy.hlsli"

COPY_LINEAR_KERNELS
COPY_SRGB_KERNELS
