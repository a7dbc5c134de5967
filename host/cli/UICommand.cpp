// brimlow ui: the effect's custom controls in the effect-control panel and its overlay in the
// composition window, drawn by the host into PNG files, with a file of mouse events played
// against them; prints every parameter value an event changed.
#include "CommandLine.h"
#include "EffectSession.h"
#include "EventsFile.h"
#include "OutputFiles.h"
#include "QuickLook.h"

#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/ui/CustomUI.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/project/Project.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <sstream>

namespace brimlow::cli {

namespace {

constexpr A_u_long kTimeScale = 30;

// An empty path or list means that the option was not given. At least one of panel, overlay and
// events must be set; a model or a checkbox alone gives the command nothing to do.
struct UIOptions {
    std::filesystem::path panel;
    std::filesystem::path overlay;
    std::filesystem::path events;
    ImageSize size;
    double zoom = 0.5;
    std::vector<PF_ParamIndex> controls;
    std::filesystem::path model;         // imported and chosen as model 1
    std::vector<std::string> checkboxes; // switched on, by name
    std::filesystem::path effect;
    std::filesystem::path importer;
};

int RunUI(Context& context, const UIOptions& options, const std::vector<EventLine>& events);

// brimlow ui [MODEL.ply] --panel P.png --overlay O.png ...
Work DefineUI(CommandLine& line)
{
    // The returned work shares ownership of the options, so the fields bound below outlive this
    // function.
    auto o = std::make_shared<UIOptions>();
    line.Argument("MODEL.ply", File(o->model), "a model imported through the importer and chosen as model 1",
                  Presence::Optional);
    line.Option("--on", Texts(o->checkboxes, "CHECKBOX"), "switch a checkbox on by its name, as the user would");
    line.Option("--panel", OutputFile(o->panel, ".png", "PANEL.png"),
                "draw the effect-control panel's custom controls");
    line.Option("--overlay", OutputFile(o->overlay, ".png", "OVERLAY.png"),
                "draw the composition window with the effect's overlay");
    line.Option("--events", File(o->events), "play the mouse events of this file against the windows");
    line.Option("--controls", Indexes(o->controls), "the panel's custom controls to show, by parameter index (default: every one it shows)");
    line.Option("--size", Size(o->size, 16384), "the composition's size in pixels");
    line.Option("--zoom", Number(o->zoom, [](double zoom) { return zoom > 0.0 && zoom <= 4.0; }, "Z",
                                 "a factor above 0 and up to 4"),
                "the composition window's zoom");
    line.EffectLibrary(o->effect);
    line.ImporterLibrary(o->importer);
    line.Example("brimlow ui samples/torus.ply --on \"1 Show Pivot\" --overlay overlay.png");
    return [o](Context& context) {
        if (o->panel.empty() && o->overlay.empty() && o->events.empty())
            throw UsageError("nothing to do: give --panel, --overlay or --events");
        using View = host::CompositionView;
        // The window's size is the composition's scaled by the zoom: 1920x1080 at the default 0.5
        // gives 960x540. The lower bound is checked whatever outputs are asked for, the upper one
        // only when the overlay is drawn.
        const int width = View::Zoomed(o->size.width, o->zoom);
        const int height = View::Zoomed(o->size.height, o->zoom);
        if (width < 1 || height < 1)
            throw UsageError(fmt::format("--zoom {} leaves no pixel of a composition window of {}x{} pixels", o->zoom,
                                         o->size.width, o->size.height));
        // The window is drawn into one canvas.
        if (!o->overlay.empty() && std::max(width, height) > host::Canvas::kLargestSide)
            throw UsageError(fmt::format("--zoom {} makes a composition window of {}x{} pixels; --overlay draws "
                                         "windows of up to {} pixels a side",
                                         o->zoom, width, height, host::Canvas::kLargestSide));
        // The whole events file is checked before anything is loaded, printed or written.
        const std::vector<EventLine> events = o->events.empty() ? std::vector<EventLine>{} : ReadEvents(o->events);
        // Each path is paired with its option's name. Both are listed even when one was not given,
        // and its path is then empty.
        const std::vector<WrittenFile> outputs{{"--panel", o->panel}, {"--overlay", o->overlay}};
        RefuseOutputsOverInputs(context, outputs, {o->model, o->events});
        CheckOutputs(outputs);
        return RunUI(context, *o, events);
    };
}

// Prints one indented line per changed parameter, or a line saying so when nothing changed, so
// that each event in the output is followed by its result.
void PrintChanges(std::ostream& out, const std::vector<host::ParameterChange>& changes)
{
    if (changes.empty())
        out << "  no change\n";
    for (const host::ParameterChange& change : changes)
        out << fmt::format("  {} \"{}\" = {}\n", change.index, change.name, change.value);
}

// Plays the events in file order against the same two windows, so a later event meets the values
// that earlier ones left. Each event's own text is printed before its changes. A window other than
// "panel" means the overlay, and an action other than "undo" goes to the window as a mouse event.
void PlayEvents(Context& context, const std::vector<EventLine>& events, host::CustomUIWindow& panel,
                host::CustomUIWindow& overlay)
{
    for (const EventLine& event : events) {
        host::CustomUIWindow& window = event.window == "panel" ? panel : overlay;
        context.out << event.text << "\n";
        PrintChanges(context.out, event.action == "undo" ? window.Undo() : window.Mouse(event.mouse));
    }
}

void PrintLayout(std::ostream& out, host::EffectControlsPanel& panel, const host::EffectInstance& instance)
{
    // Sizes are differences of the frame's edges: left 10 and right 210 print as 200 wide.
    for (const auto& control : panel.Layout())
        out << fmt::format("panel control {} \"{}\": {} x {} at ({}, {})\n", control.index,
                           instance.values.at(static_cast<size_t>(control.index)).name,
                           control.frame.right - control.frame.left, control.frame.bottom - control.frame.top,
                           control.frame.left, control.frame.top);
}

// The effect's parameter of that name, as `brimlow params` lists it; 0 when there is none.
PF_ParamIndex FindParameter(const host::EffectRunner& runner, const std::string& name)
{
    const auto& parameters = runner.GetParameters();
    // Starts at 1, which leaves 0 free to mean that nothing was found. When two parameters share a
    // name, the one with the lower index wins.
    for (size_t index = 1; index < parameters.size(); ++index)
        if (name == parameters[index].def.name)
            return static_cast<PF_ParamIndex>(index);
    return 0;
}

// The checkboxes of --on, by index; one the effect does not have is a usage error.
std::vector<PF_ParamIndex> FindCheckboxes(const host::EffectRunner& runner, const std::vector<std::string>& names)
{
    // Keeps the order and the length of the names, because SetUp pairs index i with name i of the
    // options. A name given twice is therefore also reported to the effect twice.
    std::vector<PF_ParamIndex> indexes;
    for (const std::string& name : names) {
        const PF_ParamIndex index = FindParameter(runner, name);
        // A parameter of that name but of another type is refused in the same way as a missing
        // one.
        if (index == 0 || runner.GetParameters()[static_cast<size_t>(index)].def.param_type != PF_Param_CHECKBOX)
            throw UsageError(fmt::format("--on '{}': the effect has no checkbox \"{}\"", name, name));
        indexes.push_back(index);
    }
    return indexes;
}

// Each control of --controls is one the panel shows; anything else is a usage error.
void CheckControls(const host::EffectControlsPanel& panel, const host::EffectInstance& instance,
                   const std::vector<PF_ParamIndex>& controls)
{
    // Must be read before the panel is narrowed by ShowOnly, while the layout still lists all the
    // controls it shows. An empty list of controls passes without any check.
    const std::vector<host::EffectControlsPanel::Control> shown = panel.Layout();
    for (const PF_ParamIndex index : controls) {
        if (std::any_of(shown.begin(), shown.end(), [index](const auto& control) { return control.index == index; }))
            continue;
        // This test must precede the lookup below, which indexes without a bounds check. With 12
        // values the last valid index is 11, and that is the number the message gives.
        if (static_cast<size_t>(index) >= instance.values.size())
            throw UsageError(fmt::format("--controls {}: the effect has no parameter {} (its last is {})", index,
                                         index, instance.values.size() - 1));
        // The parameter exists but is not in the layout. Its PF_PUI_CONTROL flag tells a custom
        // control that is hidden at the moment from a parameter that has no custom control at all.
        const PF_ParamDef& value = instance.values[static_cast<size_t>(index)];
        throw UsageError(fmt::format("--controls {}: \"{}\" is {}", index, value.name,
                                     (value.ui_flags & PF_PUI_CONTROL) != 0 ? "hidden in the panel"
                                                                            : "not a custom control"));
    }
}

// What the user sets up before the events: the model chosen in slot 1 and the checkboxes
// switched on, each reported to the effect as a user change.
bool SetUp(Context& context, const UIOptions& options, const std::vector<PF_ParamIndex>& checkboxes,
           host::Host& host, host::EffectRunner& runner, host::Comp& comp, host::EffectInstance& instance)
{
    // The work goes in two steps: first every value is stored in the instance, then the changes
    // are reported one by one, the model before the checkboxes. At the first report the instance
    // thus already holds all the chosen settings. The name is kept beside the index for the error
    // message.
    std::vector<std::pair<PF_ParamIndex, std::string>> changes;
    // Stays 0 when no model was given; it then matches no change below, since the indexes found by
    // name start at 1.
    PF_ParamIndex modelSlot = 0;
    if (!options.model.empty()) {
        host::Project& project = host.GetProject();
        host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(host, options.model));
        // The model becomes a layer of the same composition as the effect's own layer, because the
        // effect's parameter chooses a layer and not a file.
        host::Layer& layer = project.AddLayer(comp, project.AddFootageToProject(footage, &project.GetRootFolder()));
        const PF_ParamIndex index = FindParameter(runner, "1 Model");
        if (index == 0) {
            context.err << "brimlow ui: the effect has no parameter \"1 Model\"\n";
            return false;
        }
        // The choice of a layer is kept as the layer's id in layerIds, while a checkbox's state is
        // kept in values; both are indexed by parameter.
        instance.layerIds.at(static_cast<size_t>(index)) = layer.GetId();
        changes.emplace_back(index, "1 Model");
        modelSlot = index;
    }
    for (size_t i = 0; i < checkboxes.size(); ++i) {
        instance.values.at(static_cast<size_t>(checkboxes[i])).u.bd.value = TRUE;
        changes.emplace_back(checkboxes[i], options.checkboxes[i]);
    }
    for (const auto& [index, name] : changes) {
        const host::CallResult result = runner.UserChangedParam(instance, index);
        PassOnShortage(result);
        // The first change that fails ends the setup, and the ones after it are not reported. The
        // caller turns the false answer into a failing exit code.
        if (result.error != PF_Err_NONE) {
            context.err << fmt::format("brimlow ui: the change of \"{}\" failed with error {}: {}\n", name,
                                       result.error, result.message);
            return false;
        }
        if (index == modelSlot) // a file the effect's reader refuses ends the run, as a render's does
            CheckModelChosen(result, instance, static_cast<size_t>(index), options.model);
    }
    return true;
}

// Builds a host with one composition and one solid layer carrying the effect, applies the user's
// settings, then plays the events and writes the images. The order matters: the settings decide
// what the panel shows, and the events decide what the images show.
int RunUI(Context& context, const UIOptions& options, const std::vector<EventLine>& events)
{
    // Locals are destroyed in reverse order, so the host and the module, declared before the
    // runner that is built on them, outlive it.
    host::Host host;
    // The importer is needed only to import a model, and must be loaded before SetUp does so.
    if (!options.model.empty())
        host.GetInputModules().LoadImporter(options.importer);
    const host::EffectModule module(options.effect);
    host::EffectRunner runner(host, module);
    SetUpEffect(runner);
    // Looked up before the composition and the instance are made, so a wrong checkbox name ends
    // the run early.
    const std::vector<PF_ParamIndex> checkboxes = FindCheckboxes(runner, options.checkboxes);
    host::Project& project = host.GetProject();
    host::Comp& comp = project.AddComp("Main", options.size.width, options.size.height, 10.0, kTimeScale);
    host::Layer& layer = project.AddSolidLayer(comp, "Brimlow");
    layer.SetTimes(0.0, 10.0, 0.0);
    // One result serves both calls. The parameter update runs only if the instance was added
    // without error, and then replaces the result, so the single check below covers whichever call
    // came last.
    host::CallResult setup;
    host::EffectInstance& instance = runner.AddInstance(layer, &setup);
    if (setup.error == PF_Err_NONE)
        setup = runner.UpdateParamsUI(instance);
    PassOnShortage(setup);
    if (setup.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow ui: the effect instance failed with error {}: {}\n", setup.error,
                                   setup.message);
        return kExitFailure;
    }
    if (!SetUp(context, options, checkboxes, host, runner, comp, instance))
        return kExitFailure;

