#pragma once

#include "PluginBase/Parameters/ParametersManagerBase.h"

// The effect's parameters manager: the framework's manager over the embedded description, with
// the effect's show/hide rules after the framework's UI rules.
class ParametersManager : public qe::ParametersManagerBase {
public:
    void Init() override;
    void UpdateUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties) override;
    void ParameterChanged(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                          int32_t descriptionIndex) override;
    std::string GetJsonDescription() const override;
};
