// The parts of the manager that walk the descriptions with values: host definition, defaults
// and the values JSON.
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Parameters/Custom/CustomBase.h"

#include "PluginBase/Parameters/ParameterDefiner.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"
#include "PluginBase/StringUtils.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace qe {
namespace {

using nlohmann::json;

// Splits one point into the host controls its settings ask for. Mode 0 is a single 3D point, mode
// 1 a 2D point for X and Y plus a slider for Z, and mode 2 three sliders. The components of
// `value` become the defaults: (10, 20, 5) in mode 1 gives a point at (10, 20) and a slider at 5.
// Any other mode defines nothing.
void DefinePoint3(ParameterDefiner& definer, const ParameterDescription& description, const glm::vec3& value)
{
    const auto& settings = description.GetSettings<ParameterPoint3Settings>();
    // The parts are descriptions with slider settings of their own, so the ranges and the
    // precision come from the part and not from the point that holds it.
    const auto defineSlider = [&definer](const ParameterDescription& slider, float defaultValue) {
        const auto& range = slider.GetSettings<ParameterFloatSliderSettings>();
        definer.DefineFloatSlider(slider, range.mValidMin, range.mValidMax, range.mDisplayMin, range.mDisplayMax,
                                  range.mPrecision, defaultValue);
    };
    switch (settings.mMode) {
    case 0:
        definer.DefinePoint3(description, value.x, value.y, value.z);
        break;
    case 1:
        definer.DefinePoint2(settings.mXY, value.x, value.y);
        defineSlider(settings.mZ, value.z);
        break;
    case 2:
        defineSlider(settings.mX, value.x);
        defineSlider(settings.mY, value.y);
        defineSlider(settings.mZ, value.z);
        break;
    default:
        break;
    }
}

// Mode 0 hands over the description alone, so `value` counts only in mode 1, where each axis
// becomes a separate angle with its own valid range. Any other mode defines nothing.
void DefineAngle3D(ParameterDefiner& definer, const ParameterDescription& description, const glm::vec3& value)
{
    const auto& settings = description.GetSettings<ParameterAngle3DSettings>();
    if (settings.mMode == 0) {
        definer.DefineAngle3D(description);
    } else if (settings.mMode == 1) {
        // Kept in X, Y, Z order, because `axis` picks both the part and the matching component of
        // `value`.
        const ParameterDescription* parts[] = {&settings.mX, &settings.mY, &settings.mZ};
        for (int axis = 0; axis < 3; ++axis) {
            const auto& range = parts[axis]->GetSettings<ParameterAngleSettings>();
            definer.DefineAngle(*parts[axis], range.mValidMin, range.mValidMax, value[axis]);
        }
    }
}

// One element of a values JSON, read and checked before anything is written.
struct PendingValue {
    // Position in mDescriptions, which is also the index the setter is given.
    int32_t mIndex;
    // The alternative held follows from the value type of the description at mIndex. Int and Enum
    // share int32_t, and FilePath and CustomString share the string.
    std::variant<int32_t, double, glm::vec3, bool, std::string> mValue;
};

} // namespace

// Walks the descriptions in list order, so that the group calls enclose the controls listed
// between them, and lets the control type choose the call. The defaults getter is dereferenced up
// front, so it must be set before this runs.
void ParametersManagerBase::Define(ParameterDefiner& definer) const
{
    const auto& defaults = *mDefaultValuesGetter;
    for (const auto& description : mDescriptions) {
        // An index of -1 marks a description that is not defined in the host. ApplyDefaultValues
        // still reaches it, since it walks without this filter.
        if (description.mParameterIndex == -1)
            continue;
        // Defaults are keyed by description index. The parameter index would not do, as it is -1
        // for every description kept from the host.
        const int32_t index = description.mDescriptionIndex;
        switch (description.mControl) {
        case ControlType::SourceClip: definer.DefineSource(description); break;
        case ControlType::Clip: definer.DefineClip(description); break;
        case ControlType::GroupBegin: definer.DefineGroupBegin(description); break;
        case ControlType::GroupEnd: definer.DefineGroupEnd(description); break;
        case ControlType::Color: definer.DefineColor(description); break;
        case ControlType::FilePath: definer.DefineFilePath(description); break;
        case ControlType::Camera3D: definer.DefineCamera3D(description); break;
        case ControlType::OutputDepth: definer.DefineOutputDepth(description); break;
        case ControlType::Button:
            definer.DefineButton(description, description.GetSettings<ParameterButtonCheckboxSettings>().mLabel);
            break;
        case ControlType::Checkbox:
            definer.DefineCheckbox(description, description.GetSettings<ParameterButtonCheckboxSettings>().mLabel);
            break;
        case ControlType::IntSlider: {
            const auto& range = description.GetSettings<ParameterIntSliderSettings>();
            definer.DefineIntSlider(description, range.mValidMin, range.mValidMax, range.mDisplayMin, range.mDisplayMax);
            break;
        }
        case ControlType::FloatSlider: {
            const auto& range = description.GetSettings<ParameterFloatSliderSettings>();
            definer.DefineFloatSlider(description, range.mValidMin, range.mValidMax, range.mDisplayMin,
                                      range.mDisplayMax, range.mPrecision, defaults.GetDouble(index));
            break;
        }
        case ControlType::Angle: {
            const auto& range = description.GetSettings<ParameterAngleSettings>();
            definer.DefineAngle(description, range.mValidMin, range.mValidMax, defaults.GetDouble(index));
            break;
        }
        case ControlType::Angle3D: DefineAngle3D(definer, description, defaults.GetRawVec3(index)); break;
        case ControlType::Point2: {
            const glm::vec2 value = defaults.GetRawVec2(index);
            definer.DefinePoint2(description, value.x, value.y);
            break;
        }
        case ControlType::Point3: DefinePoint3(definer, description, defaults.GetRawVec3(index)); break;
        case ControlType::Popup:
            definer.DefinePopup(description, description.GetSettings<ParameterPopupSettings>().mNames);
            break;
        case ControlType::Custom:
            definer.DefineCustom(description, description.GetSettings<ParameterCustomSettings>());
            break;
        }
    }
}

