// brimlow press: one of the effect's buttons pressed on a project's effect instance as a user
// presses it, the dialogs answered from the host's settings, and what the press showed printed.
#include "ButtonPress.h"
#include "CommandLine.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "ProjectOptions.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/files/ReplacingFile.h"
#include "BrimlowHost/files/StandInStores.h"

#include <StandInFiles/Clipboard.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace brimlow::cli {

namespace {

constexpr int kModels = 10;

// The buttons a user presses: the name the command takes, the button's text, whether each model
// group has one of its own, and whether pressing it changes the project.
struct Button {
    std::string_view name;
    std::string_view text;
    bool perModel;
    bool changesProject;
};

constexpr Button kButtons[] = {
    {"export", "Export", false, false}, {"info", "Info", true, false},   {"link", "Create", true, true},
    {"unlink", "Unlink", true, true},   {"copy", "Copy", true, false},   {"paste", "Paste", true, true},
    {"reset", "Reset", true, true},
};

const Button& FindButton(const std::string& name)
{
    return *std::find_if(std::begin(kButtons), std::end(kButtons),
                         [&](const Button& button) { return button.name == name; });
}

std::vector<std::string> ButtonNames()
{
    std::vector<std::string> names;
    for (const Button& button : kButtons)
        names.emplace_back(button.name);
    return names;
}

struct PressOptions {
    std::string button;
    std::filesystem::path project;
    InstanceChoice choice;
    int32_t model = 1;            // --model N: the model group of a group's button
    bool modelGiven = false;
    std::filesystem::path output; // -o: the answer of the save dialog
    bool save = false;
    std::filesystem::path effect;
    std::filesystem::path importer;
};

int RunPress(Context& context, const PressOptions& options);

// Options that do not fit the button pressed.
void CheckFit(const PressOptions& options)
{
    const Button& button = FindButton(options.button);
    if (!button.perModel && options.modelGiven)
        throw UsageError(fmt::format("{} is not a model's button; --model does not go with it", button.name));
    if (button.name != "export" && !options.output.empty())
        throw UsageError("-o answers the save dialog of export only");
}

// brimlow press NAME --project FILE ...
Work DefinePress(CommandLine& line)
{
    auto options = std::make_shared<PressOptions>();
    line.Argument("NAME", Choice(options->button, ButtonNames()),
                  "the button to press: export, or model N's info, link, unlink, copy, paste or reset");
    AddProjectOptions(line, options->project, options->choice, Presence::Required);
    line.Option("--model", Noting(options->modelGiven, Integer(options->model, 1, kModels, "N", "a model number")),
                "the model group whose button is pressed");
    line.Option("-o", OutputFile(options->output, ".ply", "OUT.ply"),
                "the answer of export's save dialog (default: cancel)");
    line.Flag("--save", options->save, "save the project over FILE afterwards");
    line.EffectLibrary(options->effect);
    line.ImporterLibrary(options->importer);
    line.Quiet();
    line.Note("What the press showed is printed: message boxes, save dialogs and the effect's message. A message "
              "the effect shows without an error, such as \"Failed to get a text from the clipboard\" when paste "
              "finds the clipboard empty, changes nothing, and the run ends with exit code 0. An error the effect "
              "reports ends the run with exit code 1, and nothing is saved; so does a copy that the clipboard of "
              "the stand-ins' root could not store, such as on a full disk, and a dx12 paste that may have found "
              "it closed rather than empty, such as held by another run (the stand-in says why).");
    line.Example("brimlow press info --project scene.json");
    return [options](Context& context) {
        CheckFit(*options);
        // The effect writes it: the host checks the place first, and that of the project --save
        // writes over.
        CheckOutputs({{"-o", options->output}, {"--save", options->save ? options->project : std::filesystem::path()}});
        return RunPress(context, *options);
    };
}

int RunPress(Context& context, const PressOptions& options)
{
    const Button& button = FindButton(options.button);
    ButtonPress press;
    bool unstoredCopy = false;
    bool unreadPaste = false;
    EffectSession session(options.effect, options.importer);
    {
        const Progress progress(fmt::format("Pressing {}", button.text));
        host::EffectInstance& instance = session.OpenProject(options.project, options.choice);
        // --save replaces the project file, as a host saves a project over itself.
        RefuseOutputsOverInputs(context, {{"-o", options.output}}, SceneInputs(session, options.project));
        session.host.GetSettings().saveDialogPath = options.output.string();
        // The effect's copy raises no error when its text is not stored (the stand-in says why): the
        // copy is stored when this run's stand-in stored the clipboard file of the program's flavour.
        const std::optional<std::filesystem::path> clipboardFile = standin::SystemClipboardFile();
        std::optional<host::ClipboardStoreWatch> clipboard;
        if (button.name == "copy" && clipboardFile)
            clipboard.emplace(*clipboardFile);
        const auto start = std::chrono::steady_clock::now();
        press = PressButton(session, instance, std::string(button.text), options.model);
        unstoredCopy = button.name == "copy" && !press.failed && !(clipboard && clipboard->StoredHere());
        // A paste that found no text shows the effect's message without an error, whether the clipboard
        // was empty or could not be opened (the stand-in says why): the stand-in's rules tell when the
        // second may be.
        unreadPaste = button.name == "paste" && !press.failed && !press.message.empty() &&
                      standin::SystemClipboardMayHaveBeenClosed(std::chrono::steady_clock::now() - start);
    }
    // An error the effect reported ends the run after what it showed before it; nothing is saved.
    const size_t dialogs = press.shown.size() - (press.failed ? 1 : 0);
    for (size_t i = 0; i < dialogs; ++i)
        context.out << press.shown[i] << "\n";
    if (press.failed)
        throw host::Error(press.shown.back());
    if (unstoredCopy)
        throw host::Error("the copy was not stored on the clipboard");
    if (unreadPaste)
        throw host::Error("the paste could not read the clipboard");
    if (options.save) {
        host::SaveProjectFile(options.project, session.host, session.runner);
        context.out << fmt::format("saved {}\n", options.project.string());
    } else if (button.changesProject) {
        context.err << fmt::format("brimlow press {}: the project is not saved (--save saves the change)\n",
                                   button.name);
    }
    return kExitOk;
}

} // namespace

extern const Command kPressCommand;
const Command kPressCommand{"press",
                            "press one of the effect's buttons on a project's effect instance and print what it "
                            "showed",
                            &DefinePress};

} // namespace brimlow::cli
