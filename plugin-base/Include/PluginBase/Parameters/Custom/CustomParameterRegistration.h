#pragma once

namespace qe {

class ParametersManagerBase;

// Registers the framework's custom value types "Ramp" and "Gradient" with a manager: how their
// descriptions are loaded, which settings (type name, default-value maker, arbitrary-data
// handler) and which editor area they get.
void RegisterFrameworkCustomParameters(ParametersManagerBase& manager);

} // namespace qe
