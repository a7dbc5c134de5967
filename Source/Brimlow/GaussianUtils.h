#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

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
