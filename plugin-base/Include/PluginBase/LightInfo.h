#pragma once

#include <glm/vec4.hpp>

#include <cstdint>

namespace qe {

// The values equal the host's light types.
enum class LightType : int32_t { None = -1, Parallel = 0, Spot = 1, Point = 2, Ambient = 3 };

enum class LightFalloff : int32_t { None = 0, Smooth = 1, InverseSquareClamped = 2 };

// One light of a render. The splat renderer copies these records unchanged into a GPU buffer.
struct LightInfo {
    glm::vec4 mColor{0.0f};     // red, green, blue, alpha
    glm::vec4 mPosition{0.0f};  // world x, y, z and 1
    glm::vec4 mDirection{0.0f}; // unit x, y, z and 0
    LightType mType = LightType::None;
    float mIntensity = 0.0f;   // 1 for the host's 100 percent
    float mConeAngle = 0.0f;   // degrees
    float mConeFeather = 0.0f; // percent
    LightFalloff mFalloffType = LightFalloff::None;
    float mFalloffStart = 0.0f;
    float mFalloffDistance = 0.0f;
    float mConstantAttenuation = 0.0f;
    float mLinearAttenuation = 0.0f;
    float mQuadraticAttenuation = 0.0f;
};

static_assert(sizeof(LightInfo) == 88, "shaders read this record at fixed offsets");

} // namespace qe
