// Copies into 8-bit channels: clamped to [0, 1] and scaled to 255.
#define CHANNEL_SIZE 1
#define PIXELS_PER_THREAD 4
#define CONVERT(value) ((uint)(saturate(value) * 255.0 + 0.5))
#include "Copy.hlsli"

COPY_LINEAR_KERNELS
COPY_SRGB_KERNELS
