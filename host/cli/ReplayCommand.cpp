// brimlow replay: draws a captured render state again through the plug-in base, without the host
// (the effect runs inside this program; only its global setup needs the headless host).
#include "Command.h"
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
    if (output.extension() != GetImageExtension(depth)) {
        context.err << fmt::format("brimlow replay: this {}-bit capture is written as a {} file, not '{}'\n", depth,
                                   GetImageExtension(depth), output.string());
        return kExitUsage;
    }
    WriteImage(output, ArgbImage{image->mWidth, image->mHeight, image->mRowBytes, depth, image->mPixels});
    return kExitOk;
}

int RunReplay(Context& context)
{
    const auto& args = context.args;
    if (args.size() != 3 || args[1] != "-o") {
        context.err << "brimlow replay: usage: brimlow replay StateDump.qes -o FILE\n";
        return kExitUsage;
    }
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
    int result = kExitFailure;
    try {
        result = Replay(context, inData, args[0], args[2]);
    } catch (const std::exception& error) {
        context.err << fmt::format("brimlow replay: {}\n", error.what());
    }
    PF_OutData setdownOut{};
    EffectMain(PF_Cmd_GLOBAL_SETDOWN, &inData, &setdownOut, nullptr, nullptr, nullptr);
    return result;
}

} // namespace

extern const Command kReplayCommand;
const Command kReplayCommand{"replay", "brimlow replay StateDump.qes -o FILE",
                             "draw a captured render state again and write the image (PNG or OpenEXR by its depth)",
                             &RunReplay};

} // namespace brimlow::cli