    // Created after SetUp, so that the controls are checked against the panel as it stands once
    // the model is chosen and the checkboxes are on.
    host::EffectControlsPanel panel(runner, instance);
    CheckControls(panel, instance, options.controls);
    panel.ShowOnly(options.controls);
    // Created even when no overlay image was asked for, because the events may be aimed at this
    // window.
    host::CompositionView overlay(runner, instance, options.size.width, options.size.height, options.zoom);
    // Printed ahead of the events, so the frames listed are those the controls have before any
    // event has changed a value.
    PrintLayout(context.out, panel, instance);
    PlayEvents(context, events, panel, overlay);
    // Both images are drawn after the last event and so show the state that the events left
    // behind. With --events alone nothing is drawn, and the printed changes are the result.
    if (!options.panel.empty()) {
        panel.Draw()->WritePng(options.panel);
        context.out << fmt::format("wrote {}\n", options.panel.string());
    }
    if (!options.overlay.empty()) {
        overlay.Draw()->WritePng(options.overlay);
        context.out << fmt::format("wrote {}\n", options.overlay.string());
    }
    return kExitOk;
}

} // namespace

// Gives the constant external linkage, which a const object at namespace scope would otherwise
// lack.
extern const Command kUICommand;
const Command kUICommand{"ui",
                         "draw the effect's custom controls and overlay into PNG files and play mouse events against "
                         "them",
                         &DefineUI};

} // namespace brimlow::cli
