// brimlow replay: draws a captured render state again through the plug-in base, without a project
// (DumpReplay.h). The dump is read once, here, and handed to the effect as read.
#include "CommandLine.h"
#include "DumpReplay.h"
#include "ImageFile.h"
#include "LinkedEffect.h"
#include "OutputFiles.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/files/ReadFile.h"

#include "PluginBase/DrawInfo.h"

#include <fmt/format.h>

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

    ReplayDump(LinkedEffect(), options.dump, dump, [&](const qe::ImageInfo& image) {
        WriteImage(options.output, ArgbImage{image.mWidth, image.mHeight, image.mRowBytes, depth, image.mPixels});
    });
    return kExitOk;
}

} // namespace

extern const Command kReplayCommand;
const Command kReplayCommand{"replay",
                             "draw a captured render state again and write the image (PNG or OpenEXR by its depth)",
                             &DefineReplay};

} // namespace brimlow::cli
