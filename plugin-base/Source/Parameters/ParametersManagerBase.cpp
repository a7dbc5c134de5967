/*
 * Builds the table of parameters from the plugin's JSON description and answers lookups in it by
 * numeric id, text id or host index. Custom parameter types must be registered before Init, which
 * loads each entry, stores its default value, gives host indices to the entries that are not
 * skipped, and creates the packer last. The maps all hold positions in the one description table,
 * and the parts of a composite lead to the position of the composite. Registered callbacks are
 * kept here too and run when the interface is refreshed or a parameter changes.
 */
#include "PluginBase/Parameters/ParametersManagerBase.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/CustomParameterRegistration.h"
#include "PluginBase/Parameters/ParameterDefiner.h"
#include "PluginBase/Parameters/ParameterInitialProperties.h"
#include "PluginBase/Parameters/ParameterPacker.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace qe {
namespace {

using nlohmann::json;

// In this host the interface and the application are both named "AE"; the build configuration
// whose parameters exist is "Release".
constexpr std::string_view kHostName = "AE";
constexpr std::string_view kConfigurationName = "Release";

// A skip list's elements must be strings; null counts as an empty list.
std::vector<std::string> ReadNames(const json& list)
{
    std::vector<std::string> names;
    if (list.is_null())
        return names;
    // get_ref throws if the list is not an array, and get throws on an element that is not a
    // string, so a malformed list stops loading instead of being read as empty.
    for (const auto& element : list.get_ref<const json::array_t&>())
        names.push_back(element.get<std::string>());
    return names;
}

bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A list that negates this host keeps the entry; with plain names only a plain "AE" skips it;
// a list of negated names only (or an empty one) skips it.
bool SkippedByEditor(const std::vector<std::string>& names)
{
    // Examples: ["!AE", "X"] keeps the entry, ["AE"] skips it, ["X"] keeps it, ["!X"] and [] skip
    // it.
    bool hasPlain = false;
    bool plainHost = false;
    for (const auto& name : names) {
        // An empty name has no first character to look at, so it is tested first and counts as a
        // plain name.
        if (!name.empty() && name.front() == '!') {
            // Returns at once, so the negation wins wherever it stands: ["AE", "!AE"] keeps the
            // entry.
            if (std::string_view(name).substr(1) == kHostName)
                return false;
        } else {
            hasPlain = true;
            plainHost = plainHost || name == kHostName;
        }
    }
    return hasPlain ? plainHost : true;
}

bool IsSkipped(const json& entry)
{
    // The entry is const, and operator[] on a const object needs the key to exist, hence contains
    // before each access. One match among the three lists is enough. A missing skipEditor keeps
    // the entry, while one that is present but null or empty skips it; for the other two lists
    // empty and missing mean the same.
    if (entry.contains("skipAPI") && Contains(ReadNames(entry["skipAPI"]), kHostName))
        return true;
    if (entry.contains("skipEditor") && SkippedByEditor(ReadNames(entry["skipEditor"])))
        return true;
    return entry.contains("skipConfigs") && Contains(ReadNames(entry["skipConfigs"]), kConfigurationName);
}

void AddSkip(ParameterDescription& description)
{
    if (!description.HasFlag(ParameterDefinitionFlag::Skip))
        description.mFlags.push_back(ParameterDefinitionFlag::Skip);
}

// A key counts only when the entry is an object holding it.
const json* Find(const json& entry, const char* key)
{
    if (!entry.is_object())
        return nullptr;
    const auto found = entry.find(key);
    return found != entry.end() ? &*found : nullptr;
}

// Values are wrapped in an object: {"validMax": {"value": 10}} yields 10. A missing key yields the
// fallback, but a key that is present without "value", or is null, throws. T is taken from the
// fallback, so 0 reads an integer and 0.0 a double.
template <class T>
T ValueOr(const json& entry, const char* key, T fallback)
{
    const json* found = Find(entry, key);
    return found ? found->at("value").get<T>() : fallback;
}

bool IsTrue(const json& entry, const char* key)
{
    return ValueOr(entry, key, false);
}

} // namespace

ParametersManagerBase::ParametersManagerBase()
{
    // Runs while just the base part of the object exists, so a virtual call on the manager from in
    // there would not reach a derived class.
    RegisterFrameworkCustomParameters(*this);
}

ParametersManagerBase::~ParametersManagerBase() = default;

