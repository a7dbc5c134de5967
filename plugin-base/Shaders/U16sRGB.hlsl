// Copies into unsigned 16-bit channels, colour encoded as sRGB.
#define CHANNEL_SIZE 2
#define PIXELS_PER_THREAD 2
#define CONVERT(value) ((uint)(saturate(value) * 65535.0 + 0.5))
#include "Copy.hlsli"

COPY_SRGB_KERNELS
