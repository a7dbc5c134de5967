#include "BrimlowHost/render/SmartRender.h"

#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/ParameterValues.h"
#include "BrimlowHost/project/Project.h"

#include "suites/Guarded.h"

#include <algorithm>
#include <cstring>

namespace brimlow::host {

namespace {

// The output world of the smart render running on this thread: the render command is one call
// on the thread that makes it, and the effect checks its output out from inside that call.
thread_local PF_EffectWorld* tOutputWorld = nullptr;
// The layer checkouts of the pre-render running on this thread, likewise.
thread_local std::vector<LayerCheckout>* tLayerCheckouts = nullptr;

// Whether a pre-render may check this parameter out under this id: its own input (0) or a layer
// parameter, each checkout of one call under an id of its own (smart render finds the layer's
// pixels by it).
bool MayCheckOut(const EffectInstance& instance, PF_ParamIndex index, A_long id)
{
    if (index < 0 || index >= static_cast<PF_ParamIndex>(instance.values.size()) || tLayerCheckouts == nullptr)
        return false;
    if (index != 0 && instance.values[static_cast<size_t>(index)].param_type != PF_Param_LAYER)
        return false;
    return std::none_of(tLayerCheckouts->begin(), tLayerCheckouts->end(),
                        [id](const LayerCheckout& checkout) { return checkout.id == id; });
}

// The extent of a layer the effect checks out during pre-render: its own input (index 0) is the
// effect's layer; a layer parameter names another layer of the composition, or none.
PF_Err CheckoutLayer(PF_ProgPtr effectRef, PF_ParamIndex index, A_long id, const PF_RenderRequest*, A_long, A_long,
                     A_u_long, PF_CheckoutResult* result)
{
    if (const A_Err injected = Host::Current().TakeInjectedFailure("checkout_layer"))
        return injected;
    const EffectRefData* ref = GetEffectRefData(effectRef);
    if (ref == nullptr || ref->instance == nullptr || result == nullptr || !MayCheckOut(*ref->instance, index, id))
        return PF_Err_BAD_CALLBACK_PARAM;
    tLayerCheckouts->push_back({id, index});
    *result = PF_CheckoutResult{};
    const Layer* layer = ref->instance->layer;
    if (index != 0) {
        layer = nullptr;
        const AEGP_LayerIDVal id = ref->instance->layerIds.at(static_cast<size_t>(index));
        for (const Layer* candidate : ref->instance->layer->GetComp().GetLayers())
            if (id != 0 && candidate->GetId() == id)
                layer = candidate;
    }
    if (layer == nullptr)
        return PF_Err_NONE; // no layer chosen: no content
    const Item& size = layer->GetSizeItem();
    const PF_InData& inData = *ref->inData;
    result->ref_width = size.GetWidth();
    result->ref_height = size.GetHeight();
    result->max_result_rect = PF_LRect{0, 0, GetDownsampledSize(size.GetWidth(), inData.downsample_x),
                                       GetDownsampledSize(size.GetHeight(), inData.downsample_y)};
    result->result_rect = result->max_result_rect;
    result->par = PF_RationalScale{1, 1};
    return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr effectRef, PF_EffectWorld** output)
{
    if (GetEffectRefData(effectRef) == nullptr || output == nullptr || tOutputWorld == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = tOutputWorld;
    return PF_Err_NONE;
}

// Layer pixels are not offered: the effect reads its models itself, never its input's pixels.
PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long, PF_EffectWorld**)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_Err CheckinLayerPixels(PF_ProgPtr, A_long)
{
    return PF_Err_BAD_CALLBACK_PARAM;
}

PF_PreRenderCallbacks gPreRenderCallbacks{Guarded<&CheckoutLayer>};
PF_SmartRenderCallbacks gSmartRenderCallbacks{Guarded<&CheckoutLayerPixels>, Guarded<&CheckinLayerPixels>,
                                              Guarded<&CheckoutOutput>};

A_short BitDepth(PF_PixelFormat format)
{
    return static_cast<A_short>(format == PF_PixelFormat_ARGB128 ? 32 : format == PF_PixelFormat_ARGB64 ? 16 : 8);
}

// The request's rectangle, or the whole downsampled layer of the size.
PF_LRect RequestedRect(A_long layerWidth, A_long layerHeight, const FrameRequest& request)
{
    return request.rect.value_or(PF_LRect{0, 0, GetDownsampledSize(layerWidth, request.downsampleX),
                                          GetDownsampledSize(layerHeight, request.downsampleY)});
}

PF_LRect RequestedRect(const Layer& layer, const FrameRequest& request)
{
    const Item& size = layer.GetSizeItem();
    return RequestedRect(size.GetWidth(), size.GetHeight(), request);
}

// Rows of an output world: aligned to 16 bytes, as a compositing host's are, plus the extra bytes.
A_long RowBytes(A_long width, const FrameRequest& request)
{
    return (width * WorldStore::GetBytesPerPixel(request.format) + 15) / 16 * 16 + request.extraRowBytes;
}

bool HasPixels(const PF_LRect& rect)
{
    return rect.right > rect.left && rect.bottom > rect.top;
}

// An output world of the rectangle (not empty), every byte set to `fill`.
WorldPtr NewOutputWorld(Host& host, const PF_LRect& rect, const FrameRequest& request, int fill)
{
    const A_long width = rect.right - rect.left;
    const A_long height = rect.bottom - rect.top;
    const A_long rowBytes = RowBytes(width, request);
    WorldPtr world(host.GetWorlds().New(width, height, request.format, rowBytes), WorldDisposer{&host.GetWorlds()});
    std::memset(world->data, fill, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    world->origin_x = rect.left;
    world->origin_y = rect.top;
    world->extent_hint = rect;
    return world;
}

// A time outside the layer's in and out points: the layer adds nothing to the composition, so the
// effect is not called and the frame is transparent.
RenderedFrame OutsideLayerTime(Host& host, const Layer& layer, const FrameRequest& request)
{
    RenderedFrame frame;
    frame.format = request.format;
    frame.layerActive = false;
    frame.resultRect = frame.maxResultRect = RequestedRect(layer, request);
    if (HasPixels(frame.resultRect))
        frame.world = NewOutputWorld(host, frame.resultRect, request, 0);
    return frame;
}

} // namespace

void WorldDisposer::operator()(PF_EffectWorld* world) const
{
    if (store != nullptr)
        store->Dispose(world);
}

RenderedFrame RenderFrame(EffectRunner& runner, EffectInstance& instance, const FrameRequest& request)
{
    Host& host = Host::Current();
    const A_long frameTime = CallTime(request.seconds, kCallTimeScale);
    const Layer& layer = *instance.layer;
    if (!layer.IsActiveAt(request.seconds + layer.GetOffset()))
        return OutsideLayerTime(host, layer, request);
    const auto prepare = [&](PF_InData& inData) {
        inData.downsample_x = request.downsampleX;
        inData.downsample_y = request.downsampleY;
        inData.current_time = frameTime;
    };

    RenderedFrame frame;
    frame.format = request.format;
    PF_PreRenderInput preInput{};
    PF_PreRenderOutput preOutput{};
    PF_PreRenderExtra preExtra{&preInput, &preOutput, &gPreRenderCallbacks};
    tLayerCheckouts = &frame.layerCheckouts;
    preInput.bitdepth = BitDepth(request.format);
    preInput.output_request.channel_mask = PF_ChannelMask_ARGB;
    frame.preRender = runner.Call(PF_Cmd_SMART_PRE_RENDER, CallOptions{.extra = &preExtra, .instance = &instance,
                                                                       .prepare = [&](PF_InData& inData) {
                                                                           prepare(inData);
                                                                           preInput.output_request.rect =
                                                                               RequestedRect(layer, request);
                                                                       }});
    tLayerCheckouts = nullptr;
    frame.resultRect = preOutput.result_rect;
    frame.maxResultRect = preOutput.max_result_rect;
    if (frame.preRender.error != PF_Err_NONE || !HasPixels(frame.resultRect))
        return frame;

    // A new output world holds whatever its memory held before: a pattern here, so that pixels the
    // effect leaves unwritten show.
    frame.world = NewOutputWorld(host, frame.resultRect, request, 0xCD);

    PF_SmartRenderInput input{};
    input.output_request = preInput.output_request;
    input.bitdepth = preInput.bitdepth;
    input.pre_render_data = preOutput.pre_render_data;
    PF_SmartRenderExtra extra{&input, &gSmartRenderCallbacks};
    tOutputWorld = frame.world.get();
    frame.render = runner.Call(PF_Cmd_SMART_RENDER, CallOptions{.extra = &extra, .instance = &instance, .prepare = prepare});
    tOutputWorld = nullptr;
    if (preOutput.delete_pre_render_data_func != nullptr)
        preOutput.delete_pre_render_data_func(preOutput.pre_render_data);
    return frame;
}

A_long GetDownsampledSize(A_long size, const PF_RationalScale& scale)
{
    return static_cast<A_long>(size * (static_cast<double>(scale.num) / static_cast<double>(scale.den)));
}

int64_t GetOutputWorldBytes(A_long layerWidth, A_long layerHeight, const FrameRequest& request)
{
    const PF_LRect rect = RequestedRect(layerWidth, layerHeight, request);
    return static_cast<int64_t>(RowBytes(rect.right - rect.left, request)) * (rect.bottom - rect.top);
}

std::array<float, 4> ReadPixelRGBA(const PF_EffectWorld& world, PF_PixelFormat format, A_long x, A_long y)
{
    const char* row = static_cast<const char*>(world.data) + static_cast<size_t>(y) * static_cast<size_t>(world.rowbytes);
    std::array<float, 4> argb{};
    switch (format) {
    case PF_PixelFormat_ARGB32: {
        const auto* pixel = reinterpret_cast<const uint8_t*>(row) + static_cast<size_t>(x) * 4;
        for (size_t i = 0; i < 4; ++i)
            argb[i] = pixel[i] / 255.0f;
        break;
    }
    case PF_PixelFormat_ARGB64: {
        uint16_t pixel[4];
        std::memcpy(pixel, row + static_cast<size_t>(x) * 8, sizeof(pixel));
        for (size_t i = 0; i < 4; ++i)
            argb[i] = pixel[i] / 32768.0f;
        break;
    }
    default: std::memcpy(argb.data(), row + static_cast<size_t>(x) * 16, sizeof(argb)); break;
    }
    return {argb[1], argb[2], argb[3], argb[0]};
}

} // namespace brimlow::host
