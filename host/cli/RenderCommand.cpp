// brimlow render: frames of a composition through the effect's real entry points, as the host
// renders them (smart pre-render, then smart render into an output world), written as images.
#include "Command.h"
#include "ImageFile.h"
#include "RenderOptions.h"

#include "BrimlowHost/EffectModule.h"
#include "BrimlowHost/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/Project.h"
#include "BrimlowHost/SmartRender.h"

#include <fmt/format.h>

#include <algorithm>

namespace brimlow::cli {

namespace {

constexpr double kFrameRate = 30.0;

PF_PixelFormat WorldFormat(int32_t depth)
{
    return depth == 32 ? PF_PixelFormat_ARGB128 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

// The frames to render: (frame number, seconds, file).
struct Frame {
    int32_t number = 0;
    double seconds = 0.0;
    std::string file;
};

std::vector<Frame> FramesOf(const RenderOptions& options)
{
    if (!options.frames)
        return {{0, options.seconds, options.output}};
    std::vector<Frame> frames;
    for (int32_t number = options.frames->first; number <= options.frames->second; ++number)
        frames.push_back({number, number / kFrameRate, FrameFileName(options.output, number)});
    return frames;
}

int RunRender(Context& context)
{
    const std::filesystem::path library = TakeEffectLibrary(context);
    RenderOptions options;
    if (!ParseRenderOptions(context, options))
        return kExitUsage;
    if (!options.inputs.empty()) {
        context.err << fmt::format("brimlow render: unexpected argument '{}'\n", options.inputs.front());
        return kExitUsage;
    }
    const char* extension = GetImageExtension(options.depth);
    if (std::filesystem::path(options.output).extension() != extension) {
        context.err << fmt::format("brimlow render: {}-bit frames are written as {} files, not '{}'\n", options.depth,
                                   extension, options.output);
        return kExitUsage;
    }
    const std::vector<Frame> frames = FramesOf(options);

    host::Host host;
    const host::EffectModule module(library);
    host::EffectRunner runner(host, module);
    if (const host::CallResult setup = runner.GlobalSetup(); setup.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow render: global setup failed: {}\n", setup.message);
        return kExitFailure;
    }
    if (const host::CallResult params = runner.ParamsSetup(); params.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow render: parameter setup failed: {}\n", params.message);
        return kExitFailure;
    }
    const double duration = std::max(10.0, frames.back().seconds + 1.0);
    host::Comp& comp = host.GetProject().AddComp("Main", options.width, options.height, duration, kFrameRate);
    host::Layer& layer = host.GetProject().AddSolidLayer(comp, "Brimlow");
    layer.SetTimes(0.0, duration, 0.0);
    host::EffectInstance& instance = runner.AddInstance(layer);

    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        host::FrameRequest request;
        request.seconds = frame.seconds;
        request.downsampleX = request.downsampleY = PF_RationalScale{1, static_cast<A_u_long>(options.downsample)};
        request.format = WorldFormat(options.depth);
        const host::RenderedFrame rendered = host::RenderFrame(runner, instance, request);
        if (!rendered.Succeeded()) {
            context.err << fmt::format("brimlow render: frame {}: {}\n", frame.number, rendered.Failure().message);
            return kExitFailure;
        }
        if (!rendered.world) {
            context.err << fmt::format("brimlow render: frame {}: the effect has no pixels to render\n", frame.number);
            return kExitFailure;
        }
        const PF_EffectWorld& world = *rendered.world;
        WriteImage(frame.file, ArgbImage{world.width, world.height, world.rowbytes, options.depth, world.data});
        if (options.frames)
            context.err << fmt::format("frame {} ({} of {}): {}\n", frame.number, i + 1, frames.size(), frame.file);
    }
    return kExitOk;
}

} // namespace

extern const Command kRenderCommand;
const Command kRenderCommand{
    "render",
    "brimlow render -o FILE [--size WxH] [--time SECONDS | --frames FIRST-LAST] [--depth 8|16|32] "
    "[--downsample N] [--plugin LIBRARY]",
    "render frames of a composition through the effect into PNG (8, 16 bits) or OpenEXR (32 bits) images; "
    "with --frames a run of '#' in FILE takes the frame number",
    &RunRender};

} // namespace brimlow::cli
