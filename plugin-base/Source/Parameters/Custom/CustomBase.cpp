/*
 * Turns a type name into a new default value of that custom parameter type, through one table from
 * names to makers. The caller owns the result, and a name outside the table throws instead of
 * giving null.
 */
#include "PluginBase/Parameters/Custom/CustomBase.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <functional>
#include <unordered_map>

namespace qe {

UniquePtr<CustomBase> CreatePluginBaseCustomByType(std::string_view typeName)
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::unordered_map<std::string_view, std::function<UniquePtr<CustomBase>()>> makers = {
        {"Ramp", [] { return MakeUnique<Ramp>(Ramp::RampType::Any, 1.0f, 1.0f); }},
        {"Gradient", [] { return MakeUnique<Gradient>(Gradient::kSmooth, glm::vec3(1.0f), glm::vec3(1.0f)); }},
    };
    const auto found = makers.find(typeName);
    // The match is exact and case-sensitive, so "ramp" ends here.
    if (found == makers.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to create a cutom parameter value of type {}", typeName);
    return found->second();
}

} // namespace qe
