#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

// JSON forms of the vector and matrix types: a vector is an array of its components, a 4x4 matrix
// an array of 16 numbers column by column. Reading takes element i with the bounds-checked access
// (a missing element or a non-array raises the library's errors), accepts numbers and booleans,
// and ignores elements past the last one; the target may be partly assigned when reading fails.
// These live in the library's namespace, where its conversions find them for every glm type.
namespace nlohmann {

void to_json(json& j, const glm::vec2& v);
void to_json(json& j, const glm::vec3& v);
void to_json(json& j, const glm::vec4& v);
void to_json(json& j, const glm::mat4& m);
void from_json(const json& j, glm::vec2& v);
void from_json(const json& j, glm::vec3& v);
void from_json(const json& j, glm::vec4& v);
void from_json(const json& j, glm::mat4& m);

} // namespace nlohmann