void ParametersManagerBase::Init()
{
    // Held while every description is made, which may find memory short: taken apart without allocating.
    const boundedjson::Document description(GetJsonDescription());
    const json& document = description.Root();
    const json& entries = document.at("parameters");
    // Has to exist before the loop, since StoreDefault writes into it for each entry.
    mDefaultValuesGetter = MakeUnique<ParameterDefaultValueGetter>(*this, SpatialValues{});
    // Room for all entries up front means emplace_back does not move earlier descriptions during
    // the loop, so references handed to custom callbacks stay valid.
    mDescriptions.reserve(entries.size());
    for (const auto& entry : entries.get_ref<const json::array_t&>()) {
        // Taken before emplace_back, so it equals the position the new description gets.
        const auto index = static_cast<int32_t>(mDescriptions.size());
        LoadDesc(mDescriptions.emplace_back(), entry, index);
        StoreDefault(mDescriptions.back(), entry);
    }
    // Must follow the loop, because StoreDefault can still add the Skip flag, and a skipped entry
    // must not take up a host index.
    AssignParameterIndices();
    // The document belongs to the local object above and is gone when Init returns, so a reference
    // to it must not be kept beyond that.
    mPacker = MakeUnique<ParameterPacker>(*this, document);
}

void ParametersManagerBase::Cleanup() {}

// Also called by LoadSettings for the parts of a composite, with the index of the composite. The
// parts have no place of their own in mDescriptions, so their ids lead to the composite that
// contains them. Fields read with at() are required, for parts as well, and throw when missing.
void ParametersManagerBase::LoadDesc(ParameterDescription& description, const json& entry, int32_t descriptionIndex)
{
    description.mControl = GetControlTypeFromString(entry.at("control").get<std::string>());
    description.mValueType = GetValueTypeOfControl(description.mControl);
    description.mUniqueID = entry.at("uniqueID").get<int32_t>();
    description.mIdText = std::to_string(description.mUniqueID);
    description.mFullName = entry.at("fullName").get<std::string>();
    description.mHint = entry.at("hint").get<std::string>();
    description.mScriptName = entry.at("scriptName").get<std::string>();
    description.mDescriptionIndex = descriptionIndex;
    RegisterIds(description, descriptionIndex);

    // A null list of flags is accepted and counts as none.
    if (const json* flags = Find(entry, "flags"); flags && !flags->is_null()) {
        const auto& names = flags->get_ref<const json::array_t&>();
        description.mFlags.resize(names.size());
        std::transform(names.begin(), names.end(), description.mFlags.begin(), [](const json& name) {
            return GetParameterFlagFromString(name.get<std::string>());
        });
    }
    // Kept as text, so it outlives the document. An indent of 0 still puts line breaks between
    // elements; dump() without an argument would give a single line.
    if (const json* extra = Find(entry, "extra"))
        description.mExtra = extra->dump(0);
    // Comes after the flags are read, as filling mFlags above would overwrite or drop a Skip added
    // earlier. Loading goes on for a skipped entry: it keeps its settings and default and can be
    // found by id, but gets no host index.
    if (IsSkipped(entry))
        AddSkip(description);
    // Last, so that the callbacks of custom parameters see a description with its ids, flags and
    // extra text filled in.
    LoadSettings(description, entry, descriptionIndex);
}

void ParametersManagerBase::RegisterIds(const ParameterDescription& description, int32_t descriptionIndex)
{
    // Unique ids identify parameters in saved projects and copied values: one id naming two
    // parameters would silently send values to the wrong one.
    const auto [existing, inserted] = mIndexByUniqueID.emplace(description.mUniqueID, descriptionIndex);
    // Parts of composites share this map, so the X slider of an angle cannot reuse the id of
    // another parameter either.
    if (!inserted)
        QE_THROW(kErrInternalStructDamaged, "Parameter numeric id {} of description {} is already used by description {}",
                 description.mUniqueID, descriptionIndex, existing->second);
    mIndexByIdText.emplace(description.mIdText, descriptionIndex);
}

