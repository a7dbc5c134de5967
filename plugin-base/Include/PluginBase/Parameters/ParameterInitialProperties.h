#pragma once

#include "PluginBase/Parameters/ParameterProperties.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace qe {

// The properties of the parameters before the host has any: at parameter setup the manager runs
// its UI rules on the defaults against this object, and the host definition takes each
// parameter's name from it. Every description and sub-control has an entry under its unique id;
// an operation on an unknown id throws std::out_of_range and changes nothing.
class ParameterInitialProperties final : public ParameterProperties {
public:
    struct Settings {
        bool mVisible = true;
        bool mEnabled = true;
        std::string mLabel;
    };

    explicit ParameterInitialProperties(const ParametersManagerBase& manager);

protected:
    bool DoIsVisible(const ParameterDescription& description) const override;
    void DoShow(const ParameterDescription& description, bool visible) override;
    bool DoIsEnabled(const ParameterDescription& description) const override;
    void DoEnable(const ParameterDescription& description, bool enabled) override;
    std::string DoGetLabel(const ParameterDescription& description) const override;
    void DoSetLabel(const ParameterDescription& description, std::string_view label) override;

private:
    std::unordered_map<int32_t, Settings> mSettings;
};

} // namespace qe
