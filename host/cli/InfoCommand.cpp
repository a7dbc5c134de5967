/*
 * Describes either the effect library or one splat model, depending on whether a model was named.
 * For the effect, DescribeEffect prints the registration data, then runs global setup and setdown
 * to compare what the effect declares with what it registered; a difference makes the command
 * fail, though the report is still printed. For a model, RunInfo collects the report of
 * RunModelInfo in memory and prints it afterwards.
 */
#include "CommandLine.h"
#include "EffectSession.h"
#include "ModelInfoCommand.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "SetdownMessages.h"

#include "CacheableAsset.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"

#include <fmt/format.h>

#include <sstream>

namespace brimlow::cli {

namespace {

void Line(std::ostream& out, std::string_view key, std::string_view value)
{
    out << fmt::format("{:<20}{}\n", key, value);
}

// An empty model selects the description of the effect. The quality is used only with a model, the
// effect path only without one.
struct InfoOptions {
    std::filesystem::path model;
    int32_t quality = kDrawingQuality;
    std::filesystem::path effect;
};

int RunInfo(Context& context, const InfoOptions& options);

// brimlow info [MODEL.ply] ...
Work DefineInfo(CommandLine& line)
{
    // The returned work holds a share of the options, which keeps them alive after this function
    // ends.
    auto options = std::make_shared<InfoOptions>();
    line.Argument("MODEL.ply", File(options->model), "a splat model to describe instead of the effect",
                  Presence::Optional);
    line.Option("--quality", Integer(options->quality, 0, 5, "N", "a quality level"),
                "the quality level of the model's splat asset");
    line.EffectLibrary(options->effect);
    line.Quiet();
    line.Excludes("MODEL.ply", {"--plugin"});
    line.Needs("--quality", {"MODEL.ply"});
    line.Example("brimlow info");
    line.Example("brimlow info samples/torus.ply --quality 0");
    return [options](Context& context) { return RunInfo(context, *options); };
}

// What the effect registers, checked against what it declares at global setup.
int DescribeEffect(Context& context, const std::filesystem::path& library)
{
    // The host and the module are declared before the runner made from them, so they are destroyed
    // after it.
    host::Host host;
    const host::EffectModule module(library);
    const host::EffectRegistration& registration = module.GetRegistration();
    const host::EffectRegistrationData& data = module.GetRegistrationData();

    std::ostream& out = context.out;
    Line(out, "Library", module.GetPath().string());
    Line(out, "Name", registration.name);
    Line(out, "Match name", registration.matchName);
    Line(out, "Category", registration.category);
    Line(out, "Entry point", registration.entryPoint);
    Line(out, "Kind", host::FourCharToString(registration.kind));
    Line(out, "API version", fmt::format("{}.{}", registration.apiVersionMajor, registration.apiVersionMinor));
    Line(out, "Reserved info", fmt::format("{}", registration.reservedInfo));
    Line(out, "Version", fmt::format("{} (packed {}, 0x{:05X})", host::DescribePackedVersion(data.version),
                                     data.version, data.version));
    // The cast prints the flags as a plain bit pattern: a value with the top bit set would
    // otherwise come out as a negative hex number. Flags of 0x400 show as 0x00000400.
    Line(out, "Out flags", fmt::format("0x{:08X}", static_cast<uint32_t>(data.outFlags)));
    Line(out, "Out flags 2", fmt::format("0x{:08X}", static_cast<uint32_t>(data.outFlags2)));

    // What the effect itself declares when the host sets it up must match its registration data.
    host::EffectRunner runner(host, module);
    const host::CallResult setup = runner.GlobalSetup();
    // Comes before the error check, so that a shortage of memory ends the command as
    // std::bad_alloc instead of being printed as the effect's own error.
    PassOnShortage(setup);
    if (setup.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow info: global setup failed with error {}: {}\n", setup.error,
                                   setup.message);
        return kExitFailure;
    }
    // The version and both flag words all have to be equal; one differing bit is enough to fail.
    const bool consistent = setup.out.my_version == data.version && setup.out.out_flags == data.outFlags &&
                            setup.out.out_flags2 == data.outFlags2;
    Line(out, "Global setup", consistent ? "ok, matches the registration data"
                                         : fmt::format("version {}, out flags 0x{:08X} 0x{:08X}: differs from the "
                                                       "registration data",
                                                       setup.out.my_version, static_cast<uint32_t>(setup.out.out_flags),
                                                       static_cast<uint32_t>(setup.out.out_flags2)));
    // Sent even when the declared values differ, since the setup itself succeeded and has to be
    // paired with a setdown. After a failed setup the function has already returned without one.
    const host::CallResult setdown = runner.GlobalSetdown();
    PassOnShortage(setdown);
    if (setdown.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow info: global setdown failed with error {}: {}\n", setdown.error,
                                   setdown.message);
        return kExitFailure;
    }
    // What the effect says as it is let go (a failure to save its settings) is shown as any
    // command's is, once the command ends.
    KeepSetdownMessage(setdown);
    // A mismatch is reported only here, through the exit code, once setdown has run.
    return consistent ? kExitOk : kExitFailure;
}

int RunInfo(Context& context, const InfoOptions& options)
{
    RefuseOutputsOverInputs(context, {}, {options.model});
    if (options.model.empty())
        return DescribeEffect(context, options.effect);
    // The report is written once the progress line has ended.
    std::ostringstream report;
    // Kept apart from the report so that each text reaches its own stream. If RunModelInfo throws,
    // neither buffer is printed.
    std::ostringstream problem;
    int code = kExitFailure;
    {
        // The inner block ends the progress display before the buffered texts are written.
        const Progress progress(LoadingText(options.model));
        code = RunModelInfo(options.model, options.quality, report, problem);
    }
    context.out << report.str();
    context.err << problem.str();
    return code;
}

} // namespace

extern const Command kInfoCommand;
const Command kInfoCommand{"info", "what the effect registers with the host, or what a splat model file holds",
                           &DefineInfo};

} // namespace brimlow::cli
