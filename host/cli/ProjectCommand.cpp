// brimlow project new|show|save: project files a user writes, looks at and saves.
#include "CommandLine.h"
#include "EffectSession.h"
#include "OutputFiles.h"
#include "QuotedName.h"

#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/files/ReplacingFile.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace brimlow::cli {

namespace {

// Where the command line puts what it parses, shared by the three subcommands. Each binds only the
// fields it needs: new uses the file alone, and show leaves the saved path empty.
struct ProjectOptions {
    std::filesystem::path file;
    std::filesystem::path saved;
    std::filesystem::path effect;
    std::filesystem::path importer;
};

int New(Context& context, const std::filesystem::path& file);
int Show(Context& context, const ProjectOptions& options);
int Save(Context& context, const ProjectOptions& options);

// brimlow project new FILE
Work DefineNew(CommandLine& line)
{
    // The command line fills these fields by reference and the returned work reads them after this
    // function has ended, so the work's copy of the pointer keeps them alive.
    auto options = std::make_shared<ProjectOptions>();
    line.Argument("FILE", OutputFile(options->file, ".json", "FILE"),
                  "the project file (.json) to write; it must not exist");
    line.Example("brimlow project new scene.json");
    return [options](Context& context) {
        // Refuses an existing file before any work starts. New asks for the same refusal when it
        // writes, because a file can appear between the two.
        CheckOutputs({{"FILE", options->file, host::ExistingFile::Refused}});
        return New(context, options->file);
    };
}

// brimlow project show FILE
Work DefineShow(CommandLine& line)
{
    auto options = std::make_shared<ProjectOptions>();
    line.Argument("FILE", File(options->file), "the project file to open");
    line.EffectLibrary(options->effect);
    line.ImporterLibrary(options->importer);
    line.Example("brimlow project show scene.json");
    return [options](Context& context) { return Show(context, *options); };
}

// brimlow project save FILE SAVED
Work DefineSave(CommandLine& line)
{
    auto options = std::make_shared<ProjectOptions>();
    line.Argument("FILE", File(options->file), "the project file to open");
    line.Argument("SAVED", OutputFile(options->saved, ".json", "SAVED"),
                  "the file (.json) to save it as (may be FILE itself)");
    line.EffectLibrary(options->effect);
    line.ImporterLibrary(options->importer);
    line.Example("brimlow project save scene.json scene-saved.json");
    return [options](Context& context) {
        // Unlike in DefineNew, no refusal of existing files is asked for, since SAVED may be FILE
        // itself. The check comes before Save starts a session and opens the project.
        CheckOutputs({{"SAVED", options->saved}});
        return Save(context, *options);
    };
}

// brimlow project new|show|save
Work DefineProject(CommandLine& line)
{
    line.Subcommand("new", "write a starting project: a camera, a light and the effect on a solid", &DefineNew);
    line.Subcommand("show", "open a project and list its footage, compositions, layers and effect", &DefineShow);
    line.Subcommand("save", "open a project and save it as the host saves (plug-in data in flat form)", &DefineSave);
    line.Example("brimlow project new scene.json");
    line.Example("brimlow project show scene.json");
    // The command has no work of its own: what runs is the work that the chosen subcommand's
    // function returns.
    return {};
}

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

// Never over a file of that name, a symbolic link too, even one made while the project is written.
int New(Context& context, const std::filesystem::path& file)
{
    // The text is written as it stands, without an EffectSession, so this subcommand needs neither
    // the effect nor the importer library.
    host::WriteWholeFile(file, kNewProject, host::ExistingFile::Refused);
    context.out << fmt::format("wrote {}\n", file.string());
    return kExitOk;
}

// Effect instances are held by the runner and not by their layers, so each layer's are found by
// comparing layer pointers. A layer without an instance prints its own line alone.
void ShowLayers(std::ostream& out, const host::Comp& comp, const host::EffectRunner& runner)
{
    for (const host::Layer* layer : comp.GetLayers()) {
        // The out time is reckoned from the in point: a layer that starts at 2 s and lasts 3 s
        // prints "in 2 s, out 5 s". The name is padded to 20 columns, and a longer one is printed
        // whole and pushes the rest along.
        out << fmt::format("  layer {:<20} in {:g} s, out {:g} s{}\n", QuotedName(layer->GetName()),
                           layer->GetInPoint(), layer->GetInPoint() + layer->GetDuration(),
                           layer->GetParent() != nullptr ? ", parent " + QuotedName(layer->GetParent()->GetName()) : "");
        for (const auto& instance : runner.GetInstances()) {
            if (instance->layer != layer)
                continue;
            // Counts streams and not keyframes: a parameter with ten keyframes adds one.
            int keyframed = 0;
            for (const auto& stream : instance->parameterStreams)
                keyframed += stream->HasKeyframes() ? 1 : 0;
            // One entry of the values is left out of the count, so 12 values print as 11
            // parameters. The values must hold at least that entry, as the subtraction is unsigned
            // and would wrap on none.
            out << fmt::format("    effect Brimlow: {} parameters, {} keyframed\n", instance->values.size() - 1,
                               keyframed);
        }
    }
}

// The project is opened before anything is printed, so one that fails to open leaves no partial
// list.
int Show(Context& context, const ProjectOptions& options)
{
    EffectSession session(options.effect, options.importer);
    session.OpenProject(options.file);
    // The command takes no output file, hence the empty list. The project file counts among the
    // inputs here, while Save leaves it out.
    RefuseOutputsOverInputs(context, {}, SceneInputs(session, options.file));
    for (const host::Item* item : session.host.GetProject().GetItems()) {
        // Footage and composition are tested separately, and an item that is neither prints
        // nothing. The path is escaped but given no length limit, so a long one stays whole.
        if (item->GetFootage() != nullptr)
            context.out << fmt::format("footage {}: {} ({} x {})\n", QuotedName(item->GetName()),
                                       host::PrintableText(item->GetFootage()->GetPath(), std::string::npos),
                                       item->GetWidth(), item->GetHeight());
        if (const host::Comp* comp = item->GetComp()) {
            context.out << fmt::format("composition {}: {} x {}, {:g} fps, {:g} s\n", QuotedName(item->GetName()),
                                       item->GetWidth(), item->GetHeight(), comp->GetFrameRate(), comp->GetDuration());
            ShowLayers(context.out, *comp, session.runner);
        }
    }
    return kExitOk;
}

// The order matters: the scene's inputs are known only once the project is open, and they must be
// compared with SAVED before the write. The empty path given to SceneInputs keeps FILE out of that
// comparison, which is what lets a project be saved over itself.
int Save(Context& context, const ProjectOptions& options)
{
    EffectSession session(options.effect, options.importer);
    session.OpenProject(options.file);
    // A project is saved over its own file as a host saves it; never over a file of its footage.
    RefuseOutputsOverInputs(context, {{"SAVED", options.saved}}, SceneInputs(session, {}));
    // Takes the runner along with the host, since the effect instances live there. The line below
    // is reached only when the save did not throw.
    host::SaveProjectFile(options.saved, session.host, session.runner);
    context.out << fmt::format("saved {}\n", options.saved.string());
    return kExitOk;
}

} // namespace

// A const object at namespace scope is visible only in its own source file by default; this
// declaration ahead of the definition gives it external linkage, so that other files can refer to
// it.
extern const Command kProjectCommand;
const Command kProjectCommand{
    "project", "write a new project file, show what a project holds, or open a project and save it", &DefineProject};

} // namespace brimlow::cli
