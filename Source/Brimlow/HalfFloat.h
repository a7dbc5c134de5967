#pragma once

#include <cstdint>

// A 16-bit float (1 sign, 5 exponent, 10 mantissa bits) from a float, truncated toward zero:
// too small values give a signed zero, too large ones infinity, a NaN 0x7C01 with its sign.
uint16_t HalfFloat(float value);
