#pragma once

#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParameterValueSetter.h"

#include "ae/Effect.h"

namespace qe {

// The host's readers and writers of parameter values and properties. They convert between the
// host's encodings (16.16 fixed point, degrees, percent, popups from 1, 8-bit colour,
// downsampled points) and the plug-in's (radians, fractions, choices from 0, colour in 0..1,
// full-resolution points). All of them live for one host call and use that call's parameter
// array (index 0 is the effect's input layer) and host context; they are used only for
// descriptions that have a host index and throw qe::Exception 513 for others.

// Reads the parameter records the host passed with the current call.
class ParameterCurrentValueGetterAE final : public ParameterCurrentValueGetter {
public:
    ParameterCurrentValueGetterAE(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                                  PF_ParamDef** params);

protected:
    int32_t DoGetInt(const ParameterDescription& description) const override;
    double DoGetDouble(const ParameterDescription& description) const override;
    glm::vec2 DoGetVec2(const ParameterDescription& description) const override;
    glm::vec3 DoGetVec3(const ParameterDescription& description) const override;
    bool DoGetBool(const ParameterDescription& description) const override;
    std::filesystem::path DoGetFilePath(const ParameterDescription& description) const override;
    int32_t DoGetEnumValue(const ParameterDescription& description) const override;
    std::string DoGetCustomString(const ParameterDescription& description) const override;

private:
    const PF_ParamDef& Record(const ParameterDescription& description, int32_t offset = 0) const;

    PF_ParamDef** mParams;
};

// Checks each parameter out of the host at the time asked for and in again before returning.
class ParameterTemporalValueGetterAE final : public ParameterTemporalValueGetter {
public:
    using ParameterTemporalValueGetter::ParameterTemporalValueGetter;

protected:
    int32_t DoGetInt(const ParameterDescription& description, const ClipTime& time) const override;
    double DoGetDouble(const ParameterDescription& description, const ClipTime& time) const override;
    glm::vec2 DoGetVec2(const ParameterDescription& description, const ClipTime& time) const override;
    glm::vec3 DoGetVec3(const ParameterDescription& description, const ClipTime& time) const override;
    bool DoGetBool(const ParameterDescription& description, const ClipTime& time) const override;
    std::filesystem::path DoGetFilePath(const ParameterDescription& description, const ClipTime& time) const override;
    int32_t DoGetEnumValue(const ParameterDescription& description, const ClipTime& time) const override;
    std::string DoGetCustomString(const ParameterDescription& description, const ClipTime& time) const override;
};

// Writes into the current call's parameter records and marks each written record as changed,
// so that the host takes the new value when the call returns.
class ParameterValueSetterAE final : public ParameterValueSetter {
public:
    ParameterValueSetterAE(const ParametersManagerBase& manager, const SpatialValues& spatialValues,
                           PF_ParamDef** params);

protected:
    void DoSetInt(const ParameterDescription& description, int32_t value) const override;
    void DoSetDouble(const ParameterDescription& description, double value) const override;
    void DoSetVec2(const ParameterDescription& description, const glm::vec2& value) const override;
    void DoSetVec3(const ParameterDescription& description, const glm::vec3& value) const override;
    void DoSetBool(const ParameterDescription& description, bool value) const override;
    void DoSetPath(const ParameterDescription& description, const std::filesystem::path& path) const override;
    void DoResetPath(const ParameterDescription& description) const override;
    void DoSetEnumValue(const ParameterDescription& description, int32_t value) const override;
    void DoSetCustomString(const ParameterDescription& description, std::string_view typeName,
                           std::string_view text) const override;

private:
    PF_ParamDef& Record(const ParameterDescription& description, int32_t offset = 0) const;

    PF_ParamDef** mParams;
};

// Visibility and names through the effect's streams, the enabled state through the host's
// parameter UI update. GetChanged() says whether anything was changed in the host.
class ParameterPropertiesAE final : public ParameterProperties {
public:
    ParameterPropertiesAE(const ParametersManagerBase& manager, PF_ParamDef** params);

    bool GetChanged() const { return mChanged; }

protected:
    bool DoIsVisible(const ParameterDescription& description) const override;
    void DoShow(const ParameterDescription& description, bool visible) override;
    // The state the call started with: the host applies an enable change after the call.
    bool DoIsEnabled(const ParameterDescription& description) const override;
    void DoEnable(const ParameterDescription& description, bool enabled) override;
    std::string DoGetLabel(const ParameterDescription& description) const override;
    void DoSetLabel(const ParameterDescription& description, std::string_view label) override;

private:
    PF_ParamDef** mParams;
    bool mChanged = false;
};

} // namespace qe