void ParametersManagerBase::LoadSettings(ParameterDescription& description, const json& entry, int32_t descriptionIndex)
{
    switch (description.mControl) {
    case ControlType::Button:
    case ControlType::Checkbox: {
        auto settings = MakeUnique<ParameterButtonCheckboxSettings>();
        // The type is named because a bare "" would make T a character pointer.
        settings->mLabel = ValueOr<std::string>(entry, "label", "");
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::IntSlider: {
        auto settings = MakeUnique<ParameterIntSliderSettings>();
        // The fallback is the value the new settings object starts with, so a missing limit leaves
        // that default in place. The display limits below are required instead.
        settings->mValidMin = ValueOr(entry, "validMin", settings->mValidMin);
        settings->mValidMax = ValueOr(entry, "validMax", settings->mValidMax);
        settings->mDisplayMin = entry.at("displayMin").at("value").get<int32_t>();
        settings->mDisplayMax = entry.at("displayMax").at("value").get<int32_t>();
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::FloatSlider: {
        auto settings = MakeUnique<ParameterFloatSliderSettings>();
        settings->mValidMin = ValueOr(entry, "validMin", settings->mValidMin);
        settings->mValidMax = ValueOr(entry, "validMax", settings->mValidMax);
        settings->mDisplayMin = entry.at("displayMin").at("value").get<double>();
        settings->mDisplayMax = entry.at("displayMax").at("value").get<double>();
        // ValueOr would throw on a key that is present but null, so null is tested apart and keeps
        // the default precision.
        if (const json* precision = Find(entry, "precision"); precision && !precision->is_null())
            settings->mPrecision = precision->at("value").get<int32_t>();
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::Angle: {
        auto settings = MakeUnique<ParameterAngleSettings>();
        settings->mValidMin = ValueOr(entry, "validMin", settings->mValidMin);
        settings->mValidMax = ValueOr(entry, "validMax", settings->mValidMax);
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::Angle3D: {
        auto settings = MakeUnique<ParameterAngle3DSettings>();
        // Angles are loaded as three sliders. Readers, the setter and AssignParameterIndices all
        // go by this mode, so it must agree with the controls the host is given.
        settings->mMode = 1;
        LoadDesc(settings->mX, entry.at("xControl"), descriptionIndex);
        LoadDesc(settings->mY, entry.at("yControl"), descriptionIndex);
        LoadDesc(settings->mZ, entry.at("zControl"), descriptionIndex);
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::Point3: {
        auto settings = MakeUnique<ParameterPoint3Settings>();
        // Mode 0 treats the point as one control. The four parts are loaded all the same, which
        // makes their ids known, but AssignParameterIndices gives them no host index in this mode.
        settings->mMode = 0;
        LoadDesc(settings->mXY, entry.at("xyControl"), descriptionIndex);
        LoadDesc(settings->mX, entry.at("xControl"), descriptionIndex);
        LoadDesc(settings->mY, entry.at("yControl"), descriptionIndex);
        LoadDesc(settings->mZ, entry.at("zControl"), descriptionIndex);
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::Popup: {
        auto settings = MakeUnique<ParameterPopupSettings>();
        for (const auto& name : entry.at("enum").at("value").get_ref<const json::array_t&>())
            settings->mNames.push_back(name.get<std::string>());
        description.mSettings = std::move(settings);
        return;
    }
    case ControlType::Custom: {
        const auto typeName = entry.at("valueType").get<std::string>();
        const auto found = mCustomParameters.find(typeName);
        if (found == mCustomParameters.end())
            QE_THROW(kErrInternalStructDamaged, "Failed to find custom parameter of type \"{}\"", typeName);
        const CustomParameterInfo& info = found->second;
        // The interact info and the loader are optional, whereas mMakeSettings is called without a
        // test and has to be set. The loader comes last, when both results are already stored in
        // the description it receives.
        if (info.mMakeInteractInfo)
            description.mInteractInfo = info.mMakeInteractInfo(description, entry);
        description.mSettings = info.mMakeSettings(description, entry);
        if (info.mLoader)
            info.mLoader(*this, description, entry);
        return;
    }
    default:
        return;
    }
}

// Called for table entries but not for the parts of a composite: the default of an angle or a
// point comes from the composite's own entry. Apart from Custom, a missing default becomes zero,
// false or a zero vector.
void ParametersManagerBase::StoreDefault(const ParameterDescription& description, const json& entry)
{
    auto& defaults = *mDefaultValuesGetter;
    const int32_t index = description.mDescriptionIndex;
    const auto component = [&entry](const char* key) { return ValueOr(entry, key, 0.0f); };
    switch (description.mControl) {
    case ControlType::IntSlider:
        defaults.SetDefaultInt(index, ValueOr(entry, "default", 0));
        break;
    case ControlType::FloatSlider:
    case ControlType::Angle:
        defaults.SetDefaultDouble(index, ValueOr(entry, "default", 0.0));
        break;
    case ControlType::Angle3D:
        defaults.SetDefaultVec3(index, {component("defaultX"), component("defaultY"), component("defaultZ")});
        break;
    case ControlType::Color:
        defaults.SetDefaultVec3(index, {component("defaultRed"), component("defaultGreen"), component("defaultBlue")});
        break;
    case ControlType::Point2:
        defaults.SetDefaultVec2(index, {component("defaultX"), component("defaultY")});
        break;
    case ControlType::Point3:
        // The tests run in order, so defaultCameraOffset wins if both flags are true, and either
        // flag makes defaultX, defaultY and defaultZ irrelevant.
        if (IsTrue(entry, "defaultCameraOffset"))
            defaults.SetDefaultVec3(index, {0.5f, 0.5f, 0.0f});
        else if (IsTrue(entry, "defaultCameraPosition"))
            defaults.SetDefaultVec3(index, glm::vec3(0.0f));
        else
            defaults.SetDefaultVec3(index, {component("defaultX"), component("defaultY"), component("defaultZ")});
        break;
    case ControlType::Checkbox:
        defaults.SetDefaultBool(index, ValueOr(entry, "default", false));
        break;
    case ControlType::Popup:
        defaults.SetDefaultEnumValue(index, ValueOr(entry, "default", 0));
        break;
    case ControlType::Custom:
        // The whole "default" node is stored as JSON text, including a "value" wrapper if there is
        // one, and the key is required here.
        defaults.SetDefaultCustomString(index, entry.at("default").dump());
        break;
    case ControlType::OutputDepth:
        // The description parameter is const, so the flag is set through the table. This is why
        // indices are assigned after all defaults are stored.
        AddSkip(mDescriptions[static_cast<size_t>(index)]);
        break;
    default:
        break;
    }
}

// Walks the table in order and numbers what the host will hold. If each control takes one index, a
// float slider, an angle with three sliders and a checkbox get 1, then 2, 3 and 4, then 5. Entries
// with the Skip flag leave no gap.
void ParametersManagerBase::AssignParameterIndices()
{
    mNextParameterIndex = 0;
    // Host index 0 is the host's own input layer; a leading SourceClip describes it.
    if (!mDescriptions.empty() && mDescriptions.front().mControl != ControlType::SourceClip)
        mNextParameterIndex = 1;
    // AssignParameterIndex returns the next free index, which may lie more than one further on.
    // Just the first index is registered, so a control that needs the others mapped has to add
    // them itself, as the mode 0 angle does below.
    const auto assign = [this](ParameterDescription& target, int32_t descriptionIndex) {
        const int32_t first = mNextParameterIndex;
        mNextParameterIndex = target.AssignParameterIndex(first);
        RegisterParameterIndex(first, descriptionIndex);
        return first;
    };
    for (auto& description : mDescriptions) {
        if (description.HasFlag(ParameterDefinitionFlag::Skip))
            continue;
        const int32_t index = description.mDescriptionIndex;
        if (description.mControl == ControlType::Point3) {
            auto& settings = dynamic_cast<ParameterPoint3Settings&>(*description.mSettings);
            if (settings.mMode == 0) {
                assign(description, index);
            } else if (settings.mMode == 1) {
                // The composite takes the index of its first part. Without one of its own it could
                // stay at -1, and the setter would silently drop writes to it.
                description.mParameterIndex = assign(settings.mXY, index);
                assign(settings.mZ, index);
            } else if (settings.mMode == 2) {
                description.mParameterIndex = assign(settings.mX, index);
                assign(settings.mY, index);
                assign(settings.mZ, index);
            }
        } else if (description.mControl == ControlType::Angle3D) {
            auto& settings = dynamic_cast<ParameterAngle3DSettings&>(*description.mSettings);
            if (settings.mMode == 0) {
                assign(description, index);
                // assign has registered the first index; the two after it must lead to this angle
                // as well.
                RegisterParameterIndex(description.mParameterIndex + 1, index);
                RegisterParameterIndex(description.mParameterIndex + 2, index);
            } else if (settings.mMode == 1) {
                description.mParameterIndex = assign(settings.mX, index);
                assign(settings.mY, index);
                assign(settings.mZ, index);
            }
        } else {
            assign(description, index);
        }
    }
}

void ParametersManagerBase::RegisterParameterIndex(int32_t parameterIndex, int32_t descriptionIndex)
{
    // emplace does not replace an existing entry, so the first description registered for an index
    // keeps it.
    mIndexByParameterIndex.emplace(parameterIndex, descriptionIndex);
}

void ParametersManagerBase::RegisterCustomParameter(const std::string& typeName, CustomParameterInfo info)
{
    // A second registration under the same name replaces the first, so a plugin can override a
    // type, as long as it does so before Init.
    mCustomParameters[typeName] = std::move(info);
}

void ParametersManagerBase::RegisterParameterChangedHandler(int32_t descriptionIndex, ChangedHandler handler)
{
    // Unlike custom types, a second handler is refused, since a parameter has room for one and
    // replacing it would silently lose the first.
    if (!mChangedHandlers.emplace(descriptionIndex, std::move(handler)).second)
        QE_THROW(kErrInternalStructDamaged, "UpdateUI handler for parameter {} already registered", descriptionIndex);
}

void ParametersManagerBase::RegisterUIFunction(UIFunction function)
{
    mUIFunctions.push_back(std::move(function));
}

void ParametersManagerBase::AddInteractFactory(InteractFactory factory)
{
    mInteractFactories.push_back(std::move(factory));
}

void ParametersManagerBase::UpdateUI(const ParameterCurrentValueGetter& getter, ParameterProperties& properties)
{
    // Functions run in the order they were registered, so a later one can override properties set
    // by an earlier one.
    for (const auto& function : mUIFunctions)
        function(getter, properties);
}

void ParametersManagerBase::ParameterChanged(const ParameterCurrentValueGetter& getter,
                                             const ParameterValueSetter& setter, int32_t descriptionIndex)
{
    // A parameter without a handler is normal and nothing happens.
    if (const auto found = mChangedHandlers.find(descriptionIndex); found != mChangedHandlers.end())
        found->second(getter, setter, descriptionIndex);
}

const ParameterDescription& ParametersManagerBase::GetDescriptionByNumId(int32_t uniqueID) const
{
    const auto found = mIndexByUniqueID.find(uniqueID);
    if (found == mIndexByUniqueID.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to find a parameter description by a parameter numeric id {}", uniqueID);
    if (found->second < 0 || static_cast<size_t>(found->second) >= mDescriptions.size())
        QE_THROW(kErrInternalStructDamaged, "Unexpected parameter index {}", found->second);
    return mDescriptions[static_cast<size_t>(found->second)];
}

bool ParametersManagerBase::HasParameterWithNumId(int32_t uniqueID) const
{
    // True for parts of composites and for skipped entries too, as both register their ids while
    // loading.
    return mIndexByUniqueID.contains(uniqueID);
}

// The index of a part yields its composite: in the example at AssignParameterIndices, index 3 is
// the Y slider and returns the angle. Host index 0 is found just when the table starts with a
// SourceClip.
const ParameterDescription& ParametersManagerBase::GetDescriptionByParameterIndex(int32_t parameterIndex) const
{
    const auto found = mIndexByParameterIndex.find(parameterIndex);
    if (found == mIndexByParameterIndex.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to find a parameter description by a parameter index {}",
                 parameterIndex);
    return mDescriptions[static_cast<size_t>(found->second)];
}

const ParameterDescription& ParametersManagerBase::GetDescriptionByStrId(std::string_view idText) const
{
    // The text must match what std::to_string produced, so "42" is found and "042" is not.
    const auto found = mIndexByIdText.find(std::string(idText));
    if (found == mIndexByIdText.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to find a parameter description by a parameter string id {}", idText);
    return mDescriptions[static_cast<size_t>(found->second)];
}

// Needs Init to have run, as the default values getter is created there. The UI functions see the
// stored defaults, so the initial properties agree with what a fresh set of parameters shows.
UniquePtr<ParameterInitialProperties> ParametersManagerBase::MakeInitialProperties()
{
    auto properties = MakeUnique<ParameterInitialProperties>(*this);
    UpdateUI(*mDefaultValuesGetter, *properties);
    return properties;
}

} // namespace qe
