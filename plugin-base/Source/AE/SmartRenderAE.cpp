// PluginBaseAE's frame requests: smart pre-render reports the output rectangle, smart render
// draws the frame into the host's output world.
#include "PluginBase/AE/PluginBaseAE.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/DrawInputs.h"
#include "PluginBase/Parameters/AE/ClipInfoGetterAE.h"
#include "PluginBase/Parameters/ParameterValueGetter.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Render/Render.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace qe {

namespace {

using Part = PluginStatePart::Type;

// Both parts are converted before dividing, since 1/2 in integers would give 0 instead of 0.5.
double DownsampleFactor(const PF_RationalScale& scale)
{
    return static_cast<double>(scale.num) / static_cast<double>(scale.den);
}

// The effect's rectangle (x, y, width, height) for its answer's mode.
ClipInfoGetter::Rect EffectRectangle(const PluginBaseCommon::RegionOfDefinition& region,
                                     const ClipInfoGetter& clipInfo, const PF_InData& inData)
{
    // Only mode 1 applies the downsampling here: a layer 1081 wide at 1/2 gives 540.5, truncated
    // to 540. Modes 0 and 2 take their numbers as they come, and an unknown mode gets a default
    // rectangle.
    switch (region.mMode) {
    case 0: return clipInfo.GetSourceRect();
    case 1:
        return {0, 0, static_cast<int32_t>(inData.width * DownsampleFactor(inData.downsample_x)),
                static_cast<int32_t>(inData.height * DownsampleFactor(inData.downsample_y))};
    case 2: return {region.mX, region.mY, region.mWidth, region.mHeight};
    default: return {};
    }
}

} // namespace

// Builds a state with just the PreDraw part, asks the effect for its region from that JSON, and
// answers with the region clipped to the host's request. Reading another part here would need it
// added to the MakeState list.
void PluginBaseAE::PreRender(PF_PreRenderExtra* extra)
{
    const UniquePtr<ParameterCurrentValueGetter> current = MakeParameterCurrentValueGetter();
    const UniquePtr<ParameterTemporalValueGetter> temporal = MakeParameterTemporalValueGetter();
    const PluginState state = MakeState(*current, *temporal, {Part::PreDraw});
    const boundedjson::Document preDraw = state.MakeUnpacker().GetPreDrawJson();
    const nlohmann::json& preDrawJson = preDraw.Root();

    int32_t requestId = 0;
    const ClipInfoGetterAE clipInfo(*GetParametersManagerBase(), extra, requestId);
    const PF_InData& inData = *InData();
    const Point2<double> downsample{DownsampleFactor(inData.downsample_x), DownsampleFactor(inData.downsample_y)};
    const ClipInfoGetter::Rect rect =
        EffectRectangle(GetRegionOfDefinition(preDrawJson, clipInfo, downsample), clipInfo, inData);

    const PF_LRect& request = extra->input->output_request.rect;
    // The overlap takes the larger left and top and the smaller right and bottom. A request of 0,
    // 0, 960, 540 and a rectangle at 100, 50 sized 400x300 give 100, 50, 500, 350.
    PF_LRect result{std::max(request.left, rect.mX), std::max(request.top, rect.mY),
                    std::min(request.right, rect.mX + rect.mWidth), std::min(request.bottom, rect.mY + rect.mHeight)};
    // Without overlap the edges cross: a request ending at 100 and a rectangle starting at 200
    // give a width of -100, so the answer becomes the empty rectangle. A width of exactly 0 is
    // left alone.
    if (result.right - result.left < 0 || result.bottom - result.top < 0)
        result = PF_LRect{0, 0, 0, 0};
    extra->output->result_rect = result;
    // The maximum is the effect's whole rectangle, not clipped to this request.
    extra->output->max_result_rect = PF_LRect{rect.mX, rect.mY, rect.mX + rect.mWidth, rect.mY + rect.mHeight};
}

// Gets the output image, builds the state with the parts a draw needs, describes the output and
// draws in tiles. The state and its unpacker must stay alive until the draw ends, because the draw
// info points into the state.
void PluginBaseAE::SmartRender(PF_SmartRenderExtra*)
{
    OutputDataAE output;
    output.Init(0, GetCurrentClipTime());
    const ImageInfo image = output.Get();

    const UniquePtr<ParameterCurrentValueGetter> current = MakeParameterCurrentValueGetter();
    const UniquePtr<ParameterTemporalValueGetter> temporal = MakeParameterTemporalValueGetter();
    const PluginState state = MakeState(*current, *temporal,
                                        {Part::Camera, Part::Lights, Part::PackedParameters, Part::PreDraw,
                                         Part::Draw, Part::DrawBinary});
    const PluginStateUnpacker unpacker = state.MakeUnpacker();

    const PF_InData& inData = *InData();
    OutputInfo outputInfo;
    // The full size is the layer before downsampling, while the output size below is that of the
    // image really drawn into; the scale relates the two resolutions.
    outputInfo.mFullWidth = inData.width;
    outputInfo.mFullHeight = inData.height;
    outputInfo.mScaleX = static_cast<float>(inData.downsample_x.num) / static_cast<float>(inData.downsample_x.den);
    outputInfo.mScaleY = static_cast<float>(inData.downsample_y.num) / static_cast<float>(inData.downsample_y.den);
    outputInfo.mPivotX = image.mOffsetX;
    outputInfo.mPivotY = image.mOffsetY;
    outputInfo.mOutputWidth = image.mWidth;
    outputInfo.mOutputHeight = image.mHeight;
    outputInfo.mNativeOrigin = NativeOrigin::TopLeft;
    const DrawInputs inputs(unpacker, outputInfo);

    render::Device& device = mRender->GetAnyDevice();
    // Captures happen at preview resolutions and above, never for thumbnails.
    const bool capturable = outputInfo.mScaleX >= 0.1f;
    // The order of the tests matters: the request is consumed last, so a thumbnail or a device
    // that cannot capture does not use it up. A scale of 1/8 (0.125) passes the limit, 1/16
    // (0.0625) does not.
    const bool captureGpu = capturable && device.CapturingAvailable() && ConsumeRenderCapturingRequest();
    if (capturable)
        CaptureRenderStateIfRequested(inputs.mDrawInfo, unpacker, image);
    if (captureGpu) {
        // Everything the effect keeps per device is made again inside the capture.
        device.GetCurrentThreadContext().mDeviceCache.reset();
        device.StartCapturing();
    }
    try {
        DrawTiledToOutput(device, inputs.mDrawInfo, image);
    } catch (...) {
        if (captureGpu)
            device.EndCapturing(); // a failed frame still closes its capture
        throw;
    }
    if (captureGpu)
        device.EndCapturing();
    // The image drawn into came from this object, so the cleanup has to wait until drawing and
    // capturing are over.
    output.Cleanup();
}

} // namespace qe
