// brimlow export: the scene's splats written as a PLY model through the effect's own "Export"
// button, its save dialog answered with the output path. The scene is a project's or the quick
// look at one model (QuickLook.h).
#include "ButtonPress.h"
#include "CommandLine.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "ProjectOptions.h"
#include "QuickLook.h"

#include <fmt/format.h>

#include <string_view>

namespace brimlow::cli {

namespace {

struct ExportOptions {
    std::filesystem::path model;
    std::filesystem::path project;
    InstanceChoice choice;
    std::filesystem::path output;
    std::filesystem::path effect;
    std::filesystem::path importer;
};

int RunExport(Context& context, const ExportOptions& options);

// brimlow export MODEL.ply -o OUT.ply | brimlow export --project FILE ... -o OUT.ply
Work DefineExport(CommandLine& line)
{
    auto options = std::make_shared<ExportOptions>();
    line.Argument("MODEL.ply", File(options->model), "the model whose scene is exported (instead of --project)",
                  Presence::Optional);
    line.Option("-o", OutputFile(options->output, ".ply", "OUT.ply"), "the PLY file to write", Presence::Required);
    AddProjectOptions(line, options->project, options->choice);
    line.EffectLibrary(options->effect);
    line.ImporterLibrary(options->importer);
    line.Quiet();
    line.Excludes("MODEL.ply", {"--project"});
    line.Example("brimlow export samples/torus.ply -o torus-export.ply");
    return [options](Context& context) {
        RequireScene(options->model, options->project);
        // The effect writes the file; a place where none can be made gets the host's message first.
        CheckOutputs({{"-o", options->output, host::Writer::PlugIn}});
        return RunExport(context, *options);
    };
}

// The effect's message once it has written the file; it goes on to name the models it left out,
// if any. Having written nothing, it says why (no splats, a cancelled dialog) or reports an error.
constexpr std::string_view kExportedText = "The scene has been successfully exported.";

// What the effect showed after the export; throws with the effect's message when it wrote nothing.
std::string Export(const Context& context, const ExportOptions& options)
{
    const Progress progress(fmt::format("Exporting the scene to {}", options.output.filename().string()));
    EffectSession session(options.effect, options.importer);
    host::EffectInstance& instance = options.project.empty() ? OpenQuickLook(session, {.model = options.model})
                                                             : session.OpenProject(options.project, options.choice);
    RefuseOutputsOverInputs(context, {{"-o", options.output}}, SceneInputs(session, options.project));
    session.host.GetSettings().saveDialogPath = options.output.string();
    const ButtonPress press = PressButton(session, instance, "Export");
    // Judged by what the effect says, not by the file: a device is written in place and keeps its
    // time, and an earlier file at the target stays when the effect writes nothing.
    if (press.failed || !press.message.starts_with(kExportedText))
        throw std::runtime_error(press.message.empty() ? "the effect said nothing of the export" : press.message);
    return press.message;
}

int RunExport(Context& context, const ExportOptions& options)
{
    context.out << fmt::format("{}\n{}\n", Export(context, options), options.output.string());
    return kExitOk;
}

} // namespace

extern const Command kExportCommand;
const Command kExportCommand{"export", "write the scene's splats as a PLY model through the effect's Export button",
                             &DefineExport};

} // namespace brimlow::cli
