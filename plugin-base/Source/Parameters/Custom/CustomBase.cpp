#include "PluginBase/Parameters/Custom/CustomBase.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Ramp.h"

#include <functional>
#include <unordered_map>

namespace qe {

std::unique_ptr<CustomBase> CreatePluginBaseCustomByType(std::string_view typeName)
{
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::unordered_map<std::string_view, std::function<std::unique_ptr<CustomBase>()>> makers = {
        {"Ramp", [] { return std::make_unique<Ramp>(Ramp::RampType::Any, 1.0f, 1.0f); }},
        {"Gradient", [] { return std::make_unique<Gradient>(Gradient::kSmooth, glm::vec3(1.0f), glm::vec3(1.0f)); }},
    };
    const auto found = makers.find(typeName);
    if (found == makers.end())
        QE_THROW(kErrInternalStructDamaged, "Failed to create a cutom parameter value of type {}", typeName);
    return found->second();
}

} // namespace qe
