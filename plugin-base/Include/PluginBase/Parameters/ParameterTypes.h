#pragma once

#include <cstdint>
#include <string_view>

namespace qe {

// The kind of control a described parameter has; the numbers are those of the description format.
enum class ControlType : int32_t {
    SourceClip = 0,
    Clip = 1,
    GroupBegin = 2,
    GroupEnd = 3,
    Button = 4,
    IntSlider = 5,
    FloatSlider = 6,
    Angle = 7,
    Angle3D = 8,
    Color = 9,
    Point2 = 10,
    Point3 = 11,
    Checkbox = 12,
    FilePath = 13,
    Popup = 14,
    Camera3D = 15,
    OutputDepth = 16,
    Custom = 17,
};

// The value a control yields; decides which getter and setter operations apply.
enum class ParameterValueType : int32_t {
    None = 0,
    Clip = 1,
    Int = 2,
    Double = 3,
    Vec2 = 4,
    Vec3 = 5,
    Bool = 6,
    FilePath = 7,
    Enum = 8,
    CustomString = 9,
};

enum class ParameterDefinitionFlag : int32_t {
    Default = 0,
    ReceiveOnChangeEvent = 1,
    ExpandedAtStart = 2,
    DisplayPercent = 3,
    SerializeAbsoluteCoordinate = 4,
    XCoordinate = 5,
    YCoordinate = 6,
    ZCoordinate = 7,
    NotAnimatable = 8,
    Skip = 9,
};

// Which component of a spatial scale applies to a value: 0 the whole value, 1 X, 2 Y, 3 Z.
enum class SpatialValueComponents : int32_t { Whole = 0, X = 1, Y = 2, Z = 3 };

// JSON name -> control type; throws qe::Exception 512 for an unknown name (names are
// case-sensitive).
ControlType GetControlTypeFromString(std::string_view name);

// JSON name -> flag; throws qe::Exception 512 for an unknown name.
ParameterDefinitionFlag GetParameterFlagFromString(std::string_view name);

// The value type a control yields.
ParameterValueType GetValueTypeOfControl(ControlType control);

} // namespace qe
