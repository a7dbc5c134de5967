// brimlow render: frames of a composition through the effect's real entry points, as the host
// renders them (smart pre-render, then smart render into an output world), written as images.
#include "Command.h"
#include "ImageFile.h"
#include "ModelCamera.h"
#include "ModelPlacement.h"
#include "ModelScene.h"
#include "RenderOptions.h"

#include "CacheableAsset.h"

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

bool IsModelFile(const std::filesystem::path& path)
{
    return path.extension() == ".ply";
}

// The camera of a quick look: the one asked for, in the model file's coordinates, or one that
// frames the whole model.
void AddModelCamera(ModelScene& scene, const RenderOptions& options)
{
    const glm::dmat4 placement = ModelPlacement(scene);
    const double height = options.height;
    CameraLayerValues camera;
    if (options.cameraPosition) {
        const auto& eye = *options.cameraPosition;
        const auto& target = *options.cameraTarget;
        camera = CameraFromModelView(placement, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, options.fov,
                                     height);
    } else {
        const auto asset = GaussianSplatAssetCreator::CreateAsset(options.inputs.front(),
                                                                  MakeCreatorSettings(kDrawingQuality, 0), true);
        camera = FramingCamera(placement, asset->mBoundsMin, asset->mBoundsMax, options.fov, options.width, height);
    }
    scene.AddCamera(camera.position, camera.pointOfInterest, camera.zoom);
}

int RenderFrames(Context& context, const RenderOptions& options, const std::vector<Frame>& frames,
                 host::EffectRunner& runner, host::EffectInstance& instance);

int RunRender(Context& context)
{
    const std::filesystem::path library = TakeEffectLibrary(context);
    const std::filesystem::path importer = TakeImporterLibrary(context);
    RenderOptions options;
    if (!ParseRenderOptions(context, options))
        return kExitUsage;
    if (options.inputs.size() > 1 || (options.inputs.size() == 1 && !IsModelFile(options.inputs.front()))) {
        context.err << fmt::format("brimlow render: unexpected argument '{}'\n", options.inputs.back());
        return kExitUsage;
    }
    if (options.inputs.empty() && (options.cameraPosition || options.cameraTarget || !options.sets.empty())) {
        context.err << "brimlow render: --camera-pos, --camera-target and --set need a MODEL.ply\n";
        return kExitUsage;
    }
    if (options.cameraPosition.has_value() != options.cameraTarget.has_value()) {
        context.err << "brimlow render: --camera-pos and --camera-target go together\n";
        return kExitUsage;
    }
    const char* extension = GetImageExtension(options.depth);
    if (std::filesystem::path(options.output).extension() != extension) {
        context.err << fmt::format("brimlow render: {}-bit frames are written as {} files, not '{}'\n", options.depth,
                                   extension, options.output);
        return kExitUsage;
    }
    const std::vector<Frame> frames = FramesOf(options);

    if (!options.inputs.empty()) {
        ModelScene scene(library, importer, options.inputs.front(), options.width, options.height);
        for (const std::string& assignment : options.sets)
            scene.SetParameter(assignment);
        AddModelCamera(scene, options);
        return RenderFrames(context, options, frames, scene.GetRunner(), scene.GetInstance());
    }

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

    return RenderFrames(context, options, frames, runner, instance);
}

int RenderFrames(Context& context, const RenderOptions& options, const std::vector<Frame>& frames,
                 host::EffectRunner& runner, host::EffectInstance& instance)
{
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
    "brimlow render [MODEL.ply [--camera-pos X,Y,Z --camera-target X,Y,Z] [--fov DEG] [--set NAME=VALUE]...] "
    "-o FILE [--size WxH] [--time SECONDS | --frames FIRST-LAST] [--depth 8|16|32] [--downsample N] "
    "[--plugin LIBRARY] [--importer LIBRARY]",
    "render frames of a composition through the effect into PNG (8, 16 bits) or OpenEXR (32 bits) images; "
    "with --frames a run of '#' in FILE takes the frame number",
    &RunRender};

} // namespace brimlow::cli
