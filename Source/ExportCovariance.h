#pragma once

#include "ModelInfo.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <span>
#include <vector>

// The export records carry each splat's rotation and scale turned by its instance's rotation and
// uniform scale. An instance scaled differently along its axes deforms every Gaussian: the
// exact exported splat is the instance's whole linear map applied to the covariance,
// R S S^T R^T, decomposed again into a rotation and three scales. This redoes that for the
// records of such instances; records of other instances are exact already.
void ApplyInstanceCovariances(std::span<std::byte> records, const std::vector<ModelInfo>& models);

// The rotation and the scales whose Gaussian has the covariance `linear` * `linear`^T.
struct Gaussian {
    glm::quat mRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 mScale{1.0f};
};
Gaussian DecomposeCovariance(const glm::mat3& linear);
