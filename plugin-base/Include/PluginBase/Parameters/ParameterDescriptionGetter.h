#pragma once

#include "PluginBase/Parameters/ParameterDescription.h"

#include <cstdint>

namespace qe {

class ParametersManagerBase;

// Range-checked access to the manager's descriptions by description index. Throws
// std::out_of_range for an index outside the list.
class ParameterDescriptionGetter {
public:
    explicit ParameterDescriptionGetter(const ParametersManagerBase& manager) : mManager(manager) {}

    const ParameterDescription& GetDesc(int32_t descriptionIndex) const;
    // The expected value type documents the caller's intent; it is not compared.
    const ParameterDescription& GetDesc(int32_t descriptionIndex, ParameterValueType expected) const;

    const ParametersManagerBase& GetManager() const { return mManager; }

private:
    const ParametersManagerBase& mManager; // outlives every getter, setter and properties object
};

} // namespace qe
