#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace sh {

// The matrices that rotate real spherical-harmonics coefficients, band by band, for one
// rotation. Band 1 comes from the quaternion's rotation matrix; bands 2 and up follow from
// band 1 and the band below by the Ivanic-Ruedenberg recurrence. Immutable once built.
class Rotation {
public:
    // A small dense row-major matrix: element (r, c) at r * mCols + c.
    struct MatrixXd {
        int32_t mRows = 0;
        int32_t mCols = 0;
        std::vector<float> mData;

        float operator()(int32_t row, int32_t col) const { return mData[static_cast<size_t>(row * mCols + col)]; }
        // Element i of the result: sum over j of (i, j) times triple j, each channel apart.
        std::vector<glm::vec3> operator*(const std::vector<glm::vec3>& triples) const;
    };

    // Builds bands 0 to max(order, 1) for the unit quaternion q (w the scalar part).
    Rotation(int32_t order, const glm::quat& q);

    // Band l's (2l + 1) x (2l + 1) matrix: rows are output coefficients m = row - l, columns
    // input coefficients n = col - l. l must lie in 0 to max(order, 1).
    const MatrixXd& band_rotation(int32_t l) const { return mBandRotations[static_cast<size_t>(l)]; }

    // Rotates coefficient triples in the usual flat numbering (band l at l*l to l*l + 2l),
    // bands 0 to the order; `result` takes the input's length.
    void Apply(const std::vector<glm::vec3>& coefficients, std::vector<glm::vec3>& result) const;

private:
    int32_t mOrder;
    glm::quat mRotation;
    std::vector<MatrixXd> mBandRotations;
};

} // namespace sh
