#pragma once

#include "PluginBase/Parameters/ParameterValueGetter.h"

#include <unordered_map>

namespace qe {

// The default of a sub-control of a composite (see ParameterDefaultValueGetter).
struct CompositePartDefault {
    bool mFound = false;
    glm::vec2 mValue{0.0f};
};

// Answers the described default values, filled by the manager while it loads the description.
// Defaults are kept in the units the description gives them, except that percent sliders read
// as fractions; file paths are always empty. A description without a default reads as zero.
// The sub-controls of a composite read their components of the composite's default, so that
// an Angle3D defined as three angles keeps its described default.
class ParameterDefaultValueGetter final : public ParameterCurrentValueGetter {
public:
    using ParameterCurrentValueGetter::ParameterCurrentValueGetter;

    void SetDefaultInt(int32_t index, int32_t value) { mInts[index] = value; }
    void SetDefaultDouble(int32_t index, double value) { mDoubles[index] = value; }
    void SetDefaultBool(int32_t index, bool value) { mBools[index] = value; }
    void SetDefaultVec2(int32_t index, const glm::vec2& value) { mVec2s[index] = value; }
    void SetDefaultVec3(int32_t index, const glm::vec3& value) { mVec3s[index] = value; }
    void SetDefaultEnumValue(int32_t index, int32_t value) { mEnums[index] = value; }
    void SetDefaultCustomString(int32_t index, std::string value) { mCustomStrings[index] = std::move(value); }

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
    CompositePartDefault FindCompositeDefault(const ParameterDescription& description) const;

    std::unordered_map<int32_t, int32_t> mInts;
    std::unordered_map<int32_t, double> mDoubles;
    std::unordered_map<int32_t, bool> mBools;
    std::unordered_map<int32_t, glm::vec2> mVec2s;
    std::unordered_map<int32_t, glm::vec3> mVec3s;
    std::unordered_map<int32_t, int32_t> mEnums;
    std::unordered_map<int32_t, std::string> mCustomStrings;
};

} // namespace qe
