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
    if (exponent <= 112) {
        // Half denormal: the implicit leading one lands at bit (exponent - 103).
        const uint32_t shift = exponent - 103;
        const uint32_t top = shift == 0 ? 0 : mantissa >> (23 - shift);
        return static_cast<uint16_t>(sign | (1u << shift) | top);
    }
    if (exponent <= 142)
        return static_cast<uint16_t>(sign | ((exponent - 112) << 10) | (mantissa >> 13));
    return static_cast<uint16_t>(sign | 0x7C00u);
}
