// brimlow render: frames of a composition through the effect's real entry points, as the host
// renders them (smart pre-render, then smart render into an output world), written as images.
// The composition is a project file's or a quick look's (QuickLook.h); both open as projects.
#include "CommandLine.h"
#include "ImageFile.h"
#include "ModelBounds.h"
#include "ModelCamera.h"
#include "ModelPlacement.h"
#include "OutputFiles.h"
#include "PoolExecutor.h"
#include "Progress.h"
#include "ProjectOptions.h"
#include "QuickLook.h"
#include "QuotedName.h"
#include "UndrawnModels.h"

#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/files/ReadFile.h"
#include "BrimlowHost/files/ReplacingFile.h"
#include "BrimlowHost/render/SmartRender.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace brimlow::cli {

namespace {

// What `brimlow render` is asked for.
struct RenderOptions {
    std::filesystem::path model; // a quick look at this model
    ImageSize size;
    double seconds = 0.0;
    std::optional<FrameRange> frames; // at the composition's rate
    int32_t depth = 8;                // bits per channel
    int32_t downsample = 1;           // 1/N in both directions
    std::string output;               // with --frames the file name's last run of '#' takes the frame number
    // The camera of a quick look at a model, in the model file's coordinates and units.
    std::optional<Vector3> cameraPosition;
    std::optional<Vector3> cameraTarget;
    double fov = 50.0; // vertical, degrees
    std::vector<std::string> sets; // NAME=VALUE, in order
    // A project file's composition instead of a quick look; its effect instance chosen by the
    // names of its composition and layer (none: the first).
    std::filesystem::path project;
    InstanceChoice choice;
    std::filesystem::path effect;
    std::filesystem::path importer;
};

int RunRender(Context& context, const RenderOptions& options, const host::InputFile* project);
void CheckCamera(const RenderOptions& options);
void CheckOutputName(RenderOptions& options);
std::optional<std::pair<size_t, size_t>> FrameNumberRun(const std::string& pattern);
std::string FrameFileName(const std::string& pattern, int32_t frame);
std::optional<std::string> FrameRefusal(A_long layerWidth, A_long layerHeight, const RenderOptions& options);

// brimlow render [MODEL.ply | --project FILE] -o FILE ...
Work DefineRender(CommandLine& line)
{
    auto o = std::make_shared<RenderOptions>();
    line.Argument("MODEL.ply", File(o->model), "a model to look at, imported through the importer into model slot 1",
                  Presence::Optional);
    line.Option("-o", Text(o->output, "FILE"),
                "the image: PNG for 8 and 16 bits, OpenEXR (.exr) for 32; with --frames the last run of '#' in the "
                "file name takes the frame number (default with --project: beside the project file)");
    line.Option("--size", Size(o->size, host::kLargestComposition), "the frame's size in pixels");
    line.Option("--time", Seconds(o->seconds),
                "the time of the frame, in composition seconds: from 0 to before the composition's end");
    line.Option("--frames", Frames(o->frames),
                "render these frames, at the composition's frame rate: each one before the composition's end");
    line.Option("--depth", Depth(o->depth), "bits per channel of the frame");
    line.Option("--downsample", Integer(o->downsample, 1, 64, "N", "a factor"),
                "render at 1/N of the size in both directions, truncated to whole pixels");
    line.Option("--camera-pos", Vector(o->cameraPosition),
                "where the camera stands, in the model file's coordinates (default: framing the whole model from "
                "30 degrees above)");
    line.Option("--camera-target", Vector(o->cameraTarget), "the point the camera looks at, in the model file's "
                                                            "coordinates");
    line.Option("--fov", Number(o->fov, [](double degrees) { return degrees > 0.0 && degrees < 180.0; }, "DEG",
                                "a vertical angle between 0 and 180 degrees"),
                "the camera's vertical field of view");
    line.Option("--set", Assignments(o->sets),
                "a parameter by its name as the user sees it: \"1 Transform Scale=150\", \"1 Show Pivot=on\"");
    AddProjectOptions(line, o->project, o->choice);
    line.EffectLibrary(o->effect);
    line.ImporterLibrary(o->importer);
    line.Quiet();
    line.Excludes("--time", {"--frames"});
    line.Excludes("--project", {"MODEL.ply", "--size", "--camera-pos", "--camera-target", "--fov", "--set"});
    line.Needs("--camera-pos", {"--camera-target", "MODEL.ply"});
    line.Needs("--camera-target", {"--camera-pos"});
    line.Needs("--fov", {"MODEL.ply"});
    line.Needs("--set", {"MODEL.ply"});
    line.Example("brimlow render samples/torus.ply -o torus.png --size 960x540");
    line.Example("brimlow render samples/torus.ply -o near.png --camera-pos 0,-2,-2.5 --camera-target 0,0,0");
    return [o](Context& context) {
        CheckCamera(*o);
        CheckOutputName(*o);
        if (o->project.empty())
            if (const auto refusal = FrameRefusal(o->size.width, o->size.height, *o))
                throw UsageError(*refusal);
        // Before any work: the project (the frames' default place is beside it), opened once and
        // read once the effect is set up, then the first frame's place, whose folder is every frame's.
        std::optional<host::InputFile> project;
        if (!o->project.empty())
            project.emplace(o->project);
        CheckOutputs({{"-o", o->frames ? FrameFileName(o->output, o->frames->first) : o->output}});
        return RunRender(context, *o, project ? &*project : nullptr);
    };
}

// A camera asked for looks from its position towards its target, so the two must differ as the
// effect holds them, in single precision: points closer than that are one point to it.
void CheckCamera(const RenderOptions& options)
{
    if (!options.cameraPosition || !options.cameraTarget)
        return;
    const auto single = [](const Vector3& point) {
        return std::array<float, 3>{static_cast<float>(point[0]), static_cast<float>(point[1]),
                                    static_cast<float>(point[2])};
    };
    if (single(*options.cameraPosition) == single(*options.cameraTarget))
        throw UsageError(fmt::format("--camera-target takes a point other than --camera-pos, not '{}'",
                                     fmt::join(*options.cameraTarget, ",")));
}

// The output file: given, or beside the project (scene.json: scene.png), named for its depth and
// numbered for a frame range.
void CheckOutputName(RenderOptions& options)
{
    const char* extension = GetImageExtension(options.depth);
    if (options.output.empty() && !options.project.empty())
        options.output = (options.project.parent_path() /
                          (options.project.stem().string() + (options.frames ? "_####" : "") + extension))
                             .string();
    if (options.output.empty())
        throw UsageError("-o is required");
    if (!HasExtension(options.output, extension))
        throw UsageError(fmt::format("{}-bit frames are written as {} files, not '{}'", options.depth, extension,
                                     options.output));
    if (options.frames && !FrameNumberRun(options.output))
        throw UsageError("with --frames the output name needs a run of '#' for the frame number");
}

// Where the frame number goes in an output's path, as the start and length of the file name's
// last run of '#'; nothing where the file name has none. A '#' in a folder's name is the folder's.
std::optional<std::pair<size_t, size_t>> FrameNumberRun(const std::string& pattern)
{
    const size_t slash = pattern.rfind('/');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    const size_t last = pattern.rfind('#');
    if (last == std::string::npos || last < name)
        return std::nullopt;
    const size_t first = pattern.find_last_not_of('#', last) + 1; // after the '/' at the latest, or 0
    return std::pair(first, last + 1 - first);
}

// The output file of one frame: the run of '#' that takes the number replaced by the frame
// number, padded with zeros to the run's length.
std::string FrameFileName(const std::string& pattern, int32_t frame)
{
    const auto run = FrameNumberRun(pattern);
    if (!run)
        return pattern;
    const auto [first, length] = *run;
    return pattern.substr(0, first) + fmt::format("{:0{}}", frame, length) + pattern.substr(first + length);
}

PF_PixelFormat WorldFormat(int32_t depth)
{
    return depth == 32 ? PF_PixelFormat_ARGB128 : depth == 16 ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

// What the host asks of the effect for a frame at a time of the layer.
host::FrameRequest FrameRequestOf(const RenderOptions& options, double seconds)
{
    host::FrameRequest request;
    request.seconds = seconds;
    request.downsampleX = request.downsampleY = PF_RationalScale{1, static_cast<A_u_long>(options.downsample)};
    request.format = WorldFormat(options.depth);
    return request;
}

// Why frames of a layer of the size cannot be drawn, if they cannot: the downsample leaves no
// pixel, or the frame needs more than the one GPU buffer the effect stages it in can address
// (2,147,483,647 bytes, one less than 2 GiB), which the effect would refuse only after the host
// made its output world of that size.
std::optional<std::string> FrameRefusal(A_long layerWidth, A_long layerHeight, const RenderOptions& options)
{
    const host::FrameRequest request = FrameRequestOf(options, 0.0);
    const A_long width = host::GetDownsampledSize(layerWidth, request.downsampleX);
    const A_long height = host::GetDownsampledSize(layerHeight, request.downsampleY);
    if (width < 1 || height < 1)
        return fmt::format("--downsample {} leaves no pixel of a frame of {}x{} pixels", options.downsample, layerWidth,
                           layerHeight);
    const int64_t bytes = host::GetOutputWorldBytes(layerWidth, layerHeight, request);
    if (bytes <= std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return fmt::format("a frame of {}x{} pixels at {} bits a channel needs {:.2f} GiB of staging memory, more than a "
                       "GPU buffer can address (2,147,483,647 bytes)",
                       width, height, options.depth, bytes / double(1 << 30));
}

// A frame to render: its number, its time in the composition and its file.
struct Frame {
    int32_t number = 0;
    double seconds = 0.0;
    std::string file;
};

// The composition's last frame: frames are numbered from 0 at its frame rate, and each one starts
// before its end. The time of frame N is N / rate, as FrameOf computes it.
int64_t LastFrame(const host::Comp& comp)
{
    const double rate = comp.GetFrameRate();
    const double duration = comp.GetDuration();
    constexpr int64_t kLargest = std::numeric_limits<int32_t>::max(); // frame numbers are 32-bit
    auto last = static_cast<int64_t>(std::min(std::ceil(duration * rate), double(kLargest))) - 1;
    while (last >= 0 && static_cast<double>(last) / rate >= duration)
        --last;
    while (last < kLargest && static_cast<double>(last + 1) / rate < duration)
        ++last;
    return last;
}

// The frame numbers asked for; without --frames, one frame at --time. A host renders a
// composition's frames only: a time or frame outside it is a usage error naming its range, and
// frames must also lie within the longest time a command renders.
FrameRange FrameNumbers(const RenderOptions& options, const host::Comp& comp)
{
    if (!options.frames) {
        CheckTimeInComposition(options.seconds, comp);
        return {};
    }
    const FrameRange range = *options.frames;
    const double rate = comp.GetFrameRate();
    if (range.last > LastFrame(comp))
        throw UsageError(fmt::format("--frames takes frames within the composition {}, 0-{} at {} frames a second, "
                                     "not '{}-{}'",
                                     QuotedName(comp.GetItem().GetName()), LastFrame(comp), rate, range.first,
                                     range.last));
    if (range.last / rate > host::kLatestTime)
        throw UsageError(fmt::format("--frames takes frames within {:g} seconds, not '{}-{}' at {} frames a second",
                                     host::kLatestTime, range.first, range.last, rate));
    return range;
}

Frame FrameOf(const RenderOptions& options, int32_t number, double frameRate)
{
    if (!options.frames)
        return {0, options.seconds, options.output};
    return {number, number / frameRate, FrameFileName(options.output, number)};
}

// Gives the effect's clip planes these values, except where the user set them.
void SetClipPlanes(EffectSession& session, host::EffectInstance& instance, const RenderOptions& options,
                   const ClipPlanes& clip)
{
    const std::pair<const char*, double> planes[] = {{"Clip Plane Near", clip.nearPlane},
                                                     {"Clip Plane Far", clip.farPlane}};
    for (const auto& [name, value] : planes) {
        const bool given = std::any_of(options.sets.begin(), options.sets.end(), [&](const std::string& set) {
            return set.substr(0, set.find('=')) == name;
        });
        if (!given)
            instance.values.at(static_cast<size_t>(session.FindParameter(name))).u.fs_d.value = value;
    }
}

// The camera of a quick look: the one asked for, in the model file's coordinates, or one that
// frames where most of the model lies (far outliers left out). The clip planes hold what the
// camera looks at.
void AddModelCamera(EffectSession& session, host::EffectInstance& instance, const RenderOptions& options)
{
    const glm::dmat4 placement = ModelPlacement(session, instance);
    const double height = options.size.height;
    Framing view;
    if (options.cameraPosition) {
        const auto& eye = *options.cameraPosition;
        const auto& target = *options.cameraTarget;
        view.camera = CameraFromModelView(placement, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                                          options.fov, height);
        view.clip = ClipPlanesFor(view.camera);
    } else {
        const ModelBounds bounds = ReadModelBounds(options.model, PoolExecutor(session.host.GetThreadPool()));
        view = FramingCamera(placement, bounds.min, bounds.max, options.fov, options.size.width, height);
    }
    AddCameraLayer(session, instance, view.camera.position, view.camera.pointOfInterest, view.camera.zoom);
    SetClipPlanes(session, instance, options, view.clip);
}

// The effect's instance that renders: the project's, or that of a quick look at the model (with
// its camera) or at the effect alone.
host::EffectInstance& OpenScene(EffectSession& session, const RenderOptions& options, const host::InputFile* project)
{
    if (project != nullptr)
        return session.OpenProject(*project, options.choice);
    QuickLook look{.width = options.size.width, .height = options.size.height, .assignments = options.sets};
    // The quick look's composition (30 frames a second) lasts past the time or frames asked for.
    const double end = options.frames ? options.frames->last / 30.0 : options.seconds;
    look.duration = std::max(look.duration, end + 1.0);
    if (options.model.empty())
        return OpenQuickLook(session, look);
    const Progress progress(LoadingText(options.model));
    look.model = options.model;
    host::EffectInstance& instance = OpenQuickLook(session, look);
    AddModelCamera(session, instance, options);
    return instance;
}

// Whether no pixel of the frame covers anything (every alpha is zero). Alpha is each pixel's
// first channel, of depth / 8 bytes.
bool ShowsNothing(const PF_EffectWorld& world, int32_t depth)
{
    const size_t channelBytes = static_cast<size_t>(depth) / 8;
    for (int32_t y = 0; y < world.height; ++y) {
        const auto* pixel = static_cast<const uint8_t*>(world.data) + static_cast<ptrdiff_t>(y) * world.rowbytes;
        for (int32_t x = 0; x < world.width; ++x, pixel += 4 * channelBytes)
            if (std::any_of(pixel, pixel + channelBytes, [](uint8_t byte) { return byte != 0; }))
                return false;
    }
    return true;
}

// What the frames of a render leave to tell the user: the effect's messages (a model that failed
// to load) and the frames drawn without a model, which fail the run, and warnings, which do not.
struct FrameNotes {
    std::vector<std::string> messages;
    UndrawnModels undrawn;
    std::vector<std::string> warnings;
};

// Renders every frame and writes its image, noting what the effect said of each frame, the models
// it drew the frame without, and a quick look's frame that shows nothing of its model although
// every model was drawn. Throws with the frame's number when a frame fails.
void RenderEachFrame(const RenderOptions& options, const FrameRange& numbers, host::EffectRunner& runner,
                     host::EffectInstance& instance, FrameNotes& notes)
{
    const double frameRate = instance.layer->GetComp().GetFrameRate();
    const int64_t count = int64_t{numbers.last} - numbers.first + 1; // 64 bits: the last may be the largest
    Progress progress(count == 1 ? fmt::format("Rendering {}", FrameOf(options, numbers.first, frameRate).file)
                                 : fmt::format("Rendering {} frames", count));
    for (int64_t i = 0; i < count; ++i) {
        const Frame frame = FrameOf(options, static_cast<int32_t>(numbers.first + i), frameRate);
        if (options.frames)
            progress.Show(fmt::format("frame {} ({} of {}): {}", frame.number, i + 1, count, frame.file));
        const host::FrameRequest request = FrameRequestOf(options, frame.seconds - instance.layer->GetOffset());
        notes.undrawn.Look(request.seconds);
        const host::RenderedFrame rendered = host::RenderFrame(runner, instance, request);
        if (!rendered.Succeeded()) {
            PassOnShortage(rendered.Failure());
            throw std::runtime_error(fmt::format("frame {}: {}", frame.number, rendered.Failure().message));
        }
        std::vector<std::string> said;
        for (const host::CallResult* call : {&rendered.preRender, &rendered.render})
            if (!call->message.empty()) {
                said.push_back(call->message);
                notes.messages.push_back(fmt::format("frame {}: {}", frame.number, call->message));
            }
        const bool leftOut = rendered.layerActive && notes.undrawn.Drawn(frame.number, said);
        if (!rendered.world)
            throw std::runtime_error(fmt::format("frame {}: the effect has no pixels to render", frame.number));
        const PF_EffectWorld& world = *rendered.world;
        WriteImage(frame.file, ArgbImage{world.width, world.height, world.rowbytes, options.depth, world.data});
        if (!options.model.empty() && said.empty() && !leftOut && ShowsNothing(world, options.depth))
            notes.warnings.push_back(fmt::format(
                "warning: nothing of {} is in view in {}{}", options.model.string(), frame.file,
                options.cameraPosition ? "; the camera of --camera-pos and --camera-target looks past it" : ""));
    }
}

// A compositing host shows the user what the effect says while it renders; here it goes to
// standard error, once the progress line is done with, followed by the frames it drew without a
// model they should hold. The frames are written as the effect drew them, but a frame it had
// something to say about, or that lacks a model, is not what was asked for: the exit code says so.
int RenderFrames(Context& context, const RenderOptions& options, const FrameRange& numbers, EffectSession& session,
                 host::EffectInstance& instance)
{
    FrameNotes notes{.undrawn = UndrawnModels(session, instance)};
    std::vector<std::string> undrawn;
    const auto report = [&] {
        undrawn = notes.undrawn.Lines();
        for (const auto* texts : {&notes.messages, &undrawn, &notes.warnings})
            for (const std::string& text : *texts)
                context.err << "brimlow render: " << text << "\n";
    };
    try {
        RenderEachFrame(options, numbers, session.runner, instance, notes);
    } catch (...) {
        report();
        throw;
    }
    report();
    return notes.messages.empty() && undrawn.empty() ? kExitOk : kExitFailure;
}

int RunRender(Context& context, const RenderOptions& options, const host::InputFile* project)
{
    EffectSession session(options.effect, options.importer);
    host::EffectInstance& instance = OpenScene(session, options, project);
    const host::Comp& comp = instance.layer->GetComp();
    const FrameRange numbers = FrameNumbers(options, comp);
    // A quick look's size was checked with the command line; a project's is known once it is open,
    // and a frame it cannot have is the same usage error.
    if (!options.project.empty()) {
        const host::Item& layer = instance.layer->GetSizeItem();
        if (const auto refusal = FrameRefusal(layer.GetWidth(), layer.GetHeight(), options))
            throw UsageError(fmt::format("{}: {}", options.project.string(), *refusal));
    }
    // Every frame's file before the first is drawn.
    const InputFiles inputs(context, SceneInputs(session, options.project));
    for (int64_t number = numbers.first; number <= numbers.last; ++number) {
        const std::string file = FrameOf(options, static_cast<int32_t>(number), comp.GetFrameRate()).file;
        inputs.RefuseOutput({"-o", file});
        host::CheckWritable(file);
    }
    inputs.RefuseStandardOutput();
    // Every frame is in place: the session need not be torn down.
    return context.Finish(RenderFrames(context, options, numbers, session, instance));
}

} // namespace

extern const Command kRenderCommand;
const Command kRenderCommand{"render",
                             "render frames of a project's composition or of a quick look at a model into PNG or "
                             "OpenEXR images",
                             &DefineRender};

} // namespace brimlow::cli
