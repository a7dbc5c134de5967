// brimlow export: the scene's splats written as a PLY model through the effect's own "Export"
// button, its save dialog answered with the output path. The scene is a project's or the quick
// look at one model (QuickLook.h).
#include "ButtonPress.h"
#include "Command.h"
#include "QuickLook.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

namespace brimlow::cli {

namespace {

int RunExport(Context& context)
{
    const std::filesystem::path effect = TakeEffectLibrary(context);
    const std::filesystem::path importer = TakeImporterLibrary(context);
    const std::filesystem::path project = TakeProjectFile(context);
    const std::filesystem::path output = TakeOption(context, "-o");
    InstanceChoice choice{.comp = TakeOption(context, "--comp"), .layer = TakeOption(context, "--layer")};
    std::filesystem::path model;
    for (const std::string& arg : context.args) {
        if (!model.empty() || !project.empty() || arg.starts_with("-")) {
            context.err << fmt::format("brimlow export: unexpected argument '{}'\n", arg);
            return kExitUsage;
        }
        model = arg;
    }
    const bool quickLookWithChoice = !model.empty() && (!choice.comp.empty() || !choice.layer.empty());
    if (model.empty() == project.empty() || output.empty() || quickLookWithChoice) {
        context.err << "brimlow export: usage: brimlow export MODEL.ply -o OUT.ply | brimlow export --project FILE "
                       "[--comp NAME] [--layer NAME] -o OUT.ply\n";
        return kExitUsage;
    }

    EffectSession session(effect, importer);
    host::EffectInstance& instance = project.empty() ? OpenQuickLook(session, {.model = model})
                                                     : session.OpenProject(project, choice);
    std::error_code error;
    const auto written = std::filesystem::last_write_time(output, error);
    session.host.GetSettings().saveDialogPath = output.string();
    const std::vector<std::string> shown = PressButton(session, instance, "Export");
    const std::string message = shown.empty() ? "nothing was written" : shown.back();
    if (!std::filesystem::exists(output) || std::filesystem::last_write_time(output) == written) {
        context.err << fmt::format("brimlow export: {}\n", message);
        return kExitFailure;
    }
    context.out << fmt::format("{}\n{}\n", message, output.string());
    return kExitOk;
}

} // namespace

extern const Command kExportCommand;
const Command kExportCommand{
    "export", "brimlow export MODEL.ply -o OUT.ply | brimlow export --project FILE [--comp NAME] [--layer NAME] -o OUT.ply",
    "write the scene's splats as a PLY model through the effect's Export button", &RunExport};

} // namespace brimlow::cli
