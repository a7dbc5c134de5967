#pragma once

// JSON forms of the glm vector and 4 x 4 matrix types: a vector of n components is an array of n
// numbers, a matrix an array of 16 numbers column by column. Reading takes elements with the
// bounds-checked access and converts them to float (a boolean gives 1 or 0); elements beyond
// the needed count are ignored. The JSON library's own errors report a wrong shape.
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

namespace qe::detail {

inline float JsonToFloat(const nlohmann::json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? 1.0f : 0.0f;
    return value.get<float>();
}

template <class T, int N>
void FloatsToJson(nlohmann::json& json, const T& value)
{
    json = nlohmann::json::array();
    const float* data = glm::value_ptr(value);
    for (int i = 0; i < N; ++i)
        json.push_back(static_cast<double>(data[i]));
}

template <class T, int N>
void FloatsFromJson(const nlohmann::json& json, T& value)
{
    float* data = glm::value_ptr(value);
    for (int i = 0; i < N; ++i)
        data[i] = JsonToFloat(json.at(static_cast<size_t>(i)));
}

} // namespace qe::detail

namespace nlohmann {

#define QE_GLM_JSON_SERIALIZER(Type, Count)                                                                 \
    template <>                                                                                             \
    struct adl_serializer<Type> {                                                                           \
        static void to_json(json& j, const Type& value) { ::qe::detail::FloatsToJson<Type, Count>(j, value); } \
        static void from_json(const json& j, Type& value) { ::qe::detail::FloatsFromJson<Type, Count>(j, value); } \
    }

QE_GLM_JSON_SERIALIZER(glm::vec2, 2);
QE_GLM_JSON_SERIALIZER(glm::vec3, 3);
QE_GLM_JSON_SERIALIZER(glm::vec4, 4);
QE_GLM_JSON_SERIALIZER(glm::mat4, 16);

#undef QE_GLM_JSON_SERIALIZER

} // namespace nlohmann