// Visits the descriptions of one group, or all of them when groupStart is -1. Otherwise groupStart
// must be the position of a GroupBegin, because depth counts up from zero there. With begins at 4
// and 6 and ends at 8 and 9, starting at 4 visits 4 to 8: depth goes 1, 2, 1 and reaches 0 at 9,
// where the walk stops without visiting that end.
template <class Visit>
void ParametersManagerBase::WalkGroup(int32_t groupStart, bool onlyHostParameters, Visit&& visit) const
{
    const auto start = static_cast<size_t>(groupStart == -1 ? 0 : groupStart);
    int32_t depth = 0;
    for (size_t i = start; i < mDescriptions.size(); ++i) {
        const auto& description = mDescriptions[i];
        // Skipped before the depth is counted, so the begin and the end of a group must agree on
        // whether they have a parameter index; otherwise the count would not return to zero at the
        // right end.
        if (onlyHostParameters && description.mParameterIndex == -1)
            continue;
        if (description.mControl == ControlType::GroupEnd) {
            --depth;
            // Over the whole list depth returns to zero after each top-level group, so only a walk
            // that started at a group may stop here.
            if (groupStart != -1 && depth == 0)
                return;
        } else if (description.mControl == ControlType::GroupBegin) {
            ++depth;
        }
        visit(description);
    }
}

// Copies the defaults into the setter for a group or, with -1, for everything, including
// descriptions the host does not know. The value type, not the control type, selects the accessor,
// so group markers need no special case as long as their type carries no value.
void ParametersManagerBase::ApplyDefaultValues(const ParameterValueSetter& setter, int32_t groupStart) const
{
    const auto& defaults = *mDefaultValuesGetter;
    WalkGroup(groupStart, false, [&](const ParameterDescription& description) {
        const int32_t index = description.mDescriptionIndex;
        switch (description.mValueType) {
        case ParameterValueType::Int: setter.SetInt(index, defaults.GetInt(index)); break;
        case ParameterValueType::Double: setter.SetDouble(index, defaults.GetDouble(index)); break;
        case ParameterValueType::Bool: setter.SetBool(index, defaults.GetBool(index)); break;
        case ParameterValueType::Enum: setter.SetEnumValue(index, defaults.GetEnumValue(index)); break;
        case ParameterValueType::Vec3: setter.SetRawVec3(index, defaults.GetRawVec3(index)); break;
        // A path is reset instead of being copied from the defaults getter.
        case ParameterValueType::FilePath: setter.ResetPath(index); break;
        case ParameterValueType::CustomString:
            setter.SetCustomString(index, description.GetSettings<ParameterCustomSettings>().mTypeName,
                                   defaults.GetCustomString(index));
            break;
        case ParameterValueType::None:
        case ParameterValueType::Clip:
        case ParameterValueType::Vec2:
            break;
        }
    });
}

