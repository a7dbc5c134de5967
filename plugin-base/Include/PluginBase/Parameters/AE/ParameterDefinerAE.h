#pragma once

#include "PluginBase/Parameters/ParameterDefiner.h"

#include "ae/Effect.h"

#include <cstdint>

namespace qe {

class ParameterProperties;
class ParametersManagerBase;

// Defines the described parameters to the host during one parameter-setup call: the constructor
// tells the host how many come, each define operation appends one definition (in description
// order, so a description's host index is the position of its definition), and the destructor
// registers the custom UI when a custom parameter was defined. Names come from the properties.
// Define operations throw "Failed to call PF_ADD_PARAM(qe::InData(), -1, &def)" with the host's
// code when the host refuses a definition.
class ParameterDefinerAE final : public ParameterDefiner {
public:
    ParameterDefinerAE(ParametersManagerBase& manager, const ParameterProperties& properties);
    // Never throws: a failure of the UI registration is written as the call's message.
    ~ParameterDefinerAE() override;

    ParameterDefinerAE(const ParameterDefinerAE&) = delete;
    ParameterDefinerAE& operator=(const ParameterDefinerAE&) = delete;

    void DefineSource(const ParameterDescription& description) override;
    void DefineClip(const ParameterDescription& description) override;
    void DefineGroupBegin(const ParameterDescription& description) override;
    void DefineGroupEnd(const ParameterDescription& description) override;
    void DefineIntSlider(const ParameterDescription& description, int validMin, int validMax, int displayMin,
                         int displayMax) override;
    void DefineFloatSlider(const ParameterDescription& description, double validMin, double validMax,
                           double displayMin, double displayMax, int precision, double defaultValue) override;
    void DefineAngle(const ParameterDescription& description, double validMin, double validMax,
                     double defaultValue) override;
    // Throws qe::Exception 512 "Unsupported config of Angle3": the host has no native 3D angle.
    void DefineAngle3D(const ParameterDescription& description) override;
    void DefineColor(const ParameterDescription& description) override;
    void DefinePoint2(const ParameterDescription& description, float x, float y) override;
    void DefinePoint3(const ParameterDescription& description, float x, float y, float z) override;
    void DefineButton(const ParameterDescription& description, const std::string& label) override;
    void DefineCheckbox(const ParameterDescription& description, const std::string& label) override;
    void DefineFilePath(const ParameterDescription& description) override;
    void DefinePopup(const ParameterDescription& description, const std::vector<std::string>& names) override;
    void DefineCustom(const ParameterDescription& description, const ParameterCustomSettings& settings) override;

    // The number of host parameters the description defines, the host's input layer included.
    static int32_t CountHostParameters(const ParametersManagerBase& manager);

private:
    // A cleared definition with the common fields: type, name (the properties' label), id, flags.
    PF_ParamDef MakeDefinition(const ParameterDescription& description, PF_ParamType type) const;
    static void Append(PF_ParamDef& def);

    ParametersManagerBase& mManager;
    const ParameterProperties& mProperties;
    int32_t mEventFlags = 0;
};

// Degrees (or percent) as the host's 16.16 fixed point, the half rounded away from zero.
PF_Fixed ToFixedAE(double value);

} // namespace qe
