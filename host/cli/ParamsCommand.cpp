/*
 * Prints a table of the effect's parameters, one row each, with a further column of values when a
 * project is given. DefineParams binds the options to the command line and returns the work;
 * RunParams later opens the session, checks the standard output against the files read, and hands
 * the runner's definitions to PrintParameters. The small formatting functions above it turn each
 * definition into the texts of its row.
 */
#include "OutputFiles.h"
#include "ProjectOptions.h"

#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/project/ProjectFile.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/project/ParameterText.h"

#include <BoundedJson/BoundedJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace brimlow::cli {

namespace {

// An empty `project` means that no project was given, and then the table has no values.
struct ParamsOptions {
    std::filesystem::path project;
    InstanceChoice choice;
    std::filesystem::path effect;
    std::filesystem::path importer;
};

// Declared ahead because the work returned by DefineParams calls it.
int RunParams(Context& context, const ParamsOptions& options);

// brimlow params [--project FILE ...]
Work DefineParams(CommandLine& line)
{
    // The options are shared because the command line fills these fields by reference and the
    // returned work reads them after this function has ended; the copy of the pointer in the
    // lambda keeps them alive until then.
    auto options = std::make_shared<ParamsOptions>();
    AddProjectOptions(line, options->project, options->choice);
    line.EffectLibrary(options->effect);
    line.ImporterLibrary(options->importer);
    line.Example("brimlow params");
    return [options](Context& context) { return RunParams(context, *options); };
}

// A type not listed is still shown, by its number, so an unfamiliar parameter does not stop the
// listing.
std::string KindName(PF_ParamType type)
{
    switch (type) {
    case PF_Param_LAYER: return "layer";
    case PF_Param_SLIDER: return "slider";
    case PF_Param_ANGLE: return "angle";
    case PF_Param_CHECKBOX: return "checkbox";
    case PF_Param_COLOR: return "color";
    case PF_Param_POINT: return "point";
    case PF_Param_POPUP: return "popup";
    case PF_Param_FLOAT_SLIDER: return "float slider";
    case PF_Param_ARBITRARY_DATA: return "custom";
    case PF_Param_GROUP_START: return "group start";
    case PF_Param_GROUP_END: return "group end";
    case PF_Param_BUTTON: return "button";
    case PF_Param_POINT_3D: return "3D point";
    default: return fmt::format("type {}", type);
    }
}

// The text form of a custom parameter's default, asked of the effect as the host would.
std::string PrintCustomDefault(host::EffectRunner& runner, const PF_ParamDef& def)
{
    // The effect may fail to give a text; the row then says so and the listing goes on.
    return host::PrintCustomValue(runner, def, def.u.arb_d.dephault).value_or("(not printable)");
}

// PF_Fixed keeps 16 fraction bits, so 65536 stands for 1: 98304 prints as 1.5. Dividing by a
// double keeps the fraction.
std::string Fixed(PF_Fixed value)
{
    return fmt::format("{:g}", value / 65536.0);
}

// The default and the range of one parameter as the host keeps them.
std::pair<std::string, std::string> DefaultAndRange(host::EffectRunner& runner, const host::ParameterDefinition& parameter)
{
    // Which member of the union `u` holds data depends on `param_type`, so each case may read only
    // the member that belongs to its type.
    const PF_ParamDef& def = parameter.def;
    const auto& u = def.u;
    switch (def.param_type) {
    case PF_Param_SLIDER:
        return {fmt::format("{}", u.sd.dephault), fmt::format("valid {}..{}, slider {}..{}", u.sd.valid_min,
                                                              u.sd.valid_max, u.sd.slider_min, u.sd.slider_max)};
    case PF_Param_FLOAT_SLIDER: {
        // The sign is only appended; the number itself is not scaled.
        const char* unit = u.fs_d.display_flags == PF_ValueDisplayFlag_PERCENT ? "%" : "";
        return {fmt::format("{:g}{}", u.fs_d.dephault, unit),
                fmt::format("valid {:g}..{:g}, slider {:g}..{:g}, precision {}", u.fs_d.valid_min, u.fs_d.valid_max,
                            u.fs_d.slider_min, u.fs_d.slider_max, u.fs_d.precision)};
    }
    case PF_Param_ANGLE: return {Fixed(u.ad.dephault) + " deg", ""};
    case PF_Param_CHECKBOX: return {u.bd.dephault ? "on" : "off", parameter.checkboxText};
    case PF_Param_COLOR:
        return {fmt::format("rgb({}, {}, {})", u.cd.dephault.red, u.cd.dephault.green, u.cd.dephault.blue), ""};
    case PF_Param_POINT: return {fmt::format("({}%, {}%)", Fixed(u.td.x_dephault), Fixed(u.td.y_dephault)), ""};
    case PF_Param_POINT_3D:
        return {fmt::format("({:g}%, {:g}%, {:g}%)", u.point3d_d.x_dephault, u.point3d_d.y_dephault,
                            u.point3d_d.z_dephault),
                ""};
    // The default is printed as the stored number, with the menu's texts beside it in the range
    // column.
    case PF_Param_POPUP: return {fmt::format("{}", u.pd.dephault), parameter.names};
    case PF_Param_BUTTON: return {"", parameter.names};
    case PF_Param_ARBITRARY_DATA:
        return {PrintCustomDefault(runner, def), fmt::format("editor {}x{}", def.ui_width, def.ui_height)};
    // Layers, groups and unlisted types have neither text, which leaves their cells blank.
    default: return {"", ""};
    }
}

// A value as the project file writes it, on one line: names of the project in it (a layer chosen,
// footage) have their control characters escaped, which JSON's own spelling leaves in part (DEL, C1).
std::string PrintedValue(const nlohmann::json& value)
{
    // The indent of -1 keeps the JSON on one line, and the `replace` handler puts a replacement
    // character for invalid UTF-8 where dump would otherwise throw.
    return host::PrintableText(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), std::string::npos);
}

