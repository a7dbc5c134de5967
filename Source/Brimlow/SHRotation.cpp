/*
 * Builds one matrix per spherical-harmonics band for a rotation and multiplies coefficient triples
 * by them. The constructor fills the bands in rising order, because BandBuilder derives band l
 * from band 1 and band l - 1. Each element is a weighted sum of the terms U, V and W, which all go
 * through P to combine entries of those two matrices. Apply then cuts the flat coefficient list
 * into bands and rotates each on its own.
 */
#include "Brimlow/SHRotation.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>

namespace sh {

namespace {

// Below this a recurrence coefficient is zero in practice; its product is then not evaluated,
// so no element outside the band below is ever read.
constexpr double kNegligible = 7.105427357601002e-15; // 2^-47

Rotation::MatrixXd Band1(const glm::quat& q)
{
    // Rows and columns stand for the axes y, z, x, matching m = -1, 0, 1. For w = z = sqrt(0.5)
    // and x = y = 0 the rows are (0, 0, -1), (0, 1, 0) and (1, 0, 0). The formulas hold for a unit
    // quaternion only; nothing is normalized here.
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    return {3, 3,
            {1 - 2 * (x * x + z * z), -2 * (w * x + y * z), 2 * (x * y - w * z),
             2 * (w * x - y * z), 1 - 2 * (x * x + y * y), -2 * (w * y + x * z),
             2 * (x * y + w * z), 2 * (w * y - x * z), 1 - 2 * (y * y + z * z)}};
}

// One band of the recurrence, from band 1 (r1) and the band below (below).
class BandBuilder {
public:
    // Keeps references to both matrices, so a builder must not outlive them; Build has returned
    // its own matrix before push_back touches the vector.
    BandBuilder(int l, const Rotation::MatrixXd& r1, const Rotation::MatrixXd& below) : mL(l), mR1(r1), mBelow(below) {}

    Rotation::MatrixXd Build() const
    {
        const int size = 2 * mL + 1;
        Rotation::MatrixXd band{size, size, std::vector<float>(static_cast<size_t>(size * size))};
        for (int m = -mL; m <= mL; ++m)
            for (int n = -mL; n <= mL; ++n)
                band.mData[static_cast<size_t>((m + mL) * size + n + mL)] = static_cast<float>(Element(m, n));
        return band;
    }

private:
    double R1(int i, int j) const { return mR1(i + 1, j + 1); }
    // Shifts signed indices to matrix positions: for l = 2, B(-1, 1) reads mBelow(0, 2).
    double B(int a, int b) const { return mBelow(a + mL - 1, b + mL - 1); }

    double P(int i, int a, int n) const
    {
        // Band l has two more columns than the band below, so columns l and -l are mixed from that
        // band's two outermost columns.
        if (n == mL)
            return R1(i, 1) * B(a, mL - 1) - R1(i, -1) * B(a, -mL + 1);
        if (n == -mL)
            return R1(i, 1) * B(a, -mL + 1) + R1(i, -1) * B(a, mL - 1);
        return R1(i, 0) * B(a, n);
    }

    double U(int m, int n) const { return P(0, m, n); }

    double V(int m, int n) const
    {
        if (m == 0)
            return P(1, 1, n) + P(-1, -1, n);
        if (m > 0) {
            const double d = m == 1 ? 1.0 : 0.0;
            return P(1, m - 1, n) * std::sqrt(1 + d) - P(-1, -m + 1, n) * (1 - d);
        }
        const double d = m == -1 ? 1.0 : 0.0;
        return P(1, m + 1, n) * (1 - d) + P(-1, -m - 1, n) * std::sqrt(1 + d);
    }

    double W(int m, int n) const
    {
        if (m > 0)
            return P(1, m + 1, n) + P(-1, -m - 1, n);
        return P(1, m - 1, n) - P(-1, -m + 1, n);
    }

    double Element(int m, int n) const
    {
        const double l = mL;
        const double d = m == 0 ? 1.0 : 0.0;
        const double absM = std::abs(m);
        const double denominator = std::abs(n) == mL ? (2 * l) * (2 * l - 1) : (l + n) * (l - n);
        // u is 0 for |m| = l, and w is 0 for m = 0, |m| = l - 1 and |m| = l. In the outer rows U
        // or W would index past the band below, so the threshold tests must stay ahead of the
        // calls.
        const double u = std::sqrt((l + m) * (l - m) / denominator);
        const double v = 0.5 * std::sqrt((1 + d) * (l + absM - 1) * (l + absM) / denominator) * (1 - 2 * d);
        const double w = -0.5 * std::sqrt((l - absM - 1) * (l - absM) / denominator) * (1 - d);
        const double uTerm = u >= kNegligible ? u * U(m, n) : u;
        const double vTerm = std::abs(v) >= kNegligible ? v * V(m, n) : v;
        const double wTerm = std::abs(w) >= kNegligible ? w * W(m, n) : w;
        return uTerm + vTerm + wTerm;
    }

    int mL;
    const Rotation::MatrixXd& mR1;
    const Rotation::MatrixXd& mBelow;
};

} // namespace

std::vector<glm::vec3> Rotation::MatrixXd::operator*(const std::vector<glm::vec3>& triples) const
{
    std::vector<glm::vec3> result(static_cast<size_t>(mRows), glm::vec3(0.f));
    for (int32_t i = 0; i < mRows; ++i)
        for (int32_t j = 0; j < mCols; ++j)
            result[static_cast<size_t>(i)] += (*this)(i, j) * triples[static_cast<size_t>(j)];
    return result;
}

Rotation::Rotation(int32_t order, const glm::quat& q) : mOrder(order), mRotation(q)
{
    mBandRotations.reserve(static_cast<size_t>(std::max(order, 1) + 1));
    mBandRotations.push_back({1, 1, {1.f}});
    mBandRotations.push_back(Band1(q));
    for (int l = 2; l <= order; ++l)
        mBandRotations.push_back(BandBuilder(l, mBandRotations[1], mBandRotations[static_cast<size_t>(l - 1)]).Build());
}

void Rotation::Apply(const std::vector<glm::vec3>& coefficients, std::vector<glm::vec3>& result) const
{
    if (result.size() != coefficients.size())
        result.assign(coefficients.size(), glm::vec3(0.f));
    for (int32_t l = 0; l <= mOrder && l < static_cast<int32_t>(mBandRotations.size()); ++l) {
        const size_t first = static_cast<size_t>(l * l);
        const size_t width = static_cast<size_t>(2 * l + 1);
        // Stops at the first incomplete band: with 15 coefficients bands 0 to 2 use 0 to 8, and
        // band 3 would need 9 + 7 = 16. Later entries of a result that already had the right size
        // keep their values.
        if (first + width > coefficients.size())
            break;
        // The band is copied before result is written, so result may be the same vector as
        // coefficients.
        const std::vector<glm::vec3> band(coefficients.begin() + static_cast<std::ptrdiff_t>(first),
                                          coefficients.begin() + static_cast<std::ptrdiff_t>(first + width));
        const std::vector<glm::vec3> rotated = mBandRotations[static_cast<size_t>(l)] * band;
        std::copy(rotated.begin(), rotated.end(), result.begin() + static_cast<std::ptrdiff_t>(first));
    }
}

} // namespace sh
