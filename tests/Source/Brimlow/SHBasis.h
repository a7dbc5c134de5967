#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstddef>
#include <span>

namespace fixtures {

// The real spherical harmonics of bands 0 to 3 at a unit direction, in the flat numbering and
// with the signs splat renderers evaluate them with.
inline std::array<float, 16> SHBasis(glm::vec3 d)
{
    const float x = d.x, y = d.y, z = d.z;
    const float xx = x * x, yy = y * y, zz = z * z;
    return {0.28209479f,
            -0.48860251f * y, 0.48860251f * z, -0.48860251f * x,
            1.09254843f * x * y, -1.09254843f * y * z, 0.31539157f * (2 * zz - xx - yy), -1.09254843f * x * z,
            0.54627422f * (xx - yy),
            -0.59004359f * y * (3 * xx - yy), 2.89061144f * x * y * z, -0.45704580f * y * (4 * zz - xx - yy),
            0.37317633f * z * (2 * zz - 3 * xx - 3 * yy), -0.45704580f * x * (4 * zz - xx - yy),
            1.44530572f * z * (xx - yy), -0.59004359f * x * (xx - 3 * yy)};
}

// The function with the given coefficients (coefficient 0 first, at most 16) at direction d.
inline float EvaluateSH(std::span<const float> coefficients, glm::vec3 d)
{
    const std::array<float, 16> basis = SHBasis(d);
    float sum = 0.f;
    for (size_t i = 0; i < coefficients.size(); ++i)
        sum += coefficients[i] * basis[i];
    return sum;
}

} // namespace fixtures
