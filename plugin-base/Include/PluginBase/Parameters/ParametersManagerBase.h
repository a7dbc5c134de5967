#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Parameters/ParameterDefaultValueGetter.h"
#include "PluginBase/Parameters/ParameterDescription.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qe {

class InteractBase;
class ParameterDefiner;
class ParameterInitialProperties;
class ParameterPacker;
class ParameterProperties;
class ParameterValueSetter;

// The parameter model of the plug-in: every description of the embedded JSON description, the
// lookups by unique id and host index, the defaults, the registered custom value types, the UI
// rules, the change handlers and the interact factories. The effect derives its own manager,
// which supplies the description text. Everything is registered during construction and Init
// (global setup); afterwards the manager is only read, from any thread, without locks.
class ParametersManagerBase {
public:
    using UIFunction = std::function<void(const ParameterCurrentValueGetter&, ParameterProperties&)>;
    using ChangedHandler =
        std::function<void(const ParameterCurrentValueGetter&, const ParameterValueSetter&, int32_t)>;
    using InteractFactory = std::function<UniquePtr<InteractBase>()>;

    struct CustomParameterInfo {
        std::function<ParameterInteractInfo(const ParameterDescription&, const nlohmann::json&)> mMakeInteractInfo;
        std::function<UniquePtr<ParameterCustomSettings>(const ParameterDescription&, const nlohmann::json&)>
            mMakeSettings;
        std::function<void(ParametersManagerBase&, const ParameterDescription&, const nlohmann::json&)> mLoader;
    };

    // Registers the custom value types "Ramp" and "Gradient".
    ParametersManagerBase();
    virtual ~ParametersManagerBase();

    ParametersManagerBase(const ParametersManagerBase&) = delete;
    ParametersManagerBase& operator=(const ParametersManagerBase&) = delete;

    // Parses the description and builds the model. Throws the JSON library's errors for a text
    // that is not JSON or an entry with a missing key or a value of the wrong type, and
    // qe::Exception 512 for unknown names and for a unique id used twice.
    virtual void Init();
    virtual void Cleanup();
    // Defines every description that has a host index, in description order.
    virtual void Define(ParameterDefiner& definer) const;
    // Runs the UI functions in registration order.
    virtual void UpdateUI(const ParameterCurrentValueGetter& getter, ParameterProperties& properties);
    // Runs the change handler of a description index, if one is registered.
    virtual void ParameterChanged(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                  int32_t descriptionIndex);
    virtual std::string GetJsonDescription() const = 0;

    // Registering a type name again replaces its callables.
    void RegisterCustomParameter(const std::string& typeName, CustomParameterInfo info);
    // Throws qe::Exception 512 when the index has a handler already; the first one stays.
    void RegisterParameterChangedHandler(int32_t descriptionIndex, ChangedHandler handler);
    void RegisterUIFunction(UIFunction function);
    void AddInteractFactory(InteractFactory factory);
    // Whether the plug-in offers a colour picker dialog (set before Init): without one, each
    // gradient's active key is tied to its Color parameter.
    void SetHasColorPicker(bool hasColorPicker) { mHasColorPicker = hasColorPicker; }
    bool HasColorPicker() const { return mHasColorPicker; }
    const std::vector<InteractFactory>& GetInteractFactories() const { return mInteractFactories; }

    const std::vector<ParameterDescription>& GetDescriptions() const { return mDescriptions; }
    // The first host index that Init left free.
    int32_t GetNextParameterIndex() const { return mNextParameterIndex; }

    // A sub-control's id yields its composite. Throws qe::Exception 512 for an unknown id.
    const ParameterDescription& GetDescriptionByNumId(int32_t uniqueID) const;
    bool HasParameterWithNumId(int32_t uniqueID) const;
    // Throws qe::Exception 512 for a host index that Init did not assign.
    const ParameterDescription& GetDescriptionByParameterIndex(int32_t parameterIndex) const;
    // Throws qe::Exception 512 for a text that is not a registered id.
    const ParameterDescription& GetDescriptionByStrId(std::string_view idText) const;

    const ParameterDefaultValueGetter& GetDefaultValuesGetter() const { return *mDefaultValuesGetter; }
    // The packs of the description, made by Init.
    const ParameterPacker& GetParameterPacker() const { return *mPacker; }

    // The properties before the host has any, after the UI rules ran on the defaults.
    UniquePtr<ParameterInitialProperties> MakeInitialProperties();

    // Writes the defaults of all parameters (groupStart -1) or of the group whose opener has the
    // description index groupStart, nested groups included.
    void ApplyDefaultValues(const ParameterValueSetter& setter, int32_t groupStart) const;
    // The values JSON ([{"id": uniqueID, "value": ...}, ...]) of all parameters or of one group.
    nlohmann::json DumpJson(const ParameterCurrentValueGetter& getter, int32_t groupStart) const;
    // Applies a values JSON; unknown ids are skipped. The whole document is read before anything
    // is written, so a value of the wrong type (the JSON library's error) changes nothing.
    void LoadJson(const ParameterValueSetter& setter, const nlohmann::json& values) const;

protected:
    // Fills one default-constructed description from one entry of the description.
    void LoadDesc(ParameterDescription& description, const nlohmann::json& entry, int32_t descriptionIndex);

private:
    void RegisterIds(const ParameterDescription& description, int32_t descriptionIndex);
    void LoadSettings(ParameterDescription& description, const nlohmann::json& entry, int32_t descriptionIndex);
    void StoreDefault(const ParameterDescription& description, const nlohmann::json& entry);
    void AssignParameterIndices();
    void RegisterParameterIndex(int32_t parameterIndex, int32_t descriptionIndex);
    template <class Visit>
    void WalkGroup(int32_t groupStart, bool onlyHostParameters, Visit&& visit) const;

    std::vector<ParameterDescription> mDescriptions;
    UniquePtr<ParameterPacker> mPacker;
    int32_t mNextParameterIndex = 0;
    std::unordered_map<int32_t, int32_t> mIndexByUniqueID;
    std::unordered_map<std::string, int32_t> mIndexByIdText;
    std::unordered_map<int32_t, int32_t> mIndexByParameterIndex;
    UniquePtr<ParameterDefaultValueGetter> mDefaultValuesGetter;
    std::vector<InteractFactory> mInteractFactories;
    bool mHasColorPicker = true;
    std::unordered_map<std::string, CustomParameterInfo> mCustomParameters;
    std::vector<UIFunction> mUIFunctions;
    std::unordered_map<int32_t, ChangedHandler> mChangedHandlers;
};

} // namespace qe
