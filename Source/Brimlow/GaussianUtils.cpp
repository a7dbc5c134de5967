#include "Brimlow/GaussianUtils.h"

#include <bit>
#include <cmath>

namespace {

float Sign(float x) { return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f); }

} // namespace

float GaussianUtils::Sigmoid(float x) { return 1.f / (1.f + std::exp(-x)); }

glm::vec3 GaussianUtils::SH0ToColor(glm::vec3 v)
{
    const float c0 = std::bit_cast<float>(0x3E906EBBu);
    return v * c0 + 0.5f;
}

glm::vec3 GaussianUtils::LinearScale(glm::vec3 v)
{
    return {std::fabs(std::exp(v.x)), std::fabs(std::exp(v.y)), std::fabs(std::exp(v.z))};
}

float GaussianUtils::SquareCentered01(float x)
{
    const float d = x - 0.5f;
    return d * (Sign(d) * d) * 2.f + 0.5f;
}

float GaussianUtils::InvSquareCentered01(float y)
{
    const float d = (y - 0.5f) * 0.5f;
    return Sign(d) * std::sqrt(std::fabs(d)) + 0.5f;
}

glm::vec4 GaussianUtils::NormalizeSwizzleRotation(glm::vec4 r)
{
    const float inverseLength = 1.f / std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return glm::vec4(r.y, r.z, r.w, r.x) * inverseLength;
}

glm::vec4 GaussianUtils::PackSmallest3Rotation(glm::vec4 q)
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

uint64_t GaussianUtils::MortonPart1By2(uint64_t v)
{
    v &= 0x1FFFFF;
    v = (v | (v << 32)) & 0x1F00000000FFFFull;
    v = (v | (v << 16)) & 0x1F0000FF0000FFull;
    v = (v | (v << 8)) & 0x100F00F00F00F00Full;
    v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
}

uint64_t GaussianUtils::MortonEncode3(glm::uvec3 u)
{
    return MortonPart1By2(u.x) | (MortonPart1By2(u.y) << 1) | (MortonPart1By2(u.z) << 2);
}

glm::uvec2 GaussianUtils::DecodeMorton2D_16x16(uint32_t i)
{
    glm::uvec2 result(0, 0);
    for (uint32_t k = 0; k < 4; ++k) {
        result.x |= ((i >> (2 * k)) & 1u) << k;
        result.y |= ((i >> (2 * k + 1)) & 1u) << k;
    }
    return result;
}
