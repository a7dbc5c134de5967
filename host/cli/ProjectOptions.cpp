/*
 * Registers the options that pick an effect instance in a project file, and holds checks that turn
 * a missing scene or a time past the composition's end into a UsageError.
 */
#include "ProjectOptions.h"

#include "QuotedName.h"

#include "BrimlowHost/project/Project.h"

#include <fmt/format.h>

namespace brimlow::cli {

void AddProjectOptions(CommandLine& line, std::filesystem::path& project, InstanceChoice& choice, Presence presence)
{
    line.Option("--project", File(project), "the project file whose effect instance is used", presence);
    line.Option("--comp", Text(choice.comp, "NAME"), "the composition that holds the effect instance (default: the first that has one)");
    line.Option("--layer", Text(choice.layer, "NAME"), "the layer that carries the effect instance (default: the first that has one)");
    // The names choose only within a project; a quick look finds its instance without them, so on
    // their own they would have no effect.
    line.Needs("--comp", {"--project"});
    line.Needs("--layer", {"--project"});
}

void RequireScene(const std::filesystem::path& model, const std::filesystem::path& project)
{
    // An empty path means not given. Both given passes here, so a command that allows only one
    // must exclude the other itself.
    if (model.empty() && project.empty())
        throw UsageError("MODEL.ply or --project is required");
}

// The end itself is outside: in a composition of 10 seconds, 9.99 passes and 10 is refused.
void CheckTimeInComposition(double seconds, const host::Comp& comp)
{
    // The shortest spelling that reads back as the same number: 2.0000001 is not shown as "2".
    if (seconds >= comp.GetDuration())
        throw UsageError(fmt::format("--time takes a time within the composition {}, from 0 to before its end at "
                                     "{} seconds, not '{}'",
                                     QuotedName(comp.GetItem().GetName()), comp.GetDuration(), seconds));
}

} // namespace brimlow::cli
