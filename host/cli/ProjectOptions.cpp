#include "ProjectOptions.h"

namespace brimlow::cli {

void AddProjectOptions(CommandLine& line, std::filesystem::path& project, InstanceChoice& choice, Presence presence)
{
    line.Option("--project", File(project), "the project file whose effect instance is used", presence);
    line.Option("--comp", Text(choice.comp, "NAME"), "the composition that holds the effect instance (default: the first that has one)");
    line.Option("--layer", Text(choice.layer, "NAME"), "the layer that carries the effect instance (default: the first that has one)");
    line.Needs("--comp", {"--project"});
    line.Needs("--layer", {"--project"});
}

void RequireScene(const std::filesystem::path& model, const std::filesystem::path& project)
{
    if (model.empty() && project.empty())
        throw UsageError("MODEL.ply or --project is required");
}

} // namespace brimlow::cli
