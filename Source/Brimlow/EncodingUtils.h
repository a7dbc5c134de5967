#pragma once

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Keeps a function out of its callers: a short loop that the compiler turns into vector
// instructions on its own can stay scalar once inlined into a larger function.
#if defined(_MSC_VER)
#define SPLAT_NOINLINE __declspec(noinline)
#else
#define SPLAT_NOINLINE __attribute__((noinline))
#endif

// Small helpers shared by the steps that turn file rows into asset streams.
namespace splat {

// v clamped to [0, 1]; NaN gives 0.
inline float Clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

// trunc(v * scale) of v clamped to [0, 1]: an unsigned field of 2^n - 1 steps for scale 2^n - 0.5.
inline uint32_t Unorm(float v, float scale) { return static_cast<uint32_t>(Clamp01(v) * scale); }

inline bool IsFinite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Coordinates beyond half the float range could make a chunk's extent (maximum - minimum)
// overflow to infinity, and every position decoded against it NaN: splats with such a
// coordinate, or a non-finite one, are hidden and take no part in bounds or ranges.
inline constexpr float kMaxCoordinate = std::numeric_limits<float>::max() / 2;
inline bool IsUsableCoordinate(float v) { return std::fabs(v) <= kMaxCoordinate; } // false for NaN
inline bool IsUsablePosition(glm::vec3 p)
{
    return IsUsableCoordinate(p.x) && IsUsableCoordinate(p.y) && IsUsableCoordinate(p.z);
}

// The float at a byte offset of a file row (rows need not be aligned).
inline float LoadFloat(const uint8_t* row, int32_t offset)
{
    float value;
    std::memcpy(&value, row + offset, sizeof value);
    return value;
}

// Writes a value's bytes at out (little-endian on every target of the system).
template <class T>
void Store(uint8_t* out, T value)
{
    std::memcpy(out, &value, sizeof value);
}

} // namespace splat
