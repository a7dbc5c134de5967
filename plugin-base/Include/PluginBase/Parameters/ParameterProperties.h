#pragma once

#include "PluginBase/Parameters/ParameterDescription.h"

#include <string>
#include <string_view>

namespace qe {

class ParametersManagerBase;

// Visibility, enabled state and label of parameters. A composite control stands in the host for
// its sub-controls: Show and Enable reach every part the host has (a Point3 in mode 1 its XY
// and Z, in mode 2 X, Y and Z; an Angle3D in mode 1 X, Y and Z), the other operations its first
// part. Unknown composite modes throw "Unexpected Point3 config." / "Unexpected Angle3 config.".
class ParameterProperties {
public:
    explicit ParameterProperties(const ParametersManagerBase& manager) : mManager(manager) {}
    virtual ~ParameterProperties() = default;

    const ParametersManagerBase& GetManager() const { return mManager; }

    bool IsVisible(const ParameterDescription& description) const;
    void Show(const ParameterDescription& description, bool visible);
    bool IsEnabled(const ParameterDescription& description) const;
    void Enable(const ParameterDescription& description, bool enabled);
    std::string GetLabel(const ParameterDescription& description) const;
    void SetLabel(const ParameterDescription& description, std::string_view label);

protected:
    virtual bool DoIsVisible(const ParameterDescription& description) const = 0;
    virtual void DoShow(const ParameterDescription& description, bool visible) = 0;
    virtual bool DoIsEnabled(const ParameterDescription& description) const = 0;
    virtual void DoEnable(const ParameterDescription& description, bool enabled) = 0;
    virtual std::string DoGetLabel(const ParameterDescription& description) const = 0;
    virtual void DoSetLabel(const ParameterDescription& description, std::string_view label) = 0;

    const ParametersManagerBase& mManager;
};

} // namespace qe
