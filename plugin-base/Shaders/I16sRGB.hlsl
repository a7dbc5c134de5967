// Copies into the host's 16-bit channels (0 to 32768), colour encoded as sRGB.
#define CHANNEL_SIZE 2
#define PIXELS_PER_THREAD 2
#define CONVERT(value) ((uint)(saturate(value) * 32768.0 + 0.5))
#include "Copy.hlsli"

COPY_SRGB_KERNELS
