/*
 * Converts scalars, 2D and 3D vectors between two scalings, multiplying on the way out (Get) and
 * dividing on the way in (Set). Each public conversion goes through Convert, which works out the
 * component, obtains a scale from PlainScale or RawScale, and passes both to Apply. The plain and
 * raw forms differ only in which scale they use and under which flag. Both check the processing
 * mode first, so a vector conversion in an unsupported mode throws even if no scale would be
 * applied.
 */
#include "PluginBase/Parameters/SpatialValues.h"

#include "PluginBase/AE/Exception.h"

#include <type_traits>

namespace qe {
namespace {

// Get multiplies by the scale and Set divides by it, so one undoes the other up to rounding.
enum class Direction { Get, Set };

// A null scale means no conversion. With a scale of (0.5, 0.25, 1), Get turns the vector (100, 40)
// into (50, 10) and Set turns that back. Set needs scale components other than zero.
template <class Value>
Value Apply(const Value& value, const glm::vec3* scale, SpatialValueComponents components, Direction direction)
{
    if (!scale)
        return value;
    // The value is passed only to select the overload for its type; the factor does not depend on
    // it.
    const auto factor = SpatialValues::GetScaleComponents(value, *scale, components);
    if (direction == Direction::Get)
        return value * factor;
    return value / factor;
}

} // namespace

// Only mode 0 allows conversions. Modes 1 and above, and negative ones, end in an exception, with
// mode 1 naming the parameter.
void SpatialValues::CheckMode(const ParameterDescription& description) const
{
    if (mMode == 0)
        return;
    if (mMode == 1)
        QE_THROW(kErrInternalStructDamaged, "Failed to get spacial parameter {}", description.mFullName);
    QE_THROW(kErrInternalStructDamaged, "Unexpected spatial values processing mode of {}", mMode);
}

bool SpatialValues::UsesAbsolutePosition(const ParameterDescription& description)
{
    return description.HasFlag(ParameterDefinitionFlag::SerializeAbsoluteCoordinate);
}

// The first flag found wins, in the order X, Y, Z. Whole means that no coordinate flag is set,
// which Convert takes as a scalar that must not be scaled.
SpatialValueComponents SpatialValues::GetScalarComponents(const ParameterDescription& description)
{
    if (description.HasFlag(ParameterDefinitionFlag::XCoordinate))
        return SpatialValueComponents::X;
    if (description.HasFlag(ParameterDefinitionFlag::YCoordinate))
        return SpatialValueComponents::Y;
    if (description.HasFlag(ParameterDefinitionFlag::ZCoordinate))
        return SpatialValueComponents::Z;
    return SpatialValueComponents::Whole;
}

// A scalar needs a single factor, so Whole falls back to the X scale. Convert returns before
// asking for a scalar's Whole factor, so this matters to direct callers.
float SpatialValues::GetScaleComponents(double, const glm::vec3& scale, SpatialValueComponents components)
{
    switch (components) {
    case SpatialValueComponents::Whole:
    case SpatialValueComponents::X:
        return scale.x;
    case SpatialValueComponents::Y:
        return scale.y;
    case SpatialValueComponents::Z:
        return scale.z;
    }
    // Reached only when the enum holds a number outside its named values.
    QE_THROW(kErrInternalStructDamaged, "Unexpected spatial scale components of {}", static_cast<int32_t>(components));
}

namespace {

// A vector is scaled as a whole and cannot take a single component. Convert passes Whole for
// vectors, so Whole must keep the number 0. Numbers 1 to 3 and all others are refused with
// different messages.
void CheckVectorComponents(SpatialValueComponents components)
{
    const auto number = static_cast<int32_t>(components);
    if (number >= 1 && number <= 3)
        QE_THROW(kErrInternalStructDamaged, "Unsupported spatial scale components of {}", number);
    if (number != 0)
        QE_THROW(kErrInternalStructDamaged, "Unexpected spatial scale components of {}", number);
}

} // namespace

glm::vec2 SpatialValues::GetScaleComponents(const glm::vec2&, const glm::vec3& scale, SpatialValueComponents components)
{
    CheckVectorComponents(components);
    return {scale.x, scale.y};
}

glm::vec3 SpatialValues::GetScaleComponents(const glm::vec3&, const glm::vec3& scale, SpatialValueComponents components)
{
    CheckVectorComponents(components);
    return scale;
}

const glm::vec3* SpatialValues::PlainScale(const ParameterDescription& description) const
{
    CheckMode(description);
    return mUseScale ? &mScale : nullptr;
}

// A parameter flagged as absolute uses the same scale and switch as the plain form; the others use
// the relative pair. Each scale has its own switch, and null tells Apply to leave the value alone.
const glm::vec3* SpatialValues::RawScale(const ParameterDescription& description) const
{
    CheckMode(description);
    if (UsesAbsolutePosition(description))
        return mUseScale ? &mScale : nullptr;
    return mUseRelativeScale ? &mRelativeScale : nullptr;
}

namespace {

// `scaleOf` is what separates plain from raw. It is called only once the component is known, so
// that scalars without a coordinate flag leave early.
template <class Value>
Value Convert(const SpatialValues& spatial, const ParameterDescription& description, const Value& value,
              const glm::vec3* (SpatialValues::*scaleOf)(const ParameterDescription&) const, Direction direction)
{
    auto components = SpatialValueComponents::Whole;
    if constexpr (std::is_same_v<Value, double>) {
        components = SpatialValues::GetScalarComponents(description);
        if (components == SpatialValueComponents::Whole)
            return value; // not spatial: neither converted nor mode-checked
    }
    return Apply(value, (spatial.*scaleOf)(description), components, direction);
}

} // namespace

// Value is the type returned and Argument the way it is passed, by value for double and by
// reference for vectors; both have to match the declarations in the header.
#define QE_SPATIAL_CONVERSIONS(Value, Argument)                                                         \
    Value SpatialValues::GetPlain(const ParameterDescription& description, Argument value) const     \
    {                                                                                                 \
        return Convert<Value>(*this, description, value, &SpatialValues::PlainScale, Direction::Get); \
    }                                                                                                 \
    Value SpatialValues::GetRaw(const ParameterDescription& description, Argument value) const       \
    {                                                                                                 \
        return Convert<Value>(*this, description, value, &SpatialValues::RawScale, Direction::Get);   \
    }                                                                                                 \
    Value SpatialValues::SetPlain(const ParameterDescription& description, Argument value) const     \
    {                                                                                                 \
        return Convert<Value>(*this, description, value, &SpatialValues::PlainScale, Direction::Set); \
    }                                                                                                 \
    Value SpatialValues::SetRaw(const ParameterDescription& description, Argument value) const       \
    {                                                                                                 \
        return Convert<Value>(*this, description, value, &SpatialValues::RawScale, Direction::Set);   \
    }

QE_SPATIAL_CONVERSIONS(double, double)
QE_SPATIAL_CONVERSIONS(glm::vec2, const glm::vec2&)
QE_SPATIAL_CONVERSIONS(glm::vec3, const glm::vec3&)

#undef QE_SPATIAL_CONVERSIONS

} // namespace qe
