/*
 * Runs an effect in a headless host for the length of a command. Construction takes the effect
 * through global and parameter setup and then loads the importer; OpenProject fills the host from
 * a project, after which FindInstance and Press work on the instances and parameters the runner
 * holds. Failed effect calls leave as exceptions: std::bad_alloc for a shortage of memory,
 * host::Error otherwise.
 */
#include "EffectSession.h"
#include "Command.h"
#include "Progress.h"
#include "QuotedName.h"
#include "SetdownMessages.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <new>
#include <vector>

namespace brimlow::cli {

// Throws for a shortage only, so callers still test the result's error themselves. ReplayDump and
// RunCommandLine catch the std::bad_alloc and word it for the user.
void PassOnShortage(const host::CallResult& result)
{
    if (result.IsShortOfMemory())
        throw std::bad_alloc();
}

void RequireSetUpStep(const char* step, const host::CallResult& result)
{
    // Comes first, since the general error below would hide that memory ran out.
    PassOnShortage(result);
    if (result.error != PF_Err_NONE)
        throw host::Error(fmt::format("the effect's {} failed with error {}: {}", step, result.error, result.message));
}

void SetUpGlobally(host::EffectRunner& runner)
{
    // Registered before the first call to the effect, so the listener is already in place if setup
    // fails and the runner is destroyed.
    runner.SetSetdownListener(&KeepSetdownMessage);
    RequireSetUpStep("global setup", runner.GlobalSetup());
}

void SetUpEffect(host::EffectRunner& runner)
{
    SetUpGlobally(runner);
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

// Both public constructors end here, each passing exactly one of owned and borrowed. Members
// initialize in declaration order, so the class must declare host and mOwnedEffect ahead of
// runner, whose initializer uses them.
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
    return OpenProject(host::InputFile(file), choice);
}

host::EffectInstance& EffectSession::OpenProject(const host::InputFile& file, const InstanceChoice& choice)
{
    host::LoadProject(file, host, runner);
    return FindInstance(choice);
}

namespace {

// The most layers a refusal lists, so that it stays one line whatever the project holds.
constexpr size_t kListedLayers = 8;

// An empty name in the choice matches anything, so a wholly empty choice accepts every instance.
bool Matches(const InstanceChoice& choice, const host::EffectInstance& instance)
{
    const host::Layer& layer = *instance.layer;
    return (choice.layer.empty() || layer.GetName() == choice.layer) &&
           (choice.comp.empty() || layer.GetComp().GetItem().GetName() == choice.comp);
}

// Where the effect is, for a refusal: "the effect is on layer "Splats" in "Main", ...".
std::string EffectLayers(const std::list<std::unique_ptr<host::EffectInstance>>& instances)
{
    if (instances.empty())
        return "no layer has the effect";
    std::vector<std::string> layers;
    for (const auto& instance : instances) {
        // With eleven instances, eight are listed and the ninth entry reads "and 3 more"; with
        // exactly eight, the loop ends before this test can hold.
        if (layers.size() == kListedLayers) {
            layers.push_back(fmt::format("and {} more", instances.size() - kListedLayers));
            break;
        }
        layers.push_back(fmt::format("layer {} in {}", QuotedName(instance->layer->GetName()),
                                     QuotedName(instance->layer->GetComp().GetItem().GetName())));
    }
    return fmt::format("the effect is on {}", fmt::join(layers, ", "));
}

} // namespace

host::EffectInstance& EffectSession::FindInstance(const InstanceChoice& choice) const
{
    const auto& instances = runner.GetInstances();
    // When several instances match, the first in the runner's order is taken.
    for (const auto& instance : instances)
        if (Matches(choice, *instance))
            return *instance;
    // Without a name to blame, the project itself is at fault: host::Error, not the UsageError
    // that ends with kExitUsage.
    if (choice.layer.empty() && choice.comp.empty())
        throw host::Error("the project has no layer with the effect");
    const std::string layer = choice.layer.empty() ? "layer" : fmt::format("layer {}", QuotedName(choice.layer));
    const std::string comp = choice.comp.empty() ? "" : fmt::format(" in the composition {}", QuotedName(choice.comp));
    throw UsageError(fmt::format("the project has no {} with the effect{}; {}", layer, comp, EffectLayers(instances)));
}

// Occurrences count from 1 in parameter order, over parameters of any type that bear the name: if
// a slider and then a button share it, occurrence 2 is the button. Gives -1 when there are too few
// matches.
PF_ParamIndex EffectSession::FindParameter(const std::string& name, int occurrence) const
{
    const auto& parameters = runner.GetParameters();
    for (size_t index = 0; index < parameters.size(); ++index) {
        const auto& parameter = parameters[index];
        const bool named = name == parameter.def.name ||
                           (parameter.def.param_type == PF_Param_BUTTON && name == parameter.names);
        // The count drops only on a match, because the name is tested first.
        if (named && --occurrence == 0)
            return static_cast<PF_ParamIndex>(index);
    }
    return -1;
}

host::CallResult EffectSession::Press(host::EffectInstance& instance, const std::string& button, int occurrence)
{
    const PF_ParamIndex index = FindParameter(button, occurrence);
    // The index is tested before it is used, as -1 cast to size_t would read far outside the
    // parameters.
    if (index < 0 || runner.GetParameters()[static_cast<size_t>(index)].def.param_type != PF_Param_BUTTON)
        throw host::Error(fmt::format("The effect has no button \"{}\"", button));
    const host::CallResult result = runner.UserChangedParam(instance, index);
    PassOnShortage(result);
    if (result.error != PF_Err_NONE)
        throw host::Error(fmt::format("Pressing \"{}\" failed: {}", button, result.message));
    return result;
}

} // namespace brimlow::cli
