// Exported Gaussians of instances scaled differently along their axes.
#include "ExportCovariance.h"
#include "SplatPlyWriter.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds R S Sᵀ Rᵀ from a rotation and per-axis scales. Tests compare this product, not the
// rotation and scale themselves, because a flipped quaternion sign or a reordering of the axes
// describes the same Gaussian with different numbers.
glm::mat3 Covariance(const glm::quat& rotation, const glm::vec3& scale)
{
    const glm::mat3 m = glm::mat3_cast(rotation) * glm::mat3(scale.x, 0, 0, 0, scale.y, 0, 0, 0, scale.z);
    return m * glm::transpose(m);
}

void ExpectNear(const glm::mat3& actual, const glm::mat3& expected, float tolerance)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << c << "," << r;
}

TEST(ExportCovariance, ADecomposedCovarianceComposesBackToItself)
{
    // Each matrix is a linear map applied to a unit sphere. GLM fills it column by column, so the
    // last case has columns (1, 0.5, 0), (0, 1, 0) and (0.2, 0, 0.3), which are not perpendicular.
    const glm::mat3 cases[] = {
        glm::mat3(1.0f),
        glm::mat3(2.0f, 0, 0, 0, 0.5f, 0, 0, 0, 0.1f),
        glm::mat3_cast(glm::angleAxis(0.7f, glm::normalize(glm::vec3(1, 2, 3)))) * glm::mat3(3, 0, 0, 0, 1, 0, 0, 0, 0.2f),
        glm::mat3(1.0f, 0.5f, 0, 0, 1.0f, 0, 0.2f, 0, 0.3f), // sheared
    };
    for (const glm::mat3& linear : cases) {
        const Gaussian gaussian = DecomposeCovariance(linear);
        // mat3_cast presumes a unit quaternion; another length would distort the covariance
        // compared next.
        EXPECT_NEAR(glm::length(gaussian.mRotation), 1.0f, 1e-5f);
        ExpectNear(Covariance(gaussian.mRotation, gaussian.mScale), linear * glm::transpose(linear), 1e-4f);
    }
}

TEST(ExportCovariance, AStretchedInstanceStretchesEachGaussianAndAUniformOneIsLeftAlone)
{
    GaussianSplatAsset::Asset asset;
    asset.mCount = 1;
    // Turned 45 degrees about z, the splat's axes lie oblique to the stretch along x, so scaling
    // its axis lengths alone cannot give the right answer. Its xx, xy and yy terms 0.025, -0.015
    // and 0.025 must become 0.1, -0.03 and 0.025.
    const glm::quat splatRotation = glm::angleAxis(glm::quarter_pi<float>(), glm::vec3(0, 0, 1));
    const glm::vec3 splatScale(0.1f, 0.2f, 0.3f);

    const struct {
        glm::vec3 axisScales;
        bool changed;
    } cases[] = {{{2.0f, 1.0f, 1.0f}, true}, {{1.5f, 1.5f, 1.5f}, false}};
    for (const auto& c : cases) {
        ModelInfo model;
        model.mAsset = &asset;
        // The factor 1000 here and the 0.001 of unscale cancel, leaving just the axis scales in
        // the expected result.
        const glm::mat4 align = glm::scale(glm::mat4(1.0f), glm::vec3(1000.0f));
        const glm::mat4 transform = glm::scale(glm::mat4(1.0f), c.axisScales);
        const glm::mat4 unscale = glm::scale(glm::mat4(1.0f), glm::vec3(0.001f));
        // The uniform part the records already carry: no rotation, the scale of a uniform instance.
        const float uniform = c.changed ? 1.0f : 1.5f;
        model.AddExportInstance(1, align, transform, glm::inverse(transform * align), unscale,
                                glm::vec4(0, 0, 0, 1), uniform, {}, {}, {});

        std::vector<std::byte> records(kExportRecordSize);
        const glm::vec3 carried = splatScale * uniform;
        const float logs[3] = {std::log(carried.x), std::log(carried.y), std::log(carried.z)};
        const float wxyz[4] = {splatRotation.w, splatRotation.x, splatRotation.y, splatRotation.z};
        // A record holds the natural logarithms of the scales at byte 224 and the quaternion, w
        // first, at byte 236.
        std::memcpy(records.data() + 224, logs, 12);
        std::memcpy(records.data() + 236, wxyz, 16);
        const std::vector<std::byte> before = records;

        ApplyInstanceCovariances(records, {model});
        if (!c.changed) {
            // Compared byte for byte: even a recomputation that only rounds differently would
            // fail.
            EXPECT_EQ(records, before);
            continue;
        }
        float outLogs[3];
        float outWxyz[4];
        std::memcpy(outLogs, records.data() + 224, 12);
        std::memcpy(outWxyz, records.data() + 236, 16);
        const glm::mat3 stretch(c.axisScales.x, 0, 0, 0, c.axisScales.y, 0, 0, 0, c.axisScales.z);
        ExpectNear(Covariance(glm::quat(outWxyz[0], outWxyz[1], outWxyz[2], outWxyz[3]),
                              glm::vec3(std::exp(outLogs[0]), std::exp(outLogs[1]), std::exp(outLogs[2]))),
                   stretch * Covariance(splatRotation, splatScale) * glm::transpose(stretch), 1e-5f);
    }
}

} // namespace
