/*
 * Turns three angles in radians into a rotation, as a matrix or a quaternion, and into its
 * inverse. Both forms multiply in the order X * Y * Z, so a column vector is turned about z first
 * and x last; a change of order must be made in both.
 */
#include "PluginBase/Misc/Rotation.h"

#include <glm/gtc/matrix_transform.hpp>

namespace qe {

glm::mat4 GetRotationMat(const PluginBase&, const glm::vec3& angles)
{
    glm::mat4 rotation(1.0f);
    rotation = glm::rotate(rotation, angles.x, glm::vec3(1.0f, 0.0f, 0.0f));
    rotation = glm::rotate(rotation, angles.y, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::rotate(rotation, angles.z, glm::vec3(0.0f, 0.0f, 1.0f));
}

glm::mat4 GetInvRotationMat(const PluginBase&, const glm::vec3& angles)
{
    glm::mat4 rotation(1.0f);
    // The inverse of X * Y * Z is the negated turns in reverse order.
    rotation = glm::rotate(rotation, -angles.z, glm::vec3(0.0f, 0.0f, 1.0f));
    rotation = glm::rotate(rotation, -angles.y, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::rotate(rotation, -angles.x, glm::vec3(1.0f, 0.0f, 0.0f));
}

glm::quat GetRotationQuat(const PluginBase&, const glm::vec3& angles)
{
    const glm::vec3 half = angles * 0.5f;
    const glm::quat qx(std::cos(half.x), std::sin(half.x), 0.0f, 0.0f);
    const glm::quat qy(std::cos(half.y), 0.0f, std::sin(half.y), 0.0f);
    const glm::quat qz(std::cos(half.z), 0.0f, 0.0f, std::sin(half.z));
    return qx * qy * qz;
}

glm::quat GetInvRotationQuat(const PluginBase& plugin, const glm::vec3& angles)
{
    // The conjugate equals the inverse because the quaternion has unit length.
    return glm::conjugate(GetRotationQuat(plugin, angles));
}

} // namespace qe
