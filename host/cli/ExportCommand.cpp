// brimlow export: the scene's splats written as a PLY model through the effect's own "Export"
// button, its save dialog answered with the output path.
#include "Command.h"
#include "ModelScene.h"

#include "BrimlowHost/Error.h"

#include <fmt/format.h>

namespace brimlow::cli {

namespace {

int RunExport(Context& context)
{
    const std::filesystem::path effect = TakeEffectLibrary(context);
    const std::filesystem::path importer = TakeImporterLibrary(context);
    std::filesystem::path model;
    std::filesystem::path output;
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (model.empty() && !args[i].starts_with("-")) {
            model = args[i];
        } else {
            context.err << fmt::format("brimlow export: unexpected argument '{}'\n", args[i]);
            return kExitUsage;
        }
    }
    if (model.empty() || output.empty()) {
        context.err << "brimlow export: usage: brimlow export MODEL.ply -o OUT.ply\n";
        return kExitUsage;
    }

    ModelScene scene(effect, importer, model, 1920, 1080);
    scene.GetHost().GetSettings().saveDialogPath = output.string();
    const host::CallResult result = scene.Press("Export");
    if (!std::filesystem::exists(output)) {
        context.err << fmt::format("brimlow export: {}\n", result.message.empty() ? "nothing was written" : result.message);
        return kExitFailure;
    }
    context.out << fmt::format("{}\n{}\n", result.message, output.string());
    return kExitOk;
}

} // namespace

extern const Command kExportCommand;
const Command kExportCommand{"export", "brimlow export MODEL.ply -o OUT.ply",
                             "write the scene's splats as a PLY model through the effect's Export button", &RunExport};

} // namespace brimlow::cli
