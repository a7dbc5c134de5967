// The program's command line on CLI11: the one file that includes it, so that its templates are
// compiled once.
#include "CommandLine.h"
#include "SetdownMessages.h"
#include "LinkedEffect.h"
#include "PrintableOutput.h"
#include "ProcessLimits.h"
#include "Progress.h"

#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/TerminationSignals.h"
#include "BrimlowHost/memory/CacheBudget.h"
#include "BrimlowHost/modules/Library.h"
#include "VulkanCore/Threads.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cctype>
#include <map>
#include <new>
#include <optional>
#include <sstream>
#include <system_error>

#ifndef BRIMLOW_VERSION
#error "the build defines BRIMLOW_VERSION"
#endif

namespace brimlow::cli {

// A plug-in file a command reads, where its command line leaves it: a library, with the
// registration data beside it, or registration data alone (the linked effect's).
struct PluginFile {
    const std::filesystem::path* path;
    bool isLibrary;
};

// What the declarations leave for the run: the work and the plug-in files of each command, the
// folder of the program (whose ../lib holds the plug-ins) and the --quiet switch.
struct CommandTree {
    std::filesystem::path programDir;
    std::filesystem::path linkedEffectData = LinkedEffectData();
    std::map<const CLI::App*, Work> works;
    std::multimap<const CLI::App*, PluginFile> pluginFiles;
    bool quiet = false;
};

namespace {

constexpr const char* kCommandsGroup = "Commands";

// The width of help texts, and of their first column (names and values).
constexpr size_t kHelpWidth = 80;
constexpr size_t kHelpColumn = 26;

// The words of the text in lines of at most `width` characters, joined by line breaks; a quoted
// text ("1 Show Pivot=on") stays on one line.
std::string Wrap(const std::string& text, size_t width)
{
    std::string wrapped;
    size_t lineLength = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        for (std::string more; word.front() == '"' && word.find('"', 1) == std::string::npos && words >> more;)
            word += ' ' + more;
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            wrapped += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += ' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped;
}

// CLI11's help in lines of kHelpWidth, with each option's default after its description, as
// "(default: 1920x1080)".
class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter()
    {
        label("SUBCOMMAND", "COMMAND");
        label("Positionals", "Arguments");
        column_width(kHelpColumn);
    }

    std::string make_description(const CLI::App* app) const override
    {
        return Wrap(app->get_description(), kHelpWidth) + "\n\n";
    }

    std::string make_subcommand(const CLI::App* command) const override
    {
        std::stringstream out;
        CLI::detail::format_help(out, command->get_name(), Describe(command->get_description()), kHelpColumn);
        return out.str();
    }

    std::string make_option_opts(const CLI::Option* option) const override
    {
        if (!option->nonpositional() || option->get_type_size() == 0)
            return "";
        return " " + option->get_type_name() + (option->get_required() ? " (required)" : "");
    }

    std::string make_option_desc(const CLI::Option* option) const override
    {
        const std::string& defaultText = option->get_default_str();
        return Describe(option->get_description() +
                        (defaultText.empty() ? "" : fmt::format(" (default: {})", defaultText)));
    }

private:
    // A description in the second column, wrapped to the width of the help.
    static std::string Describe(const std::string& text) { return Wrap(text, kHelpWidth - kHelpColumn); }
};

// The option's name for messages: its first long name ("--size"), else its short one ("-o"), or
// the name of a positional argument ("MODEL.ply").
std::string NameOf(const CLI::Option& option)
{
    if (!option.get_lnames().empty())
        return "--" + option.get_lnames().front();
    if (!option.get_snames().empty())
        return "-" + option.get_snames().front();
    return option.get_name();
}

// Whether the text is an option rather than a value: "--size", "--size=8x8", "-o". CLI11 gives
// an option the next word as its value whatever it is, so that "-o --size 8x8" would write a file
// named "--size"; a negative number ("-1,2,3") stays a value.
bool IsOption(const std::string& text)
{
    return text.size() > 1 && text[0] == '-' && (text[1] == '-' || std::isalpha(static_cast<unsigned char>(text[1])));
}

// A word of the command line as a message quotes it: whole, its control characters and stray bytes
// escaped ("\xff").
std::string Echo(std::string_view word)
{
    return host::PrintableText(word, std::string_view::npos);
}

CLI::Option* AddValue(CLI::App& app, const std::string& names, OptionValue value, const std::string& help)
{
    CLI::Option* option = app.add_option(names)->description(help);
    const std::string name = NameOf(*option);
    const bool positional = !option->nonpositional();
    option->type_name(value.typeName)->default_str(value.defaultText);
    // A UsageError passes through CLI11's validation, which would put the name before the text again.
    option->each([name, positional, value = std::move(value)](const std::string& text) {
        if (!positional && IsOption(text))
            throw UsageError(fmt::format("{} needs a value, not the option '{}'", name, Echo(text)));
        if (!value.read(text))
            throw UsageError(fmt::format("{} takes {}, not '{}'", name, value.takes, Echo(text)));
    });
    option->multi_option_policy(value.repeats ? CLI::MultiOptionPolicy::TakeAll : CLI::MultiOptionPolicy::Throw);
    return option;
}

} // namespace

