// brimlow press: one of the effect's buttons pressed on a project's effect instance as a user
// presses it, the dialogs answered from the host's settings, and what the press showed printed.
#include "ButtonPress.h"
#include "Command.h"
#include "EffectSession.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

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

const Button* FindButton(const std::string& name)
{
    const auto found = std::find_if(std::begin(kButtons), std::end(kButtons),
                                    [&](const Button& button) { return button.name == name; });
    return found == std::end(kButtons) ? nullptr : found;
}

std::string ButtonNames()
{
    std::string names;
    for (const Button& button : kButtons)
        names += (names.empty() ? "" : ", ") + std::string(button.name);
    return names;
}

struct PressOptions {
    const Button* button = nullptr;
    std::filesystem::path project;
    InstanceChoice choice;
    std::string model;           // --model N: the model group of a group's button
    std::filesystem::path output; // -o: the answer of the save dialog
    bool save = false;
};

// Takes the --save switch out of args.
bool TakeSwitch(Context& context, std::string_view name)
{
    auto& args = context.args;
    const auto found = std::find(args.begin(), args.end(), name);
    if (found == args.end())
        return false;
    args.erase(found);
    return true;
}

// The problem of options that do not fit the button, or "".
std::string Misfit(const PressOptions& options, int& model)
{
    if (options.project.empty())
        return "--project FILE is required";
    if (!options.button->perModel && !options.model.empty())
        return fmt::format("{} is not a model's button; --model does not go with it", options.button->name);
    if (options.button->name != "export" && !options.output.empty())
        return "-o answers the save dialog of export only";
    if (options.model.empty())
        return "";
    const auto [end, error] = std::from_chars(options.model.data(), options.model.data() + options.model.size(), model);
    if (error != std::errc() || end != options.model.data() + options.model.size() || model < 1 || model > kModels)
        return fmt::format("--model takes a model number from 1 to {}, not '{}'", kModels, options.model);
    return "";
}

int RunPress(Context& context)
{
    const std::filesystem::path effect = TakeEffectLibrary(context);
    const std::filesystem::path importer = TakeImporterLibrary(context);
    PressOptions options{.project = TakeProjectFile(context),
                         .choice = {.comp = TakeOption(context, "--comp"), .layer = TakeOption(context, "--layer")},
                         .model = TakeOption(context, "--model"),
                         .output = TakeOption(context, "-o"),
                         .save = TakeSwitch(context, "--save")};
    auto& args = context.args;
    if (args.size() != 1 || args.front().starts_with("-")) {
        context.err << "brimlow press: usage: brimlow press NAME --project FILE [--model N] [--comp NAME] "
                       "[--layer NAME] [-o OUT.ply] [--save]\n";
        return kExitUsage;
    }
    options.button = FindButton(args.front());
    if (options.button == nullptr) {
        context.err << fmt::format("brimlow press: the effect has no button '{}' ({})\n", args.front(), ButtonNames());
        return kExitFailure;
    }
    int model = 1;
    if (const std::string misfit = Misfit(options, model); !misfit.empty()) {
        context.err << fmt::format("brimlow press {}: {}\n", options.button->name, misfit);
        return kExitFailure;
    }

    EffectSession session(effect, importer);
    host::EffectInstance& instance = session.OpenProject(options.project, options.choice);
    session.host.GetSettings().saveDialogPath = options.output.string();
    for (const std::string& shown : PressButton(session, instance, std::string(options.button->text), model))
        context.out << shown << "\n";
    if (options.save) {
        host::SaveProjectFile(options.project, session.host, session.runner);
        context.out << fmt::format("saved {}\n", options.project.string());
    } else if (options.button->changesProject) {
        context.err << fmt::format("brimlow press {}: the project is not saved (--save saves the change)\n",
                                   options.button->name);
    }
    return kExitOk;
}

} // namespace

extern const Command kPressCommand;
const Command kPressCommand{
    "press",
    "brimlow press export|info|link|unlink|copy|paste|reset --project FILE [--model N] [--comp NAME] [--layer NAME] "
    "[-o OUT.ply] [--save]",
    "press one of the effect's buttons on a project's effect instance (a model group's button of model N, 1 by "
    "default), print what it showed, and with --save save the project",
    &RunPress};

} // namespace brimlow::cli
