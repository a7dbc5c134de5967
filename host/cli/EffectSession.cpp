#include "EffectSession.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ProjectFile.h"

#include <fmt/format.h>

namespace brimlow::cli {

EffectSession::EffectSession(const host::EffectModule& effect, const std::filesystem::path& importer)
    : runner(host, effect)
{
    for (const auto& [step, result] :
         {std::pair{"global setup", runner.GlobalSetup()}, std::pair{"parameter setup", runner.ParamsSetup()}})
        if (result.error != PF_Err_NONE)
            throw host::Error(
                fmt::format("the effect's {} failed with error {}: {}", step, result.error, result.message));
    host.GetInputModules().LoadImporter(importer);
}

void EffectSession::OpenProject(const std::filesystem::path& file)
{
    host::LoadProject(file, host, runner);
}

host::EffectInstance& EffectSession::FindInstance(const std::string& layer) const
{
    for (const auto& instance : runner.GetInstances())
        if (layer.empty() || instance->layer->GetName() == layer)
            return *instance;
    throw host::Error(layer.empty() ? std::string("the project has no layer with the effect")
                                    : fmt::format("the project has no layer \"{}\" with the effect", layer));
}

} // namespace brimlow::cli
