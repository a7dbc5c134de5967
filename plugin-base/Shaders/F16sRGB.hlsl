// Copies into half-precision float channels, colour encoded as sRGB.
#define CHANNEL_SIZE 2
#define PIXELS_PER_THREAD 2
#define CONVERT(value) (f32tof16(value))
#include "Copy.hlsli"

COPY_SRGB_KERNELS
