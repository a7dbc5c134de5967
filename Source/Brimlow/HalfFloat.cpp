/*
 * Converts between 32-bit and 16-bit floats by moving bit fields, dropping the mantissa bits that
 * do not fit. The directed roundings build on that truncation: they convert there and back, then
 * correct a result that landed on the wrong side.
 */
#include "Brimlow/HalfFloat.h"

#include <bit>

uint16_t HalfFloat(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0)
        return static_cast<uint16_t>(sign);
    if (exponent == 255)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 1u : 0u));
    if (exponent < 103)
        return static_cast<uint16_t>(sign);
    // In units of 2^-24, the smallest half: 1.5 x 2^-23 has exponent 104, so shift 1 gives 2 | 1 =
    // 3.
    if (exponent <= 112) {
        // Half denormal: the implicit leading one lands at bit (exponent - 103).
        const uint32_t shift = exponent - 103;
        const uint32_t top = shift == 0 ? 0 : mantissa >> (23 - shift);
        return static_cast<uint16_t>(sign | (1u << shift) | top);
    }
    // The exponent bias drops from 127 to 15, a difference of 112: 1.0 becomes 0x3C00.
    if (exponent <= 142)
        return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    return static_cast<uint16_t>(sign | 0x7C00u);
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0) // zero or denormal: mantissa x 2^-24, exact in a float
        return std::bit_cast<float>(sign) + (sign ? -1.f : 1.f) * float(mantissa) * 0x1p-24f;
    if (exponent == 31)
        return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

float HalfRoundDown(float value)
{
    constexpr float kLargestHalf = 65504.f;
    value = value < -kLargestHalf ? -kLargestHalf : (value > kLargestHalf ? kLargestHalf : value);
    const uint16_t truncated = HalfFloat(value); // toward zero: below a positive value, above a negative one
    const float result = HalfToFloat(truncated);
    if (result <= value)
        return result;
    // Only a negative value is truncated upward, and adding 1 to its bits enlarges the magnitude:
    // -1e-10 truncates to 0x8000, then becomes 0x8001, which is -2^-24.
    return HalfToFloat(static_cast<uint16_t>(truncated + 1)); // one step further from zero
}

float HalfRoundUp(float value) { return -HalfRoundDown(-value); }
