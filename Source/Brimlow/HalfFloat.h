#pragma once

#include <cstdint>

// A 16-bit float (1 sign, 5 exponent, 10 mantissa bits) from a float, truncated toward zero:
// too small values give a signed zero, too large ones infinity, a NaN 0x7C01 with its sign.
uint16_t HalfFloat(float value);

// The value of a 16-bit float.
float HalfToFloat(uint16_t half);

// The largest 16-bit float value not above `value`, and the smallest not below it, as floats;
// `value` is first clamped to the finite halves (±65504). A value stored through HalfFloat
// after either rounding comes back exactly, so a range rounded outward this way still holds
// every value it was measured over.
float HalfRoundDown(float value);
float HalfRoundUp(float value);
