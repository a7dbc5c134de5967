#pragma once

#include <cstdint>

namespace qe {

// The host's pixel layouts: channel order, channel type and colour space of its worlds.
enum class PixelChannels : int32_t { RGBA = 0, RGB = 1, Alpha = 2, ARGB = 3 };
enum class ChannelFormat : int32_t { U8 = 0, U16 = 1, I16 = 2, F16 = 3, F32 = 4 };
enum class ColorSpace : int32_t { Linear = 0, SRGB = 1 };
enum class PreMultiplication : int32_t { Opaque = 0, PreMultiplied = 1, UnPreMultiplied = 2 };

} // namespace qe
