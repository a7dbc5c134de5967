// brimlow project new|show|save: project files a user writes, looks at and saves.
#include "Command.h"
#include "EffectSession.h"

#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace brimlow::cli {

namespace {

// A starting point: a composition with a camera, a light and the effect on a solid layer.
constexpr const char* kNewProject = R"({
  "footage": [],
  "compositions": [
    {
      "name": "Main", "width": 1920, "height": 1080, "frameRate": 30, "duration": 10,
      "background": [0, 0, 0],
      "layers": [
        {"name": "Camera", "type": "camera", "transform": {"Position": [960, 540, -2666.7]}},
        {"name": "Light", "type": "light", "lightType": "point", "transform": {"Position": [960, 0, -800]}},
        {"name": "Brimlow", "type": "solid", "3D": false, "effect": {"parameters": {}}}
      ]
    }
  ]
}
)";

int New(Context& context, const std::filesystem::path& file)
{
    if (std::filesystem::exists(file)) {
        context.err << fmt::format("brimlow project new: {} exists already\n", file.string());
        return kExitFailure;
    }
    std::ofstream stream(file);
    if (!(stream << kNewProject)) {
        context.err << fmt::format("brimlow project new: {} cannot be written\n", file.string());
        return kExitFailure;
    }
    context.out << fmt::format("wrote {}\n", file.string());
    return kExitOk;
}

void ShowLayers(std::ostream& out, const host::Comp& comp, const host::EffectRunner& runner)
{
    for (const host::Layer* layer : comp.GetLayers()) {
        out << fmt::format("  layer {:<20} in {:g} s, out {:g} s{}\n", fmt::format("\"{}\"", layer->GetName()),
                           layer->GetInPoint(), layer->GetInPoint() + layer->GetDuration(),
                           layer->GetParent() != nullptr ? fmt::format(", parent \"{}\"", layer->GetParent()->GetName()) : "");
        for (const auto& instance : runner.GetInstances()) {
            if (instance->layer != layer)
                continue;
            int keyframed = 0;
            for (const auto& stream : instance->parameterStreams)
                keyframed += stream->HasKeyframes() ? 1 : 0;
            out << fmt::format("    effect Brimlow: {} parameters, {} keyframed\n", instance->values.size() - 1,
                               keyframed);
        }
    }
}

int Show(Context& context, const std::filesystem::path& file)
{
    EffectSession session(TakeEffectLibrary(context), TakeImporterLibrary(context));
    session.OpenProject(file);
    for (const host::Item* item : session.host.GetProject().GetItems()) {
        if (item->GetFootage() != nullptr)
            context.out << fmt::format("footage \"{}\": {} ({} x {})\n", item->GetName(), item->GetFootage()->GetPath(),
                                       item->GetWidth(), item->GetHeight());
        if (const host::Comp* comp = item->GetComp()) {
            context.out << fmt::format("composition \"{}\": {} x {}, {:g} fps, {:g} s\n", item->GetName(),
                                       item->GetWidth(), item->GetHeight(), comp->GetFrameRate(), comp->GetDuration());
            ShowLayers(context.out, *comp, session.runner);
        }
    }
    return kExitOk;
}

int Save(Context& context, const std::filesystem::path& file, const std::filesystem::path& saved)
{
    EffectSession session(TakeEffectLibrary(context), TakeImporterLibrary(context));
    session.OpenProject(file);
    host::SaveProjectFile(saved, session.host, session.runner);
    context.out << fmt::format("saved {}\n", saved.string());
    return kExitOk;
}

int RunProject(Context& context)
{
    auto& args = context.args;
    const std::string action = args.empty() ? "" : args.front();
    const size_t operands = action == "save" ? 3 : 2;
    const bool known = action == "new" || action == "show" || action == "save";
    if (!known || args.size() < operands) {
        context.err << "brimlow project: brimlow project new FILE | show FILE | save FILE SAVED\n";
        return kExitUsage;
    }
    const std::filesystem::path file = args[1];
    const std::filesystem::path saved = action == "save" ? args[2] : "";
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(operands));
    try {
        if (action == "new")
            return New(context, file);
        if (action == "show")
            return Show(context, file);
        return Save(context, file, saved);
    } catch (const host::Error& error) {
        context.err << fmt::format("brimlow project {}: {}\n", action, error.what());
        return kExitFailure;
    }
}

} // namespace

extern const Command kProjectCommand;
const Command kProjectCommand{
    "project", "brimlow project new FILE | show FILE | save FILE SAVED [--plugin LIBRARY] [--importer LIBRARY]",
    "write a new project file, show what a project holds, or open a project and save it (plug-in data in flat form)",
    &RunProject};

} // namespace brimlow::cli
