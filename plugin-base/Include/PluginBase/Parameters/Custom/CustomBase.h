#pragma once

#include "PluginBase/MakeUnique.h"
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qe {

// A value of a custom parameter (a ramp curve or a colour gradient), kept by the host as
// arbitrary data and handled elsewhere only through this interface and its text form.
// Interpolate and IsEqual require the other value to be of the same class (std::bad_cast).
class CustomBase {
public:
    virtual ~CustomBase() = default;

    virtual std::string GetType() const = 0;
    virtual UniquePtr<CustomBase> Clone() const = 0;
    // A new value between this one (t = 0) and the other (t = 1).
    virtual UniquePtr<CustomBase> Interpolate(const CustomBase& other, double t) const = 0;
    virtual bool IsEqual(const CustomBase& other) const = 0;
    // The text form: compact JSON.
    virtual std::string ToString() const = 0;
    // Replaces the value with the one the text describes; on failure the value is unchanged.
    virtual void FromString(std::string_view text) = 0;
};

// A new default value of a custom type by name ("Ramp", "Gradient"); throws qe::Exception 512
// for another name.
UniquePtr<CustomBase> CreatePluginBaseCustomByType(std::string_view typeName);

// The position in [0, 1] of sample i of n evenly spread samples, i / (n - 1); a single sample
// sits at 0.
inline float SamplePosition(int32_t i, int32_t n)
{
    return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
}

} // namespace qe
