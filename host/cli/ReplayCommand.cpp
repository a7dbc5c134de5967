// brimlow replay: draws a captured render state again through the plug-in base, without the host
// (the effect runs inside this program; only its global setup needs the headless host).
#include "CommandLine.h"
#include "ImageFile.h"

#include "BrimlowHost/Host.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/Render/Render.h"

#include <fmt/format.h>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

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
    line.Option("-o", File(options->output), "the image: PNG for 8 and 16 bits, OpenEXR (.exr) for 32",
                Presence::Required);
    line.Example("brimlow replay StateDump.qes -o replayed.png");
    return [options](Context& context) { return RunReplay(context, *options); };
}

int32_t DepthOf(qe::ChannelFormat format)
{
    switch (format) {
    case qe::ChannelFormat::U8: return 8;
    case qe::ChannelFormat::I16: return 16;
    case qe::ChannelFormat::F32: return 32;
    default: return 0;
    }
}

int Replay(Context& context, PF_InData& inData, const std::filesystem::path& dump, const std::filesystem::path& output)
{
    PF_OutData outData{};
    const qe::ThreadContextGuard call(PF_Cmd_ABOUT, &inData, &outData, nullptr, nullptr);
    qe::PluginBase& plugin = qe::GetPluginBase();
    const qe::UniquePtr<qe::ImageInfo> image =
        plugin.DrawWithCapturedRenderState(plugin.GetRender()->GetAnyDevice(), dump);
    const int32_t depth = DepthOf(image->mChannelFormat);
    if (image->mPixelChannels != qe::PixelChannels::ARGB || depth == 0) {
        context.err << "brimlow replay: the captured image is not in a host layout that can be written\n";
        return kExitFailure;
    }
    if (output.extension() != GetImageExtension(depth))
        throw UsageError(fmt::format("this {}-bit capture is written as a {} file, not '{}'", depth,
                                     GetImageExtension(depth), output.string()));
    WriteImage(output, ArgbImage{image->mWidth, image->mHeight, image->mRowBytes, depth, image->mPixels});
    return kExitOk;
}

int RunReplay(Context& context, const ReplayOptions& options)
{
    host::Host host;
    PF_InData inData{};
    inData.pica_basicP = host.GetBasicSuite();
    inData.appl_id = host.GetSettings().applicationId;
    PF_OutData setupOut{};
    if (EffectMain(PF_Cmd_GLOBAL_SETUP, &inData, &setupOut, nullptr, nullptr, nullptr) != PF_Err_NONE) {
        context.err << fmt::format("brimlow replay: global setup failed: {}\n", setupOut.return_msg);
        return kExitFailure;
    }
    inData.global_data = setupOut.global_data;
    // The effect is set down whether or not the replay succeeds.
    const auto setdown = [&inData] {
        PF_OutData setdownOut{};
        EffectMain(PF_Cmd_GLOBAL_SETDOWN, &inData, &setdownOut, nullptr, nullptr, nullptr);
    };
    try {
        const int result = Replay(context, inData, options.dump, options.output);
        setdown();
        return result;
    } catch (...) {
        setdown();
        throw;
    }
}

} // namespace

extern const Command kReplayCommand;
const Command kReplayCommand{"replay",
                             "draw a captured render state again and write the image (PNG or OpenEXR by its depth)",
                             &DefineReplay};

} // namespace brimlow::cli
