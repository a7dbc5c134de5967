/*
 * Checks sh::Rotation, which holds one square matrix per spherical harmonic band, from several
 * independent sides. Band one is compared with matrices written by hand, the bands together with
 * direct evaluation through SHBasis.h, and each band with the algebra that rotations obey. Random
 * inputs come from engines with fixed seeds.
 */
#include "Brimlow/SHRotation.h"
#include "SHBasis.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>
#include <random>

namespace {

// Four normal draws, once normalised, favour no direction in quaternion space, so rotations are
// spread evenly. The engine is passed by reference so that each call moves it on.
glm::quat RandomRotation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return glm::normalize(glm::quat(normal(random), normal(random), normal(random), normal(random)));
}

glm::quat AxisAngle(float angle, glm::vec3 axis) { return glm::angleAxis(angle, axis); }

// Sizes come from a, so b must have been built with at least the same order.
void ExpectBandsNear(const sh::Rotation& a, const sh::Rotation& b, int order, float tolerance)
{
    for (int l = 0; l <= order; ++l)
        for (size_t i = 0; i < a.band_rotation(l).mData.size(); ++i)
            EXPECT_NEAR(a.band_rotation(l).mData[i], b.band_rotation(l).mData[i], tolerance) << "band " << l << " " << i;
}

} // namespace

TEST(SHRotation, BandSizesAndIdentity)
{
    // Band l has (2l + 1) squared entries: 1, 9, 25, 49. Order 0 is still expected to hold band 1.
    const std::pair<int, std::vector<size_t>> cases[] = {{0, {1, 9}}, {1, {1, 9}}, {3, {1, 9, 25, 49}}};
    for (const auto& [order, sizes] : cases) {
        const sh::Rotation rotation(order, glm::quat(1.f, 0.f, 0.f, 0.f));
        for (size_t l = 0; l < sizes.size(); ++l) {
            const auto& band = rotation.band_rotation(int(l));
            ASSERT_EQ(band.mData.size(), sizes[l]);
            for (int r = 0; r < band.mRows; ++r)
                for (int c = 0; c < band.mCols; ++c)
                    EXPECT_NEAR(band(r, c), r == c ? 1.f : 0.f, 1e-6f);
        }
    }
}

TEST(SHRotation, BandOneOfAxisRotations)
{
    // Cosine and sine of the 0.6 radians used below. Band one runs -y, z, -x, so the function left
    // unchanged is the third for the x axis, the first for y and the second for z.
    const float c = 0.8253356f, s = 0.5646425f;
    const struct { glm::vec3 axis; float rows[9]; } cases[] = {
        {{1, 0, 0}, {c, -s, 0, s, c, 0, 0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0, 0, c, -s, 0, s, c}},
        {{0, 0, 1}, {c, 0, -s, 0, 1, 0, s, 0, c}},
    };
    for (const auto& k : cases) {
        const sh::Rotation rotation(1, AxisAngle(0.6f, k.axis));
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(rotation.band_rotation(1).mData[size_t(i)], k.rows[i], 1e-4f) << i;
    }
}

// The rotated coefficients describe the function seen through the rotation: for every
// direction d, sum of (M c)_i Y_i(d) equals sum of c_i Y_i(R d).
TEST(SHRotation, MatchesADirectEvaluationOfTheRotatedFunction)
{
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    for (int trial = 0; trial < 8; ++trial) {
        const glm::quat q = RandomRotation(random);
        const glm::mat3 r = glm::mat3_cast(q);
        const sh::Rotation rotation(3, q);
        std::vector<glm::vec3> coefficients(16);
        for (glm::vec3& c : coefficients)
            c = {normal(random), normal(random), normal(random)};
        // Starts empty, so Apply has to size it: the loop below reads 16 entries, (3 + 1) squared.
        std::vector<glm::vec3> rotated;
        rotation.Apply(coefficients, rotated);
        for (int sample = 0; sample < 20; ++sample) {
            const glm::vec3 d = glm::normalize(glm::vec3(normal(random), normal(random), normal(random)));
            for (int channel = 0; channel < 3; ++channel) {
                std::vector<float> before, after;
                for (size_t i = 0; i < 16; ++i) {
                    before.push_back(coefficients[i][channel]);
                    after.push_back(rotated[i][channel]);
                }
                // The direction is turned on the unrotated side only; swapping the two would test
                // the inverse rotation.
                EXPECT_NEAR(fixtures::EvaluateSH(after, d), fixtures::EvaluateSH(before, r * d), 1e-4f) << trial << " " << sample;
            }
        }
    }
}

TEST(SHRotation, OrthogonalSignFreeAndComposing)
{
    std::mt19937 random(3);
    for (int trial = 0; trial < 5; ++trial) {
        const glm::quat q1 = RandomRotation(random), q2 = RandomRotation(random);
        // -q1 is the same rotation as q1, so its matrices must agree with those of a.
        const sh::Rotation a(3, q1), b(3, q2), product(3, q1 * q2), negated(3, -q1);
        ExpectBandsNear(a, negated, 3, 1e-6f);
        for (int l = 0; l <= 3; ++l) {
            const auto& ma = a.band_rotation(l);
            const auto& mb = b.band_rotation(l);
            const auto& mp = product.band_rotation(l);
            const int n = ma.mRows;
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) {
                    float orthogonal = 0.f, composed = 0.f;
                    for (int k = 0; k < n; ++k) {
                        // Sums the product of columns i and j, which is 1 for a column with itself
                        // and 0 otherwise if the matrix is orthogonal.
                        orthogonal += ma(k, i) * ma(k, j);
                        // The order is reversed against q1 * q2: f(R1 R2 d) first turns the
                        // coefficients by a, then by b, so the matrix of the product is mb times
                        // ma.
                        composed += mb(i, k) * ma(k, j);
                    }
                    EXPECT_NEAR(orthogonal, i == j ? 1.f : 0.f, 2e-6f) << l;
                    EXPECT_NEAR(mp(i, j), composed, 2e-5f) << l;
                }
        }
    }
}