CommandLine::CommandLine(CLI::App& app, CommandTree& tree)
    : mApp(app)
    , mTree(tree)
{
    mApp.formatter(std::make_shared<HelpFormatter>());
}

void CommandLine::Argument(const std::string& name, OptionValue value, const std::string& help, Presence presence)
{
    AddValue(mApp, name, std::move(value), help)->required(presence == Presence::Required);
}

void CommandLine::Option(const std::string& names, OptionValue value, const std::string& help, Presence presence)
{
    const bool repeats = value.repeats;
    AddValue(mApp, names, std::move(value), help + (repeats ? "; may be given again" : ""))
        ->required(presence == Presence::Required);
}

void CommandLine::Flag(const std::string& names, bool& value, const std::string& help)
{
    mApp.add_flag(names, value, help);
}

void CommandLine::Excludes(const std::string& name, const std::vector<std::string>& others)
{
    for (const std::string& other : others)
        mApp.get_option(name)->excludes(mApp.get_option(other));
}

void CommandLine::Needs(const std::string& name, const std::vector<std::string>& others)
{
    for (const std::string& other : others)
        mApp.get_option(name)->needs(mApp.get_option(other));
}

void CommandLine::EffectLibrary(std::filesystem::path& library)
{
    library = mTree.programDir.parent_path() / "lib" / "Brimlow.so";
    Option("--plugin", File(library, "LIBRARY"), "the effect's library");
    mTree.pluginFiles.emplace(&mApp, PluginFile{&library, true});
}

void CommandLine::ImporterLibrary(std::filesystem::path& library)
{
    library = mTree.programDir.parent_path() / "lib" / "Quillary.so";
    Option("--importer", File(library, "LIBRARY"), "the importer's library");
    mTree.pluginFiles.emplace(&mApp, PluginFile{&library, true});
}

void CommandLine::UsesLinkedEffect()
{
    mTree.pluginFiles.emplace(&mApp, PluginFile{&mTree.linkedEffectData, false});
}

void CommandLine::Quiet()
{
    Flag("--quiet", mTree.quiet, "no progress on standard error (shown only on a terminal)");
}

void CommandLine::Note(const std::string& text)
{
    mNotes += (mNotes.empty() ? "" : "\n\n") + Wrap(text, kHelpWidth);
    SetFooter();
}

void CommandLine::Example(const std::string& commandLine)
{
    mExamples += "\n  " + commandLine;
    SetFooter();
}

// The notes, then the examples.
void CommandLine::SetFooter()
{
    std::string footer = mNotes;
    if (!mExamples.empty())
        footer += std::string(footer.empty() ? "" : "\n\n") +
                  (mExamples.find('\n', 1) == std::string::npos ? "Example:" : "Examples:") + mExamples;
    mApp.footer(footer);
}

void CommandLine::Subcommand(std::string_view name, std::string_view summary, Work (*define)(CommandLine& line))
{
    CLI::App* command = mApp.add_subcommand(std::string(name), std::string(summary));
    command->group(kCommandsGroup);
    CommandLine line(*command, mTree);
    if (Work work = define(line))
        mTree.works.emplace(command, std::move(work));
    else
        command->require_subcommand(1);
}

