/*
 * Answers the plug-in's questions about its input layers during pre-render and describes the
 * output buffer during smart render. Each question about a layer parameter or the source becomes a
 * host checkout with an empty rectangle, and only the sizes in the result are used. The checkouts
 * draw their request ids from one counter that the caller passes in and that moves on after each
 * success. On the output side, Init must run before Get, because Get describes the world that Init
 * checked out.
 */
#include "PluginBase/Parameters/AE/ClipInfoGetterAE.h"

#include "PluginBase/AE/AEFX/WorldSuiteAE.h"
#include "PluginBase/AE/Exception.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

namespace qe {

namespace {

// Turns the host's edges into origin and size: left 10, top 20, right 110, bottom 70 becomes {10,
// 20, 100, 50}.
ClipInfoGetter::Rect ToRect(const PF_LRect& rect)
{
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

// The id counter is taken by reference and extra as a plain pointer, so both must stay valid while
// queries are made.
ClipInfoGetterAE::ClipInfoGetterAE(const ParametersManagerBase& manager, PF_PreRenderExtra* extra, int32_t& requestId)
    : mManager(manager), mExtra(extra), mRequestId(requestId)
{
}

// Common path of the layer queries. Starting from the host's own output request keeps its other
// settings; only the rectangle is replaced. The layer is sampled at the current time.
PF_CheckoutResult ClipInfoGetterAE::Checkout(PF_ParamIndex index, const char* failureText) const
{
    const PF_InData* inData = InData();
    // Only the layer's extent is wanted: an empty rectangle asks for no pixels.
    PF_RenderRequest request = mExtra->input->output_request;
    request.rect = PF_LRect{0, 0, 0, 0};
    PF_CheckoutResult result{};
    // On failure this throws before the counter moves, so the id is not used up.
    if (const PF_Err err = mExtra->cb->checkout_layer(inData->effect_ref, index, static_cast<A_long>(mRequestId),
                                                      &request, inData->current_time, inData->time_step,
                                                      inData->time_scale, &result))
        QE_THROW(err, "{}", failureText);
    // The host needs a distinct id for each checkout within one pre-render, so the next caller
    // must find a new number here.
    ++mRequestId;
    return result;
}

bool ClipInfoGetterAE::IsSet(int32_t descriptionIndex) const
{
    // A negative index becomes a huge size_t, so at() rejects it like any other index out of
    // range.
    const ParameterDescription& description = mManager.GetDescriptions().at(static_cast<size_t>(descriptionIndex));
    const PF_CheckoutResult result = Checkout(
        description.mParameterIndex,
        "Failed to call mExtra->cb->checkout_layer(in_data->effect_ref, desc.mParameterIndex, "
        "static_cast<A_long>(mRequestId), &req, in_data->current_time, in_data->time_step, in_data->time_scale, "
        "&result)");
    // A layer with either dimension zero counts as not set.
    return result.ref_width != 0 && result.ref_height != 0;
}

ClipInfoGetter::Rect ClipInfoGetterAE::GetRect(int32_t descriptionIndex) const
{
    const ParameterDescription& description = mManager.GetDescriptions().at(static_cast<size_t>(descriptionIndex));
    // max_result_rect is the largest area the layer could deliver whatever was requested, so it
    // gives the full extent although the request was empty.
    return ToRect(Checkout(description.mParameterIndex,
                           "Failed to call mExtra->cb->checkout_layer(in_data->effect_ref, desc.mParameterIndex, "
                           "static_cast<A_long>(mRequestId), &req, in_data->current_time, in_data->time_step, "
                           "in_data->time_scale, &result)")
                      .max_result_rect);
}

// The source is the layer the effect is applied to, so no checkout is needed to know it exists.
bool ClipInfoGetterAE::IsSourceSet() const
{
    return true;
}

ClipInfoGetter::Rect ClipInfoGetterAE::GetSourceRect() const
{
    // Index 0 is the host's own input layer, which has no entry to look up among the descriptions.
    return ToRect(Checkout(0, "Failed to call mExtra->cb->checkout_layer(in_data->effect_ref, 0, "
                              "static_cast<A_long>(mRequestId), &req, in_data->current_time, in_data->time_step, "
                              "in_data->time_scale, &result)")
                      .max_result_rect);
}

// The effect has one output at the time being rendered, so the index and time are ignored.
void OutputDataAE::Init(int32_t, const ClipTime&)
{
    if (const PF_Err err = SmartRenderExtra()->cb->checkout_output(InData()->effect_ref, &mWorld))
        QE_THROW(err, "Failed to call qe::SmartRenderExtra()->cb->checkout_output( qe::InData()->effect_ref, &mWorld)");
}

ImageInfo OutputDataAE::Get() const
{
    return GetImageInfoByEffectWorldAE(mWorld);
}

void OutputDataAE::Cleanup()
{
}

// Describes a host world without copying pixels: mPixels points into the world's data, so the
// result must not be used after the world is gone. A pixel format other than the three ARGB depths
// ends in an exception.
ImageInfo GetImageInfoByEffectWorldAE(const PF_EffectWorld* world)
{
    ImageInfo image;
    image.mOffsetX = world->origin_x;
    image.mOffsetY = world->origin_y;
    image.mWidth = world->width;
    image.mHeight = world->height;
    // Rows may be padded, so step from row to row by this value and not by width times pixel size.
    image.mRowBytes = world->rowbytes;
    image.mPixels = world->data;
    image.mColorSpace = ColorSpace::Linear;
    image.mPreMultiplication = PreMultiplication::UnPreMultiplied;
    image.mPixelChannels = PixelChannels::ARGB;
    const PF_PixelFormat format = WorldSuite().GetPixelFormat(world);
    // The depth cannot be told from the fields above, so the host's world suite is asked. The
    // accepted formats take 4, 8 and 16 bytes per pixel.
    switch (format) {
    case PF_PixelFormat_ARGB32: image.mChannelFormat = ChannelFormat::U8; return image;
    case PF_PixelFormat_ARGB64: image.mChannelFormat = ChannelFormat::I16; return image;
    case PF_PixelFormat_ARGB128: image.mChannelFormat = ChannelFormat::F32; return image;
    // These formats are known to the host but not handled here; listing them keeps their message
    // apart from that for values this switch does not know.
    case PF_PixelFormat_GPU_BGRA128:
    case PF_PixelFormat_RESERVED:
    case PF_PixelFormat_BGRA32:
    case PF_PixelFormat_VUYA32:
    case PF_PixelFormat_NTSCDV25:
    case PF_PixelFormat_PALDV25:
    case PF_PixelFormat_INVALID: QE_THROW(kErrInternalStructDamaged, "Unsupported image format {}", format);
    default: QE_THROW(kErrInternalStructDamaged, "Unknown image format {}", format);
    }
}

} // namespace qe
