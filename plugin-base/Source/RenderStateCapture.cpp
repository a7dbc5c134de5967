// Render-state capture and replay: on request, a render writes everything its draw needs into a
// dump file, which the plug-in base can draw again on any device without the host.
#include "CapturedStateChecks.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/DrawInfoJson.h"
#include "PluginBase/Misc/ReplacingFile.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBaseCommon.h"

#include <BoundedJson/BoundedJson.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace qe {

namespace {

constexpr const char* kDumpFileName = "StateDump.qes";

// A copy of the image record that owns zeroed pixels of its size.
UniquePtr<ImageInfo> NewImage(ImageInfo image)
{
    auto* pixels = new uint8_t[static_cast<size_t>(image.mRowBytes) * static_cast<size_t>(image.mHeight)]();
    image.mPixels = pixels;
    auto* record = new ImageInfo(image);
    return UniquePtr<ImageInfo>(record, [record, pixels](void*) {
        delete[] pixels;
        delete record;
    });
}

} // namespace

std::filesystem::path PluginBaseCommon::GetRenderStateDumpFolder() const
{
    return BRIMLOW_STATE_DUMP_DIR;
}

std::filesystem::path PluginBaseCommon::GetRenderStateDumpPath() const
{
    return GetRenderStateDumpFolder() / kDumpFileName;
}

void PluginBaseCommon::CaptureRenderStateIfRequested(const DrawInfo& drawInfo, const PluginStateUnpacker& unpacker,
                                                     const ImageInfo& image)
{
    if (!ConsumeRenderStateCapturingRequest())
        return;
    nlohmann::json dump = {{"DrawInfo", drawInfo}, {"ImageInfo", image}};
    dump["State"] = unpacker.DumpJson(GetParametersManagerBase()->GetParameterPacker());
    // Serialised before the file is opened: invalid UTF-8 fails the render and leaves no half file.
    const std::string text = dump.dump(2);
    // Written beside the dump and renamed over it once whole. A folder that cannot be written or a
    // write that fails is not a render failure: the earlier dump stays as it was.
    ReplacingFile file(GetRenderStateDumpPath());
    if (!file.Write(text.data(), text.size()))
        static_cast<void>(file.Commit());
}

UniquePtr<ImageInfo> PluginBaseCommon::DrawWithCapturedRenderState(render::Device& device)
{
    std::ifstream file(GetRenderStateDumpPath());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A missing file is empty input: a parse error. The parsed dump is taken apart without
    // allocating, should memory run short while it is drawn.
    const boundedjson::Document document(text);
    return DrawWithCapturedRenderState(device, document.Root());
}

UniquePtr<ImageInfo> PluginBaseCommon::DrawWithCapturedRenderState(render::Device& device, const nlohmann::json& dump)
{
    UniquePtr<ImageInfo> result;
    ReadCapturedDraw(dump, GetParametersManagerBase()->GetParameterPacker(),
                     [this, &device, &result](DrawInfo& drawInfo, const ImageInfo& image) {
                         result = NewImage(image);
                         DrawTiledToOutput(device, drawInfo, *result);
                     });
    return result;
}

} // namespace qe
