#pragma once

#include "PluginBase/Parameters/ParameterDescriptionGetter.h"
#include "PluginBase/Parameters/SpatialValues.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qe {

// Writes parameter values by description index: the inverse of the getters' spatial
// conversion, composite controls mapped onto the host's sub-controls. A parameter without a
// host index (skipped for this host) is never written: every setter ignores it. An index
// outside the description list throws std::out_of_range; the implementation's errors pass through.
class ParameterValueSetter {
public:
    ParameterValueSetter(const ParametersManagerBase& manager, const SpatialValues& spatialValues);
    virtual ~ParameterValueSetter() = default;

    void SetInt(int32_t index, int32_t value) const;
    void SetDouble(int32_t index, double value) const;
    void SetRawDouble(int32_t index, double value) const;
    void SetVec2(int32_t index, const glm::vec2& value) const;
    void SetRawVec2(int32_t index, const glm::vec2& value) const;
    void SetVec3(int32_t index, const glm::vec3& value) const;
    void SetRawVec3(int32_t index, const glm::vec3& value) const;
    void SetPoint3(const ParameterDescription& description, const glm::vec3& value) const;
    void SetAngle3(const ParameterDescription& description, const glm::vec3& value) const;
    void SetBool(int32_t index, bool value) const;
    void SetPath(int32_t index, const std::filesystem::path& path) const;
    void ResetPath(int32_t index) const;
    void SetEnumValue(int32_t index, int32_t value) const;
    void SetCustomString(int32_t index, std::string_view typeName, std::string_view text) const;

    // Writes a custom value (qe::Ramp, qe::Gradient) as its type name and text form.
    template <class T>
    void SetCustom(int32_t index, const T& value) const
    {
        SetCustomString(index, value.GetType(), value.ToString());
    }

    const ParameterDescriptionGetter& GetDescriptions() const { return mDescriptions; }
    const SpatialValues& GetSpatialValues() const { return mSpatialValues; }

protected:
    virtual void DoSetInt(const ParameterDescription& description, int32_t value) const = 0;
    virtual void DoSetDouble(const ParameterDescription& description, double value) const = 0;
    virtual void DoSetVec2(const ParameterDescription& description, const glm::vec2& value) const = 0;
    virtual void DoSetVec3(const ParameterDescription& description, const glm::vec3& value) const = 0;
    virtual void DoSetBool(const ParameterDescription& description, bool value) const = 0;
    virtual void DoSetPath(const ParameterDescription& description, const std::filesystem::path& path) const = 0;
    virtual void DoResetPath(const ParameterDescription& description) const = 0;
    virtual void DoSetEnumValue(const ParameterDescription& description, int32_t value) const = 0;
    virtual void DoSetCustomString(const ParameterDescription& description, std::string_view typeName,
                                   std::string_view text) const = 0;

private:
    // The description of an index, or null when the host has no parameter for it.
    const ParameterDescription* Writable(int32_t index, ParameterValueType valueType) const;
    void SetVec3(int32_t index, const glm::vec3& value, bool raw) const;

    ParameterDescriptionGetter mDescriptions;
    SpatialValues mSpatialValues;
};

} // namespace qe