// Returns an array of {"id", "value"} objects for the host parameters of a group, or of all groups
// with -1. Elements carry the unique ID and not the index, so LoadJson can still place them after
// descriptions have been added or reordered.
json ParametersManagerBase::DumpJson(const ParameterCurrentValueGetter& getter, int32_t groupStart) const
{
    // A custom value's text may be large, and memory may run short while the values are gathered:
    // they are held by a document, taken apart without allocating, until they are handed on, and
    // each is made in its place, so that no value made is destroyed as the library destroys it.
    boundedjson::Document values = boundedjson::Document::Holding(json::array());
    WalkGroup(groupStart, true, [&](const ParameterDescription& description) {
        const ParameterValueType type = description.mValueType;
        // Left out before an element is made, since LoadJson expects a "value" in each element
        // whose ID it knows.
        if (type == ParameterValueType::None || type == ParameterValueType::Clip || type == ParameterValueType::Vec2)
            return;
        const int32_t index = description.mDescriptionIndex;
        // The reference stays good only until the next element is appended, which may move the
        // array; it is used within this one visit.
        json& element = values.Root().emplace_back(json::value_t::object);
        element["id"] = description.mUniqueID;
        json& value = element["value"];
        switch (type) {
        case ParameterValueType::Int: value = getter.GetInt(index); break;
        case ParameterValueType::Double: value = getter.GetDouble(index); break;
        case ParameterValueType::Vec3: {
            const glm::vec3 vector = getter.GetRawVec3(index);
            value = json::array();
            for (const float coordinate : {vector.x, vector.y, vector.z})
                value.push_back(coordinate);
            break;
        }
        case ParameterValueType::Bool: value = getter.GetBool(index); break;
        case ParameterValueType::FilePath: value = PathToUTF8(getter.GetFilePath(index)); break;
        case ParameterValueType::Enum: value = getter.GetEnumValue(index); break;
        // The custom text is itself JSON and is embedded as structure, not as a quoted string.
        // LoadJson turns it back into text with dump(), so spacing may differ after a round trip.
        case ParameterValueType::CustomString: value = boundedjson::Parse(getter.GetCustomString(index)); break;
        case ParameterValueType::None:
        case ParameterValueType::Clip:
        case ParameterValueType::Vec2:
            break;
        }
    });
    return values.TakeRoot();
}

// Works in two passes: the first looks up and converts each element into `pending`, the second
// hands the results to the setter in the same order. If an ID occurs twice, both values are set
// and the later one stays.
void ParametersManagerBase::LoadJson(const ParameterValueSetter& setter, const json& values) const
{
    // Null and {} both mean that nothing was saved, and leave the parameters as they are. Any
    // other value that is not an array makes get_ref throw below.
    if (values.is_null() || (values.is_object() && values.empty()))
        return;
    // Every element is converted first, so that a value of the wrong type fails the whole load
    // instead of leaving the parameters half changed.
    std::vector<PendingValue> pending;
    for (const auto& element : values.get_ref<const json::array_t&>()) {
        // A missing "id" throws, but an unknown one is skipped, so values saved with parameters
        // that no longer exist still load.
        const auto found = mIndexByUniqueID.find(element.at("id").get<int32_t>());
        if (found == mIndexByUniqueID.end())
            continue;
        const auto& description = mDescriptions[static_cast<size_t>(found->second)];
        const json& value = element.at("value");
        switch (description.mValueType) {
        // The JSON library converts between number types here, so 2.7 is read as 2, while a string
        // throws.
        case ParameterValueType::Int:
        case ParameterValueType::Enum: pending.push_back({found->second, value.get<int32_t>()}); break;
        case ParameterValueType::Double: pending.push_back({found->second, value.get<double>()}); break;
        case ParameterValueType::Vec3:
            // Fewer than three coordinates throw out of at(); further ones are ignored.
            pending.push_back({found->second, glm::vec3(value.at(0).get<float>(), value.at(1).get<float>(),
                                                        value.at(2).get<float>())});
            break;
        case ParameterValueType::Bool: pending.push_back({found->second, value.get<bool>()}); break;
        case ParameterValueType::FilePath: pending.push_back({found->second, value.get<std::string>()}); break;
        case ParameterValueType::CustomString: {
            // Read as a value of its type reads it, so that a text the value cannot take fails the
            // load before anything is set too.
            std::string text = value.dump();
            // The object made here only serves to try the text and is dropped at once; the text
            // itself is what gets stored.
            CreatePluginBaseCustomByType(description.GetSettings<ParameterCustomSettings>().mTypeName)->FromString(text);
            pending.push_back({found->second, std::move(text)});
            break;
        }
        case ParameterValueType::None:
        case ParameterValueType::Clip:
        case ParameterValueType::Vec2:
            break;
        }
    }
    // The same value type that chose the variant's alternative above chooses the std::get here. A
    // type added to one switch must be added to the other with the same alternative, or std::get
    // throws with some values already set.
    for (const auto& [index, value] : pending) {
        const auto& description = mDescriptions[static_cast<size_t>(index)];
        switch (description.mValueType) {
        case ParameterValueType::Int: setter.SetInt(index, std::get<int32_t>(value)); break;
        case ParameterValueType::Enum: setter.SetEnumValue(index, std::get<int32_t>(value)); break;
        case ParameterValueType::Double: setter.SetDouble(index, std::get<double>(value)); break;
        case ParameterValueType::Vec3: setter.SetRawVec3(index, std::get<glm::vec3>(value)); break;
        case ParameterValueType::Bool: setter.SetBool(index, std::get<bool>(value)); break;
        case ParameterValueType::FilePath: setter.SetPath(index, UTF8ToPath(std::get<std::string>(value))); break;
        case ParameterValueType::CustomString:
            setter.SetCustomString(index, description.GetSettings<ParameterCustomSettings>().mTypeName,
                                   std::get<std::string>(value));
            break;
        default:
            break;
        }
    }
}

} // namespace qe
