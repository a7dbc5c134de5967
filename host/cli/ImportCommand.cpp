/*
 * Imports one file as footage into a fresh in-memory project and prints what the host then knows
 * of it. DefineImport binds the command line to an ImportOptions and returns the work to run
 * later; RunImport loads the importer, makes the footage, adds it to the project and reads the
 * report from the resulting objects. Nothing is saved: the project goes with the local host.
 */
#include "CommandLine.h"
#include "OutputFiles.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/project/Project.h"

#include <fmt/format.h>

namespace brimlow::cli {

namespace {

void Line(std::ostream& out, std::string_view key, std::string_view value)
{
    // Pads the key to 20 columns: "Panel description" has 17 characters and gets 3 spaces. A
    // longer key would not be cut, only push its value to the right.
    out << fmt::format("{:<20}{}\n", key, value);
}

struct ImportOptions {
    std::filesystem::path file;
    std::filesystem::path importer;
};

int RunImport(Context& context, const ImportOptions& options);

// brimlow import FILE.ply ...
Work DefineImport(CommandLine& line)
{
    // Shared with the returned work, so the options outlive this call.
    auto options = std::make_shared<ImportOptions>();
    line.Argument("FILE.ply", File(options->file), "the file to import as footage");
    line.ImporterLibrary(options->importer);
    line.Example("brimlow import samples/torus.ply");
    return [options](Context& context) { return RunImport(context, *options); };
}

int RunImport(Context& context, const ImportOptions& options)
{
    const std::filesystem::path& file = options.file;
    RefuseOutputsOverInputs(context, {}, {file});
    // A new project: the host's own, with the footage item in its root folder.
    host::Host host;
    // Has to come before the import below, which is given only the host and the file and so
    // reaches the importer through the host.
    const host::ImporterLibrary& importer = host.GetInputModules().LoadImporter(options.importer);
    host::Project& project = host.GetProject();
    host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(host, file));
    const host::Item& item = project.AddFootageToProject(footage, &project.GetRootFolder());
    // Can be dereferenced because the footage was made from an ImportedFootage just above.
    const host::ImportedFootage& imported = *footage.GetImported();
    const host::InSpec& inSpec = imported.GetInSpec();
    const host::FootageTexts& texts = imported.GetTexts();

    std::ostream& out = context.out;
    Line(out, "Importer", importer.GetPath().string());
    Line(out, "Input module", fmt::format("{} ({})", imported.GetModule().GetName(),
                                          host::FourCharToString(imported.GetModule().GetSignature())));
    Line(out, "Footage item", item.GetName());
    Line(out, "File", footage.GetPath());
    Line(out, "Size", fmt::format("{} x {}", item.GetWidth(), item.GetHeight()));
    Line(out, "Still", inSpec.IsStill() ? "yes" : "no");
    Line(out, "Depth", fmt::format("{}", inSpec.depth));
    Line(out, "Panel name", texts.name);
    Line(out, "Panel type", texts.type);
    Line(out, "Panel description", texts.subType);
    return kExitOk;
}

} // namespace

extern const Command kImportCommand;
const Command kImportCommand{"import", "import a file as footage through the importer and show the footage item",
                             &DefineImport};

} // namespace brimlow::cli
