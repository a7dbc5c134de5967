/*
 * Rewrites the rotation and log scales of packed export records whose instance deforms its splats.
 * ApplyInstanceCovariances cuts the records into one slice per instance; ApplyToInstance leaves a
 * slice alone when the instance's map is a similarity. Otherwise it takes the instance's rotation
 * and uniform scale back out of each record, applies the full linear map and decomposes the result
 * through an eigenvalue solver.
 */
#include "ExportCovariance.h"

#include "SplatPlyWriter.h"

#include <glm/gtc/matrix_access.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Byte offsets of the record's log scales and rotation (w, x, y, z).
constexpr size_t kScaleOffset = 224;
// In ExportSplatData 56 four-byte fields precede the scales, 56 * 4 = 224; three scales later the
// rotation starts at 236.
constexpr size_t kRotationOffset = 236;

// Whether the map keeps shapes: its columns are orthogonal and equally long.
bool IsSimilarity(const glm::mat3& linear)
{
    // Entries are dot products of column pairs, so the diagonal holds squared lengths: scales 2,
    // 2, 3 give 4, 4, 9, far from their mean, and fail.
    const glm::mat3 gram = glm::transpose(linear) * linear;
    const float scale = (gram[0][0] + gram[1][1] + gram[2][2]) / 3.0f;
    const float tolerance = 1e-5f * scale;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (std::abs(gram[c][r] - (c == r ? scale : 0.0f)) > tolerance)
                return false;
    return true;
}

// Eigenvalues (returned) and eigenvectors (the columns of `vectors`) of a symmetric matrix, by
// cyclic Jacobi rotations in double precision.
glm::dvec3 SymmetricEigen(const glm::dmat3& symmetric, glm::dmat3& vectors)
{
    glm::dmat3 a = symmetric;
    vectors = glm::dmat3(1.0);
    for (int sweep = 0; sweep < 32; ++sweep) {
        const double off = a[1][0] * a[1][0] + a[2][0] * a[2][0] + a[2][1] * a[2][1];
        // The limit is relative to the diagonal, so tiny splats converge like large ones. The zero
        // test ends an all-zero matrix, for which the first comparison is false.
        if (off < 1e-30 * (a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2]) || off == 0.0)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // Already zero, and the division below would fail.
                if (a[q][p] == 0.0)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2.0 * a[q][p]);
                // The smaller root of t * t + 2 * theta * t - 1 = 0, a turn of at most 45 degrees.
                // With both diagonal entries 2 and a[q][p] 1, theta is 0, t is 1 and the diagonal
                // becomes 1 and 3.
                const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0);
                const double s = t * c;
                glm::dmat3 rotation(1.0);
                rotation[p][p] = c;
                rotation[q][q] = c;
                rotation[q][p] = s;
                rotation[p][q] = -s;
                a = glm::transpose(rotation) * a * rotation;
                // Gathers the same rotations, so column i stays paired with diagonal entry i;
                // nothing is sorted.
                vectors = vectors * rotation;
            }
    }
    return {a[0][0], a[1][1], a[2][2]};
}

glm::quat ReadRotation(const std::byte* record)
{
    float wxyz[4];
    std::memcpy(wxyz, record + kRotationOffset, sizeof(wxyz));
    return glm::normalize(glm::quat(wxyz[0], wxyz[1], wxyz[2], wxyz[3]));
}

glm::vec3 ReadScale(const std::byte* record)
{
    float logs[3];
    std::memcpy(logs, record + kScaleOffset, sizeof(logs));
    return {std::exp(logs[0]), std::exp(logs[1]), std::exp(logs[2])};
}

void WriteGaussian(std::byte* record, const Gaussian& gaussian)
{
    // The floor keeps the logarithm of a flattened axis finite, at about -69.
    const float logs[3] = {std::log(std::max(gaussian.mScale.x, 1e-30f)), std::log(std::max(gaussian.mScale.y, 1e-30f)),
                           std::log(std::max(gaussian.mScale.z, 1e-30f))};
    const float wxyz[4] = {gaussian.mRotation.w, gaussian.mRotation.x, gaussian.mRotation.y, gaussian.mRotation.z};
    std::memcpy(record + kScaleOffset, logs, sizeof(logs));
    std::memcpy(record + kRotationOffset, wxyz, sizeof(wxyz));
}

void ApplyToInstance(std::span<std::byte> records, const ModelInfo::Instance& instance)
{
    // Alignment applies first, export last; the cut to 3x3 drops the translation.
    const glm::mat3 linear(instance.mExportTransform * instance.mModelTransform * instance.mAlignTransform);
    if (IsSimilarity(linear))
        return;
    // What the records carry: the instance's rotation and uniform scale applied to each splat.
    const glm::quat instanceRotation(instance.mExportRotation.w, instance.mExportRotation.x,
                                     instance.mExportRotation.y, instance.mExportRotation.z);
    // The instance's rotation was applied on the left, so its conjugate goes on the left too. The
    // scale is divided out, which needs a non-zero mExportScale.
    const glm::quat undoRotation = glm::conjugate(glm::normalize(instanceRotation));
    const float undoScale = 1.0f / instance.mExportScale;
    for (size_t offset = 0; offset + kExportRecordSize <= records.size(); offset += kExportRecordSize) {
        std::byte* record = records.data() + offset;
        const glm::quat splatRotation = undoRotation * ReadRotation(record);
        const glm::vec3 splatScale = ReadScale(record) * undoScale;
        const glm::mat3 splat = glm::mat3_cast(splatRotation) *
                                glm::mat3(splatScale.x, 0, 0, 0, splatScale.y, 0, 0, 0, splatScale.z);
        WriteGaussian(record, DecomposeCovariance(linear * splat));
    }
}

} // namespace

Gaussian DecomposeCovariance(const glm::mat3& linear)
{
    const glm::dmat3 m(linear);
    glm::dmat3 vectors;
    // The eigenvalues of m * m^T are the squared scales: a stretch of 2, 1, 1 gives 4, 1, 1.
    const glm::dvec3 values = SymmetricEigen(m * glm::transpose(m), vectors);
    // A quaternion cannot hold a mirrored basis; negating one axis leaves the covariance as it
    // was.
    if (glm::determinant(vectors) < 0.0)
        vectors[2] = -vectors[2];
    Gaussian gaussian;
    gaussian.mRotation = glm::normalize(glm::quat_cast(glm::mat3(vectors)));
    // Rounding can push a zero eigenvalue slightly below zero, hence the clamp before the root.
    gaussian.mScale = glm::vec3(std::sqrt(std::max(values.x, 0.0)), std::sqrt(std::max(values.y, 0.0)),
                                std::sqrt(std::max(values.z, 0.0)));
    return gaussian;
}

void ApplyInstanceCovariances(std::span<std::byte> records, const std::vector<ModelInfo>& models)
{
    size_t offset = 0;
    for (const ModelInfo& model : models)
        for (const ModelInfo::Instance& instance : model.mInstances) {
            const size_t bytes = model.mAsset->mCount * kExportRecordSize;
            // Stops before an instance whose records are not all there, leaving it and later ones
            // untouched.
            if (offset + bytes > records.size())
                return;
            ApplyToInstance(records.subspan(offset, bytes), instance);
            // Advances past unchanged instances too: with 100 splats, a model's second instance
            // starts at record 100.
            offset += bytes;
        }
}
