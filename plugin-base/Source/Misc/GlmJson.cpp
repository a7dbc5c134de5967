#include "PluginBase/Misc/GlmJson.h"

#include <glm/gtc/type_ptr.hpp>

#include <utility>

namespace nlohmann {

namespace {

// The array is made whole before `j` takes it: a shortage of memory leaves nothing half made, whose
// destruction as the library destroys arrays would allocate.
template <size_t N>
void Write(json& j, const float* values)
{
    json::array_t numbers;
    numbers.reserve(N);
    for (size_t i = 0; i < N; ++i)
        numbers.emplace_back(static_cast<double>(values[i]));
    j = std::move(numbers);
}

template <size_t N>
void Read(const json& j, float* values)
{
    for (size_t i = 0; i < N; ++i)
        values[i] = j.at(i).get<float>();
}

} // namespace

void to_json(json& j, const glm::vec2& v) { Write<2>(j, glm::value_ptr(v)); }
void to_json(json& j, const glm::vec3& v) { Write<3>(j, glm::value_ptr(v)); }
void to_json(json& j, const glm::vec4& v) { Write<4>(j, glm::value_ptr(v)); }
void to_json(json& j, const glm::mat4& m) { Write<16>(j, glm::value_ptr(m)); }
void from_json(const json& j, glm::vec2& v) { Read<2>(j, glm::value_ptr(v)); }
void from_json(const json& j, glm::vec3& v) { Read<3>(j, glm::value_ptr(v)); }
void from_json(const json& j, glm::vec4& v) { Read<4>(j, glm::value_ptr(v)); }
void from_json(const json& j, glm::mat4& m) { Read<16>(j, glm::value_ptr(m)); }

} // namespace nlohmann