namespace {

// The command the user chose: the last one named on the command line ("project new").
const CLI::App& ChosenCommand(const CLI::App& program)
{
    const CLI::App* command = &program;
    while (!command->get_subcommands().empty())
        command = command->get_subcommands().front();
    return *command;
}

// "brimlow project new".
std::string FullName(const CLI::App& command)
{
    return command.get_parent() == nullptr ? command.get_name()
                                           : FullName(*command.get_parent()) + " " + command.get_name();
}

// The usage error as the program words it, naming the option or argument at fault.
std::string UsageMessage(const CLI::ParseError& error, const CLI::App& command)
{
    const std::vector<std::string> extras = command.remaining();
    if (!extras.empty()) {
        const std::string& extra = extras.front();
        if (extra.size() > 1 && extra.front() == '-')
            return fmt::format("unknown option '{}'", Echo(extra));
        if (!command.get_subcommands({}).empty())
            return fmt::format("unknown command '{}'; '{} --help' lists the commands", Echo(extra), FullName(command));
        return fmt::format("unexpected argument '{}'", Echo(extra));
    }
    const std::string text = error.what();
    if (text == "A subcommand is required")
        return fmt::format("which command? '{} --help' lists them", FullName(command));
    if (error.get_name() == "ArgumentMismatch") {
        const std::string option = text.substr(0, text.find(':'));
        return text.ends_with("missing") ? fmt::format("{} needs a value", option)
                                         : fmt::format("{} is given more than once", option);
    }
    return text;
}

// The plug-in files of the command, as its command line has left them.
std::vector<std::filesystem::path> PluginFilesOf(const CommandTree& tree, const CLI::App& command)
{
    std::vector<std::filesystem::path> files;
    const auto [first, last] = tree.pluginFiles.equal_range(&command);
    for (auto entry = first; entry != last; ++entry) {
        const PluginFile& file = entry->second;
        files.push_back(*file.path);
        if (file.isLibrary)
            files.push_back(host::RegistrationFile(*file.path));
    }
    return files;
}

// The process made ready for a command's work, before the work makes a thread or loads a plug-in:
// the host's settings from the environment read, its limits checked, the threads it cannot go
// without tried, the termination signals taken (an interrupted command leaves no partial file).
// The refusal, in a line, when it cannot be made so. --version, --help and usage errors need none
// of it, and start no thread.
std::optional<std::string> ReadyForWork()
{
    try {
        host::ReadCacheBudget();
    } catch (const host::Error& refusal) {
        return refusal.what();
    }
    if (auto refusal = LimitBelow(CommandNeeds()))
        return refusal;
    if (auto refusal = ThreadsBelow(CommandLeastThreads()))
        return refusal;
    try {
        host::RemovePartialFilesOnSignals();
    } catch (const std::system_error& error) {
        return fmt::format("the thread that takes the termination signals cannot be started: {}",
                           vkcore::ThreadStartFailure(error.code().value()));
    }
    return std::nullopt;
}

} // namespace

std::filesystem::path ProgramDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

int RunCommandLine(int argc, const char* const* argv, std::ostream& rawOut, std::ostream& rawErr, Leave leave)
{
    // Every text the program prints passes through these, escaped (PrintableOutput.h).
    PrintableOutput out(rawOut);
    PrintableOutput err(rawErr);
    if (leave)
        leave = [&out, &err, programLeave = std::move(leave)](int code) {
            out.Finish();
            err.Finish();
            programLeave(code);
        };
    CommandTree tree{.programDir = ProgramDir()};
    CLI::App program("brimlow: the headless host of the Brimlow effect and the Quillary importer. It loads the "
                     "plug-ins as a compositing host does and runs them over a project of its own.",
                     "brimlow");
    program.set_help_flag("-h,--help", "show this help and exit");
    program.set_version_flag("--version", "brimlow " BRIMLOW_VERSION, "show the program's version and exit");
    program.require_subcommand(0, 1);
    CommandLine line(program, tree);
    for (const Command* command : GetCommands())
        line.Subcommand(command->name, command->summary, command->define);
    program.footer("'brimlow COMMAND --help' shows a command's options and an example.");

    if (argc < 2) { // no command: the help, as a usage error
        err << program.help();
        return kExitUsage;
    }
    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << program.help(); // the help of the command chosen
        return kExitOk;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return kExitOk;
    } catch (const CLI::ParseError& error) {
        const CLI::App& command = ChosenCommand(program);
        err << fmt::format("{}: {}\n", FullName(command), UsageMessage(error, command));
        return kExitUsage;
    } catch (const UsageError& error) {
        err << fmt::format("{}: {}\n", FullName(ChosenCommand(program)), error.what());
        return kExitUsage;
    }
    const CLI::App& chosen = ChosenCommand(program);
    const auto work = tree.works.find(&chosen);
    if (work == tree.works.end()) {
        err << program.help();
        return kExitUsage;
    }
    if (const auto refusal = ReadyForWork()) {
        err << fmt::format("{}: {}\n", FullName(chosen), *refusal);
        return kExitFailure;
    }
    Progress::Enable(!tree.quiet);
    Context context{out, err, std::move(leave), PluginFilesOf(tree, chosen)};
    int code = kExitFailure;
    std::string_view said; // a shortage, which the effect's last words need not say again
    try {
        code = work->second(context);
    } catch (const UsageError& error) {
        err << fmt::format("{}: {}\n", FullName(chosen), error.what());
        code = kExitUsage;
    } catch (const std::bad_alloc&) { // met where nothing names what could not be held
        said = kShortOfMemory;
        err << FullName(chosen) << ": " << said << "\n";
    } catch (const host::OutOfMemory& error) { // a shortage named where it was met
        said = kShortOfMemory;
        err << FullName(chosen) << ": " << error.what() << "\n";
    } catch (const std::exception& error) {
        err << fmt::format("{}: {}\n", FullName(chosen), error.what());
    }
    // The effect's last words, said as it was let go, after what the command said.
    if (ReportSetdownMessages(err, FullName(chosen), said) && code == kExitOk)
        code = kExitFailure;
    return code;
}

} // namespace brimlow::cli