// A null `instance` leaves out the value column, both in the heading and in the rows.
void PrintParameters(std::ostream& out, host::EffectRunner& runner, const host::EffectInstance* instance)
{
    const auto& parameters = runner.GetParameters();
    // These column widths must match those of the row format below. They are minimums, so a longer
    // text pushes the rest of its row to the right instead of being cut.
    out << fmt::format("{:>5}  {:>6}  {:<31}  {:<12}  {:<24}  {}{}\n", "Index", "Id", "Name", "Kind", "Default", "Range",
                       instance != nullptr ? "  Value" : "");
    for (size_t index = 0; index < parameters.size(); ++index) {
        const PF_ParamDef& def = parameters[index].def;
        const auto [defaultText, range] = DefaultAndRange(runner, parameters[index]);
        // Index 0 is the input layer, which is given a fixed name here and the id 0 below,
        // whatever its definition holds.
        const std::string name = index == 0 ? "(the effect's input layer)" : def.name;
        std::string value;
        // The input layer and parameters whose stream type carries no data are skipped, as there
        // is no value to ask for.
        if (instance != nullptr && index > 0 && host::StreamTypeOfParameter(def.param_type) != AEGP_StreamType_NO_DATA) {
            // Keyframes of many values: held where a shortage of memory takes them apart without allocating.
            boundedjson::Document json;
            host::ParameterToJson(runner, *instance, index, false, json.Root());
            value = "  " + PrintedValue(json.Root());
        }
        out << fmt::format("{:>5}  {:>6}  {:<31}  {:<12}  {:<24}  {}{}\n", index, index == 0 ? 0 : def.uu.id, name,
                           KindName(def.param_type), defaultText, range, value);
    }
    // The size is unsigned, so an empty list must be caught before subtracting 1, or the count
    // would wrap to a huge number. With 12 entries this prints 11.
    out << fmt::format("{} parameters after the input layer\n", parameters.empty() ? 0 : parameters.size() - 1);
}

// With a project, each parameter's value on the effect's instance (constant or keyframes), as the
// project file writes it.
int RunParams(Context& context, const ParamsOptions& options)
{
    // The session comes first and lives to the end of the function, as its runner is used for the
    // printing.
    EffectSession session(options.effect, options.importer);
    const host::EffectInstance* instance =
        options.project.empty() ? nullptr : &session.OpenProject(options.project, options.choice);
    // The command has no output files, so the list is empty and only the standard output is
    // checked. This needs the project open, to know its footage, and must precede the first line
    // printed, which could otherwise go into a file being read.
    RefuseOutputsOverInputs(context, {}, SceneInputs(session, options.project));
    PrintParameters(context.out, session.runner, instance);
    return kExitOk;
}

} // namespace

// A const object at namespace scope is local to its file by default; this declaration gives it
// external linkage, so that other files can refer to the command.
extern const Command kParamsCommand;
const Command kParamsCommand{"params",
                             "list the effect's parameters as the host defined them (with a project: their values)",
                             &DefineParams};

} // namespace brimlow::cli
