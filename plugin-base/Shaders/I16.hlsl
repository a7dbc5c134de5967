// Copies into the host's 16-bit channels: clamped to [0, 1] and scaled to 32768.
#define CHANNEL_SIZE 2
#define PIXELS_PER_THREAD 2
#define CONVERT(value) ((uint)(saturate(value) * 32768.0 + 0.5))
#include "Copy.hlsli"

COPY_LINEAR_KERNELS
