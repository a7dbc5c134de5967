#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

// The small numeric functions with which splat values are encoded for the GPU. All pure.
class GaussianUtils {
public:
    GaussianUtils() = delete;

    static float Sigmoid(float x);
    // The degree-0 spherical harmonic's colour: v * 1/(2 sqrt(pi)) + 0.5 per component.
    static glm::vec3 SH0ToColor(glm::vec3 v);
    // |e^v| per component: a file's log scale as a linear scale.
    static glm::vec3 LinearScale(glm::vec3 v);
    // 2 d |d| + 0.5 with d = x - 0.5: maps [0, 1] onto itself, flat near 0.5.
    static float SquareCentered01(float x);
    static float InvSquareCentered01(float y);
    // A file's (rot_0 .. rot_3), scalar first, as a unit (x, y, z, w).
    static glm::vec4 NormalizeSwizzleRotation(glm::vec4 r);
    // A unit (x, y, z, w) as its three smaller components mapped to [0, 1] and the index of the
    // dropped largest one divided by 3. The dropped component is made non-negative.
    static glm::vec4 PackSmallest3Rotation(glm::vec4 q);
    // Bit i of v to bit 3i, i = 0 to 20.
    static uint64_t MortonPart1By2(uint64_t v);
    // x in bits 0, 3, 6, ...; y in 1, 4, ...; z in 2, 5, ... (63 bits).
    static uint64_t MortonEncode3(glm::uvec3 u);
    // The 16 x 16 Z-order position of the low 8 bits of i: even bits give x, odd bits y.
    static glm::uvec2 DecodeMorton2D_16x16(uint32_t i);
};

// Defined here, inline, since the conversion of a model calls them for every splat.

inline float GaussianUtils::Sigmoid(float x) { return 1.f / (1.f + std::exp(-x)); }

inline glm::vec3 GaussianUtils::SH0ToColor(glm::vec3 v)
{
    const float c0 = std::bit_cast<float>(0x3E906EBBu);
    return v * c0 + 0.5f;
}

inline glm::vec3 GaussianUtils::LinearScale(glm::vec3 v)
{
    return {std::fabs(std::exp(v.x)), std::fabs(std::exp(v.y)), std::fabs(std::exp(v.z))};
}

inline float GaussianUtils::SquareCentered01(float x)
{
    const float d = x - 0.5f;
    const float sign = d > 0.f ? 1.f : (d < 0.f ? -1.f : 0.f);
    return d * (sign * d) * 2.f + 0.5f;
}

inline glm::vec4 GaussianUtils::NormalizeSwizzleRotation(glm::vec4 r)
{
    const float inverseLength = 1.f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return glm::vec4(r.y, r.z, r.w, r.x) * inverseLength;
}

inline glm::vec4 GaussianUtils::PackSmallest3Rotation(glm::vec4 q)
{
    const float a[4] = {q.x, q.y, q.z, q.w};
    int largest = 0;
    float largestAbs = std::fabs(a[0]);
    for (int i = 1; i < 4; ++i) {
        if (std::fabs(a[i]) > largestAbs) {
            largest = i;
            largestAbs = std::fabs(a[i]);
        }
    }
    const float sign = a[largest] >= 0.f ? 1.f : -1.f;
    const float sqrt2 = std::bit_cast<float>(0x3FB504F3u);
    float kept[3];
    for (int i = 0, k = 0; i < 4; ++i)
        if (i != largest)
            kept[k++] = (a[i] * sign * sqrt2) * 0.5f + 0.5f;
    return {kept[0], kept[1], kept[2], static_cast<float>(largest) / 3.f};
}

inline uint64_t GaussianUtils::MortonPart1By2(uint64_t v)
{
    v &= 0x1FFFFF;
    v = (v | (v << 32)) & 0x1F00000000FFFFull;
    v = (v | (v << 16)) & 0x1F0000FF0000FFull;
    v = (v | (v << 8)) & 0x100F00F00F00F00Full;
    v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
}

inline uint64_t GaussianUtils::MortonEncode3(glm::uvec3 u)
{
    return MortonPart1By2(u.x) | (MortonPart1By2(u.y) << 1) | (MortonPart1By2(u.z) << 2);
}

inline glm::uvec2 GaussianUtils::DecodeMorton2D_16x16(uint32_t i)
{
    glm::uvec2 result(0, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        result.x |= ((i >> (2 * k)) & 1u) << k;
        result.y |= ((i >> (2 * k + 1)) & 1u) << k;
    }
    return result;
}
