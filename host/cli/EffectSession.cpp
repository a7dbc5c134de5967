#include "EffectSession.h"
#include "Progress.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace brimlow::cli {

void RequireSetUpStep(const char* step, const host::CallResult& result)
{
    if (result.error != PF_Err_NONE)
        throw host::Error(fmt::format("the effect's {} failed with error {}: {}", step, result.error, result.message));
}

void SetUpEffect(host::EffectRunner& runner)
{
    RequireSetUpStep("global setup", runner.GlobalSetup());
    RequireSetUpStep("parameter setup", runner.ParamsSetup());
}

EffectSession::EffectSession(const host::EffectModule& effect, const std::filesystem::path& importer)
    : EffectSession(nullptr, &effect, importer)
{
}

EffectSession::EffectSession(const std::filesystem::path& effectLibrary, const std::filesystem::path& importer)
    : EffectSession(std::make_unique<host::EffectModule>(effectLibrary), nullptr, importer)
{
}

EffectSession::EffectSession(std::unique_ptr<host::EffectModule> owned, const host::EffectModule* borrowed,
                             const std::filesystem::path& importer)
    : mOwnedEffect(std::move(owned))
    , runner(host, borrowed != nullptr ? *borrowed : *mOwnedEffect)
{
    SetUpEffect(runner);
    host.GetInputModules().LoadImporter(importer);
    runner.SetProgressListener(&Progress::ShowEffectProgress);
}

void EffectSession::OpenProject(const std::filesystem::path& file)
{
    host::LoadProject(file, host, runner);
}

void EffectSession::OpenProject(const nlohmann::json& project, const std::filesystem::path& name)
{
    host::LoadProject(project, name, host, runner);
}

host::EffectInstance& EffectSession::OpenProject(const std::filesystem::path& file, const InstanceChoice& choice)
{
    OpenProject(file);
    return FindInstance(choice);
}

host::EffectInstance& EffectSession::FindInstance(const InstanceChoice& choice) const
{
    for (const auto& instance : runner.GetInstances())
        if ((choice.layer.empty() || instance->layer->GetName() == choice.layer) &&
            (choice.comp.empty() || instance->layer->GetComp().GetItem().GetName() == choice.comp))
            return *instance;
    const std::string layer = choice.layer.empty() ? "layer" : fmt::format("layer \"{}\"", choice.layer);
    const std::string comp = choice.comp.empty() ? "" : fmt::format(" in the composition \"{}\"", choice.comp);
    throw host::Error(fmt::format("the project has no {} with the effect{}", layer, comp));
}

PF_ParamIndex EffectSession::FindParameter(const std::string& name, int occurrence) const
{
    const auto& parameters = runner.GetParameters();
    for (size_t index = 0; index < parameters.size(); ++index) {
        const auto& parameter = parameters[index];
        const bool named = name == parameter.def.name ||
                           (parameter.def.param_type == PF_Param_BUTTON && name == parameter.names);
        if (named && --occurrence == 0)
            return static_cast<PF_ParamIndex>(index);
    }
    return -1;
}

host::CallResult EffectSession::Press(host::EffectInstance& instance, const std::string& button, int occurrence)
{
    const PF_ParamIndex index = FindParameter(button, occurrence);
    if (index < 0 || runner.GetParameters()[static_cast<size_t>(index)].def.param_type != PF_Param_BUTTON)
        throw host::Error(fmt::format("The effect has no button \"{}\"", button));
    const host::CallResult result = runner.UserChangedParam(instance, index);
    if (result.error != PF_Err_NONE)
        throw host::Error(fmt::format("Pressing \"{}\" failed: {}", button, result.message));
    return result;
}

} // namespace brimlow::cli
