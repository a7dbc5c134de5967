// brimlow render: frames of a composition through the effect's real entry points, as the host
// renders them (smart pre-render, then smart render into an output world), written as images.
// The composition is a project file's or a quick look's (QuickLook.h); both open as projects.
#include "Command.h"
#include "EffectSession.h"
#include "ImageFile.h"
#include "ModelCamera.h"
#include "ModelPlacement.h"
#include "PoolExecutor.h"
#include "QuickLook.h"
#include "RenderOptions.h"

#include "CacheableAsset.h"

#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/render/SmartRender.h"

#include <fmt/format.h>

#include <algorithm>

namespace brimlow::cli {

namespace {

PF_PixelFormat WorldFormat(int32_t depth)
{
    return depth == 32 ? PF_PixelFormat_ARGB128 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

// The frames to render: (frame number, seconds in the composition, file).
struct Frame {
    int32_t number = 0;
    double seconds = 0.0;
    std::string file;
};

std::vector<Frame> FramesOf(const RenderOptions& options, double frameRate)
{
    if (!options.frames)
        return {{0, options.seconds, options.output}};
    std::vector<Frame> frames;
    for (int32_t number = options.frames->first; number <= options.frames->second; ++number)
        frames.push_back({number, number / frameRate, FrameFileName(options.output, number)});
    return frames;
}

bool IsModelFile(const std::filesystem::path& path)
{
    return path.extension() == ".ply";
}

// The camera of a quick look: the one asked for, in the model file's coordinates, or one that
// frames the whole model.
void AddModelCamera(EffectSession& session, const host::EffectInstance& instance, const RenderOptions& options)
{
    const glm::dmat4 placement = ModelPlacement(session, instance);
    const double height = options.height;
    CameraLayerValues camera;
    if (options.cameraPosition) {
        const auto& eye = *options.cameraPosition;
        const auto& target = *options.cameraTarget;
        camera = CameraFromModelView(placement, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]}, options.fov,
                                     height);
    } else {
        const auto asset = GaussianSplatAssetCreator::CreateAsset(
            options.inputs.front(), MakeCreatorSettings(kDrawingQuality, 0), true,
            PoolExecutor(session.host.GetThreadPool()));
        camera = FramingCamera(placement, asset->mBoundsMin, asset->mBoundsMax, options.fov, options.width, height)
                     .camera;
    }
    AddCameraLayer(session, instance, camera.position, camera.pointOfInterest, camera.zoom);
}

// The problem of options that do not go together, or "".
std::string Conflict(const RenderOptions& options)
{
    if (options.inputs.size() > 1 || (options.inputs.size() == 1 && !IsModelFile(options.inputs.front())))
        return fmt::format("unexpected argument '{}'", options.inputs.back());
    const bool quickLookOptions = options.cameraPosition || options.cameraTarget || !options.sets.empty();
    if (!options.project.empty() && (!options.inputs.empty() || quickLookOptions || options.sized))
        return "--project renders the project's composition: MODEL.ply, --size, --camera-pos, --camera-target and "
               "--set do not go with it";
    if (options.project.empty() && (!options.comp.empty() || !options.layer.empty()))
        return "--comp and --layer need --project FILE";
    if (options.inputs.empty() && quickLookOptions)
        return "--camera-pos, --camera-target and --set need a MODEL.ply";
    if (options.cameraPosition.has_value() != options.cameraTarget.has_value())
        return "--camera-pos and --camera-target go together";
    const char* extension = GetImageExtension(options.depth);
    if (std::filesystem::path(options.output).extension() != extension)
        return fmt::format("{}-bit frames are written as {} files, not '{}'", options.depth, extension, options.output);
    return "";
}

// The effect's instance that renders: the project's, or that of a quick look at the model (with
// its camera) or at the effect alone.
host::EffectInstance& OpenScene(EffectSession& session, const RenderOptions& options)
{
    if (!options.project.empty())
        return session.OpenProject(options.project, {.comp = options.comp, .layer = options.layer});
    QuickLook look{.width = options.width, .height = options.height, .assignments = options.sets};
    if (options.frames)
        look.duration = std::max(look.duration, options.frames->second / 30.0 + 1.0); // 30 frames a second
    if (options.inputs.empty())
        return OpenQuickLook(session, look);
    look.model = options.inputs.front();
    host::EffectInstance& instance = OpenQuickLook(session, look);
    AddModelCamera(session, instance, options);
    return instance;
}

int RenderFrames(Context& context, const RenderOptions& options, host::EffectRunner& runner,
                 host::EffectInstance& instance)
{
    const std::vector<Frame> frames = FramesOf(options, instance.layer->GetComp().GetFrameRate());
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        host::FrameRequest request;
        request.seconds = frame.seconds - instance.layer->GetOffset();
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

int RunRender(Context& context)
{
    const std::filesystem::path library = TakeEffectLibrary(context);
    const std::filesystem::path importer = TakeImporterLibrary(context);
    RenderOptions options;
    if (!ParseRenderOptions(context, options))
        return kExitUsage;
    if (const std::string conflict = Conflict(options); !conflict.empty()) {
        context.err << fmt::format("brimlow render: {}\n", conflict);
        return kExitUsage;
    }
    EffectSession session(library, importer);
    host::EffectInstance& instance = OpenScene(session, options);
    return RenderFrames(context, options, session.runner, instance);
}

} // namespace

extern const Command kRenderCommand;
const Command kRenderCommand{
    "render",
    "brimlow render [MODEL.ply [--camera-pos X,Y,Z --camera-target X,Y,Z] [--fov DEG] [--set NAME=VALUE]...] "
    "-o FILE [--size WxH] | brimlow render --project FILE [--comp NAME] [--layer NAME] [-o FILE]; both: "
    "[--time SECONDS | --frames FIRST-LAST] [--depth 8|16|32] [--downsample N] [--plugin LIBRARY] [--importer LIBRARY]",
    "render frames of a composition through the effect into PNG (8, 16 bits) or OpenEXR (32 bits) images; "
    "with --frames a run of '#' in FILE takes the frame number",
    &RunRender};

} // namespace brimlow::cli
