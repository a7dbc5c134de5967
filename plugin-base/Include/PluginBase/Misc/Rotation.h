#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace qe {

class PluginBase;

// Rotations from three angles in radians about x, y and z, composed in the framework's one order:
// a vector is rotated about z first, then y, then x (R = Rx * Ry * Rz, column vectors). Matrices,
// quaternions and the gizmos agree. The plug-in argument does not change the result.
glm::mat4 GetRotationMat(const PluginBase& plugin, const glm::vec3& angles);
glm::mat4 GetInvRotationMat(const PluginBase& plugin, const glm::vec3& angles);
glm::quat GetRotationQuat(const PluginBase& plugin, const glm::vec3& angles);
glm::quat GetInvRotationQuat(const PluginBase& plugin, const glm::vec3& angles);

} // namespace qe
