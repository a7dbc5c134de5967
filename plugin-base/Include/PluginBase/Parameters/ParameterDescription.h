#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Parameters/ParameterTypes.h"

#include "ae/Effect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qe {

class InteractBase;
class ArbHandlerBaseAE;

// The per-control settings of a description; the classes below derive from it.
class ParameterSettings {
public:
    virtual ~ParameterSettings() = default;
};

// How a custom parameter is edited on screen: the editor's factory (called with the
// description index) and the size in pixels of the control's area in the effect controls.
struct ParameterInteractInfo {
    std::function<UniquePtr<InteractBase>(int32_t)> mCreateInteract;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    bool mCreateEditor = false;
};

// One described parameter: one entry of the description's "parameters" list, or a sub-control
// of a composite entry (which carries its parent's description index).
struct ParameterDescription {
    int32_t mDescriptionIndex = -1;
    ControlType mControl = ControlType::SourceClip;
    ParameterValueType mValueType = ParameterValueType::None;
    int32_t mParameterIndex = -1; // host parameter index; -1 when the host has none
    int32_t mUniqueID = 0;
    std::string mIdText;          // mUniqueID in decimal
    std::vector<ParameterDefinitionFlag> mFlags;
    std::string mExtra;           // "extra" as JSON text, empty when absent
    std::string mFullName;
    std::string mHint;
    std::string mScriptName;
    std::optional<ParameterInteractInfo> mInteractInfo;
    UniquePtr<ParameterSettings> mSettings; // null for controls without settings

    bool HasFlag(ParameterDefinitionFlag flag) const;

    // Stores `first` as the host index and returns the next free one: first + 3 for an Angle3D,
    // first + 2 for a Point3 in mode 1, first + 1 otherwise. Throws qe::Exception 512
    // "Unexpected Point3 config." for a Point3 of another mode than 0 or 1.
    int32_t AssignParameterIndex(int32_t first);

    // The settings as the class the control requires; std::bad_cast when they are not.
    template <class Settings>
    const Settings& GetSettings() const
    {
        return dynamic_cast<const Settings&>(*mSettings);
    }
};

struct ParameterIntSliderSettings : ParameterSettings {
    int32_t mValidMin = INT32_MIN;
    int32_t mValidMax = INT32_MAX;
    int32_t mDisplayMin = 0;
    int32_t mDisplayMax = 0;
};

struct ParameterFloatSliderSettings : ParameterSettings {
    double mValidMin = -1.7976931348623157e308;
    double mValidMax = 1.7976931348623157e308;
    double mDisplayMin = 0.0;
    double mDisplayMax = 0.0;
    int32_t mPrecision = 1;
};

struct ParameterAngleSettings : ParameterSettings {
    double mValidMin = -1.7976931348623157e308;
    double mValidMax = 1.7976931348623157e308;
};

// Mode 0: one native 3D angle (three host indices); mode 1: three Angle sub-controls.
struct ParameterAngle3DSettings : ParameterSettings {
    int32_t mMode = 1;
    ParameterDescription mX;
    ParameterDescription mY;
    ParameterDescription mZ;
};

// Mode 0: one native 3D point; mode 1: a 2D point and a Z slider; mode 2: three sliders.
struct ParameterPoint3Settings : ParameterSettings {
    int32_t mMode = 0;
    ParameterDescription mXY;
    ParameterDescription mX;
    ParameterDescription mY;
    ParameterDescription mZ;
};

struct ParameterButtonCheckboxSettings : ParameterSettings {
    std::string mLabel;
};

struct ParameterPopupSettings : ParameterSettings {
    std::vector<std::string> mNames;
};

// Filled by the custom type's registration: its name, a maker of a new host handle holding a
// default value (the caller owns the handle) and the type's arbitrary-data handler.
struct ParameterCustomSettings : ParameterSettings {
    std::string mTypeName;
    std::function<PF_Handle()> mMakeDefaultValue;
    ArbHandlerBaseAE* mArbHandler = nullptr;
};

} // namespace qe
