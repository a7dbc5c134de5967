/*
 * Undoes SquareCentered01 by halving and taking a signed root: 0.625 goes back to 0.75.
 */
#include "Brimlow/GaussianUtils.h"

#include <bit>
#include <cmath>

namespace {

float Sign(float x) { return x > 0.f ? 1.f : (x < 0.f ? -1.f : 0.f); }

} // namespace

float GaussianUtils::InvSquareCentered01(float y)
{
    const float d = (y - 0.5f) * 0.5f;
    return Sign(d) * std::sqrt(std::fabs(d)) + 0.5f;
}
