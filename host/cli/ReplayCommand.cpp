// brimlow replay: draws a captured render state again through the plug-in base, without a project.
// The effect runs inside this program over the headless host (global setup, then one call in which
// the plug-in base draws), so that the models of the dump load as in a render.
#include "CommandLine.h"
#include "EffectSession.h"
#include "ImageFile.h"
#include "LinkedEffect.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "StateDumpShape.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/Render/Render.h"

#include <fmt/format.h>

#include <new>

namespace brimlow::cli {

namespace {

struct ReplayOptions {
    std::filesystem::path dump;
    std::filesystem::path output;
};

int RunReplay(Context& context, const ReplayOptions& options);

// brimlow replay StateDump.qes -o FILE
Work DefineReplay(CommandLine& line)
{
    auto options = std::make_shared<ReplayOptions>();
    line.Argument("StateDump.qes", File(options->dump), "a render state the effect captured");
    line.Option("-o", File(options->output), "the image: PNG (.png) for 8 and 16 bits, OpenEXR (.exr) for 32",
                Presence::Required);
    line.Quiet();
    line.UsesLinkedEffect();
    line.Example("brimlow replay StateDump.qes -o replayed.png");
    return [options](Context& context) { return RunReplay(context, *options); };
}

// The bits per channel of the captured image when this program can write it: alpha-first pixels
// of 8-bit, 16-bit or float channels, as a host's output world holds them. Checked before the
// effect draws anything; a dump without the image is refused by the check of its shape.
int32_t WritableDepth(const nlohmann::json& dump, const std::filesystem::path& file)
{
    const auto image = dump.is_object() ? dump.find("ImageInfo") : dump.end();
    if (image == dump.end() || !image->is_object() || !image->contains("mPixelChannels") ||
        !image->contains("mChannelFormat"))
        return 0;
    const nlohmann::json& channels = image->at("mPixelChannels");
    const nlohmann::json& format = image->at("mChannelFormat");
    const int32_t depth = format == "U8" ? 8 : format == "I16" ? 16 : format == "F32" ? 32 : 0;
    if (channels != "ARGB" || depth == 0)
        throw host::Error(fmt::format("{}: the captured image has {} pixels of {} channels; images of \"ARGB\" pixels "
                                      "of \"U8\", \"I16\" or \"F32\" channels are written",
                                      file.string(), host::JsonExcerpt(channels), host::JsonExcerpt(format)));
    return depth;
}

// What the call inside the effect is given and hands back.
struct ReplayCall {
    std::filesystem::path dump;
    const nlohmann::json* document = nullptr; // the dump as read, for the check of its shape
    qe::UniquePtr<qe::ImageInfo> image;
    std::string failure;
};
ReplayCall gReplay;

// Runs inside a call on the effect, as the plug-in base's own code: models load through the
// host's suites, with the host's progress.
PF_Err ReplayInCall(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                    void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    try {
        qe::PluginBase& plugin = qe::GetPluginBase();
        CheckStateDumpShape(*gReplay.document, plugin.GetParametersManagerBase()->GetParameterPacker());
        gReplay.image = plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice(), gReplay.dump);
        return PF_Err_NONE;
    } catch (const qe::Exception& error) {
        gReplay.failure = fmt::format("{}: {}", gReplay.dump.string(), error.GetMessageText());
    } catch (const nlohmann::json::exception& error) {
        gReplay.failure =
            fmt::format("{}: not a render state dump: {}", gReplay.dump.string(), host::DescribeJsonError(error));
    } catch (const std::bad_alloc&) { // what was read of the dump again is let go by now
        gReplay.failure = fmt::format("{}: there is not enough memory to draw it again", gReplay.dump.string());
    } catch (const std::exception& error) {
        gReplay.failure = fmt::format("{}: {}", gReplay.dump.string(), error.what());
    }
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

int RunReplay(Context& context, const ReplayOptions& options)
{
    const boundedjson::Document document = host::ReadJsonDocument(options.dump);
    const nlohmann::json& dump = document.Root();
    const int32_t depth = WritableDepth(dump, options.dump);
    if (depth != 0 && !HasExtension(options.output, GetImageExtension(depth)))
        throw UsageError(fmt::format("this {}-bit capture is written as a {} file, not '{}'", depth,
                                     GetImageExtension(depth), options.output.string()));
    RefuseOutputsOverInputs(context, {{"-o", options.output}}, {options.dump});
    CheckOutputs({{"-o", options.output}});

    const host::EffectModule module = LinkedEffect();
    host::Host host;
    host::EffectRunner runner(host, module);
    SetUpGlobally(runner);
    runner.SetProgressListener(&Progress::ShowEffectProgress);

    gReplay = ReplayCall{.dump = options.dump, .document = &dump};
    {
        const Progress progress(fmt::format("Replaying {}", options.dump.string()));
        const host::CallResult result = runner.Call(PF_Cmd_SMART_RENDER, {.main = &ReplayInCall});
        gReplay.document = nullptr; // read during the call only
        if (result.error != PF_Err_NONE)
            throw host::Error(gReplay.failure.empty() ? result.message : gReplay.failure);
    }
    const qe::ImageInfo& image = *gReplay.image;
    WriteImage(options.output, ArgbImage{image.mWidth, image.mHeight, image.mRowBytes, depth, image.mPixels});
    gReplay.image.reset(); // freed by the effect's own code, while it is loaded
    return kExitOk;
}

} // namespace

extern const Command kReplayCommand;
const Command kReplayCommand{"replay",
                             "draw a captured render state again and write the image (PNG or OpenEXR by its depth)",
                             &DefineReplay};

} // namespace brimlow::cli
