// PluginBaseCommon's tiled drawing: the frame cut into tiles the GPU can hold, each drawn by the
// effect, converted into the host's pixel layout and read back into the host's image at once.
#include "ImageFootprint.h"

#include "PluginBase/AE/Exception.h"
#include "PluginBase/DrawInfo.h"
#include "PluginBase/PluginBaseCommon.h"
#include "PluginBase/Render/DeviceCaches.h"
#include "PluginBase/Render/MultiformatGraphicsPipelineState.h"
#include "PluginBase/RenderUtils/CopyFromTextureToBuffer.h"

#include <cstring>
#include <optional>

namespace qe {

using namespace render;

namespace {

// The render format of the output target for the image's channel format.
Format GetOutputRenderFormat(ChannelFormat format)
{
    // U16 and I16 share a target format; the channel format itself is passed on to the copier in
    // DrawTiledToOutput. A value without an enumerator matches no case and reaches the throw.
    switch (format) {
    case ChannelFormat::U8: return Format::R8G8B8A8_UNORM;
    case ChannelFormat::U16:
    case ChannelFormat::I16: return Format::R16G16B16A16_UNORM;
    case ChannelFormat::F16: return Format::R16G16B16A16_FLOAT;
    case ChannelFormat::F32: return Format::R32G32B32A32_FLOAT;
    }
    QE_THROW(kErrInternalStructDamaged, "Failed to get a render format for the channel format of {}",
             static_cast<int32_t>(format));
}

// The cached target of a format, replaced by one of exactly the size asked for when it is missing
// or smaller in either direction; it never shrinks.
Texture& GetRenderTarget(Device& device, std::map<Format, UniquePtr<Texture>>& targets, const char* name,
                         Format format, int32_t width, int32_t height)
{
    // The index operator adds an empty slot for a format not seen before. Working through a
    // reference to the slot means the new texture lands directly in the cache.
    UniquePtr<Texture>& target = targets[format];
    // Both directions must fit. A cached 4096x2160 texture serves a 1920x1080 request, but a
    // 2160x4096 request replaces it. Callers may therefore get a texture larger than they asked
    // for and must limit their work to the area they need.
    if (target && target->GetDescription().mWidth >= width && target->GetDescription().mHeight >= height)
        return *target;
    // The old texture is released before the new one is created, so the two do not take up memory
    // together. If creation throws, the slot stays empty and the next request tries again.
    target.reset();
    TextureDescription description;
    description.mType = TextureType::Texture2D;
    description.mFormat = format;
    description.mWidth = width;
    description.mHeight = height;
    description.mFlags = TextureFlags::RenderTargetShaderResource;
    // RenderTarget is the state the texture rests in between command lists; AppendConversion
    // returns the drawing target to it after reading.
    target = device.CreateTexture(name, description, ResourceHeapType::Default, TextureState::RenderTarget);
    return *target;
}

RenderPassDescription MakeSingleTargetPass(const Texture& target, LoadAction load, const DescriptorRange& view)
{
    RenderPassDescription pass;
    pass.mRenderTargets.mNumColorTargets = 1;
    pass.mRenderTargets.mColorTargets[0] = {target.GetDescription().mFormat, load, {0.0, 0.0, 0.0, 0.0}};
    pass.mWidth = target.GetDescription().mWidth;
    pass.mHeight = target.GetDescription().mHeight;
    // The pass keeps the address of the view, not a copy, so the descriptor range must outlive the
    // use of the description. The ranges passed in here live in the device's cache.
    pass.mColorAttachments = &view;
    return pass;
}

// The converter's library, descriptor, root signature and pipelines, made on first use.
void PrepareConverter(Device& device, PluginBaseCache::Converter& converter, const char* name)
{
    Device::Context& context = device.GetCurrentThreadContext();
    // Each piece is tested on its own, so if one step throws, the next call goes on with what is
    // still absent.
    if (!converter.mLibrary) {
        converter.mLibrary = device.CreateShaderLibraryWithName(std::string("Convert") + name);
        converter.mVertexShader = converter.mLibrary->GetShader(ShaderType::Vertex);
        converter.mPixelShader = converter.mLibrary->GetShader(ShaderType::Pixel);
    }
    if (!converter.mRange)
        converter.mRange = context.mResourceHeap->GetDescriptorRange(1);
    if (!converter.mRootSignature) {
        converter.mRootSignature = device.CreateRootSignature(name);
        // The order of these two calls fixes the root parameter numbers that AppendConversion
        // uses: 0 for the two 32-bit constants and 1 for the table with the texture view.
        converter.mRootSignature->AddConstants(2, 0, ShaderVisibility::All);
        converter.mRootSignature->AddDescriptorTable({{DescriptorRangeType::TextureView, 1, 0}}, ShaderVisibility::Pixel);
    }
    if (!converter.mPipelineState) {
        GraphicsPipelineDescription description;
        description.mRootSignature = converter.mRootSignature.get();
        description.mVertexShader = converter.mVertexShader.get();
        description.mPixelShader = converter.mPixelShader.get();
        description.mPrimitiveTopologyType = PrimitiveTopologyType::Triangle;
        // The colour format is left open here, because one converter serves several output
        // formats. AppendConversion asks the multiformat state for the pipeline that matches its
        // target.
        description.mRenderTargets.mNumColorTargets = 1;
        converter.mPipelineState = MakeUnique<MultiformatGraphicsPipelineState>(device, name, description);
    }
}

// Fills the drawing target with transparent black, for an effect that has nothing to draw.
UniquePtr<CommandList> ClearTarget(Device& device, PluginBaseCache& cache, Texture& target)
{
    Device::Context& context = device.GetCurrentThreadContext();
    UniquePtr<CommandList> list = context.mCommandQueue->CreateCommandList("DefaultMainDraw");
    list->SetDescriptorHeaps(*context.mResourceHeap, context.mSamplerHeap.get());
    if (!cache.mPluginRenderTargetView)
        cache.mPluginRenderTargetView = context.mRenderTargetHeap->GetDescriptorRange(1);
    // The descriptor range is reused but the view is written anew on each call, since the target
    // can differ: it is the output texture when no conversion is needed, and a cached texture may
    // have been replaced by a larger one.
    device.CreateRenderTargetView(*cache.mPluginRenderTargetView, 0, target);
    // The pass holds no draw call; its Clear load action alone does the filling.
    list->CreateGraphicsCommandEncoder(MakeSingleTargetPass(target, LoadAction::Clear, *cache.mPluginRenderTargetView))
        ->EndEncoding();
    return list;
}

void AppendConversion(Device& device, PluginBaseCache& cache, CommandList& list, Texture& drawingTarget,
                      Texture& outputTarget, const OutputInfo& output, bool unmultiply)
{
    Device::Context& context = device.GetCurrentThreadContext();
    if (!cache.mOutputRenderTargetView)
        cache.mOutputRenderTargetView = context.mRenderTargetHeap->GetDescriptorRange(1);
    device.CreateRenderTargetView(*cache.mOutputRenderTargetView, 0, outputTarget);
    // The two converters are cached separately, so switching between premultiplied and
    // unmultiplied images does not rebuild either one.
    PluginBaseCache::Converter& converter = unmultiply ? cache.mConvertUnmultiply : cache.mConvertNone;
    PrepareConverter(device, converter, unmultiply ? "Unmultiply" : "None");

    const TextureDescription& outputDescription = outputTarget.GetDescription();
    // The old contents of the output target need not be loaded, because only the tile's rectangle
    // is copied out of it afterwards.
    UniquePtr<GraphicsCommandEncoder> encoder = list.CreateGraphicsCommandEncoder(
        MakeSingleTargetPass(outputTarget, LoadAction::DontCare, *cache.mOutputRenderTargetView));
    encoder->TextureTransitionBarrier(outputTarget, TextureState::RenderTarget);
    // The drawing target has to be readable by the pixel shader during the draw. The barrier after
    // the draw turns it back, since the next tile renders into the same texture.
    encoder->TextureTransitionBarrier(drawingTarget, TextureState::ShaderResource);
    // The viewport has the size of the tile, not of the texture. A cached target can be larger
    // than the tile, for instance in the last column, and the image must not be stretched over the
    // spare area.
    encoder->SetViewport({0.0f, 0.0f, static_cast<float>(output.mOutputWidth),
                          static_cast<float>(output.mOutputHeight), 0.0f, 1.0f});
    encoder->SetScissorRects({0, 0, outputDescription.mWidth, outputDescription.mHeight});
    encoder->SetRootSignature(*converter.mRootSignature);
    // The shader gets the same tile size as the viewport, as root parameter 0.
    const float size[2] = {static_cast<float>(output.mOutputWidth), static_cast<float>(output.mOutputHeight)};
    encoder->SetRoot32BitConstants(0, 2, size);
    // The view is written before the table is bound and names the current drawing target, which
    // may have changed since the last tile.
    device.CreateTextureView(*converter.mRange, 0, drawingTarget);
    encoder->SetRootDescriptorTable(1, *converter.mRange, 0);
    encoder->SetPipelineState(converter.mPipelineState->CrateIfRequired(outputDescription.mFormat));
    // Four vertices form a strip of two triangles. No vertex buffer is bound in this encoder.
    encoder->Draw(PrimitiveTopology::TriangleStrip, 0, 4);
    encoder->TextureTransitionBarrier(drawingTarget, TextureState::RenderTarget);
    encoder->EndEncoding();
}

// Clears the image's rows, so that a failed frame leaves no pixels of an earlier one.
void ClearImage(const ImageInfo& image)
{
    // A missing image or one without a positive size has no rows to clear; the test also keeps a
    // negative number from turning into a huge size_t in the product.
    if (image.mPixels == nullptr || image.mRowBytes <= 0 || image.mHeight <= 0)
        return;
    // Whole rows are cleared, including padding after the pixels: 1080 rows of 7680 bytes make
    // 8294400 bytes.
    std::memset(image.mPixels, 0, static_cast<size_t>(image.mRowBytes) * static_cast<size_t>(image.mHeight));
}

} // namespace

UniquePtr<CommandList> PluginBaseCommon::DrawWithShaderErrorHandling(Device& device, const DrawInfo& drawInfo,
                                                                     Texture& target)
{
    // Hands the call straight to Draw; an exception from it passes through to the caller, and a
    // null list means that there was nothing to draw.
    return Draw(device, drawInfo, target);
}

UniquePtr<CommandList> PluginBaseCommon::DrawToRenderTarget(Device& device, const DrawInfo& drawInfo,
                                                            Texture& outputTarget, Format effectFormat, bool unmultiply)
{
    PluginBaseCache& cache = device.GetPluginBaseCache();
    const TextureDescription& outputDescription = outputTarget.GetDescription();
    // The effect can draw straight into the output target only if the formats agree and the
    // colours stay premultiplied. Otherwise it draws into an intermediate texture, and a second
    // pass converts the result.
    const bool convert = effectFormat != outputDescription.mFormat || unmultiply;
    Texture& drawingTarget =
        convert ? GetRenderTarget(device, cache.mPluginRenderTargets, "PluginBasePluginRenderTarget", effectFormat,
                                  outputDescription.mWidth, outputDescription.mHeight)
                : outputTarget;
    UniquePtr<CommandList> list = DrawWithShaderErrorHandling(device, drawInfo, drawingTarget);
    // An empty result still needs a pass: the target is reused from tile to tile and would
    // otherwise show earlier pixels.
    if (!list)
        list = ClearTarget(device, cache, drawingTarget);
    // Appended to the effect's own list, so drawing and conversion run in order in one submission.
    if (convert)
        AppendConversion(device, cache, *list, drawingTarget, outputTarget, drawInfo.mOutputInfo, unmultiply);
    return list;
}

void PluginBaseCommon::DrawTiledToOutput(Device& device, const DrawInfo& drawInfo, const ImageInfo& image)
{
    const int32_t edge = device.GetMaxTextureSize();
    const int32_t width = drawInfo.mOutputInfo.mOutputWidth;
    const int32_t height = drawInfo.mOutputInfo.mOutputHeight;
    if (width <= 0 || height <= 0)
        return; // nothing to draw, nothing to write
    // Division rounded up, done in 64 bits so that the sum cannot overflow. With an edge of 16384,
    // a width of 20000 gives 36383 / 16384 = 2 columns, and a width of 16384 gives 32767 / 16384 =
    // 1.
    const int32_t columns = static_cast<int32_t>((static_cast<int64_t>(width) + edge - 1) / edge);
    const int32_t rows = static_cast<int32_t>((static_cast<int64_t>(height) + edge - 1) / edge);
    // With several columns the texture is a full edge wide, and the narrower last tile uses part
    // of it. A single column needs no more than the frame's own width.
    const int32_t targetWidth = columns >= 2 ? edge : width;
    const int32_t targetHeight = rows >= 2 ? edge : height;

    const Format outputFormat = GetOutputRenderFormat(image.mChannelFormat);
    // Checked before anything is drawn: an image that cannot hold the frame throws here, outside
    // the try block, and its pixels are left as they were.
    const std::optional<Footprint> imageFootprint = GetImageFootprint(image, drawInfo.mOutputInfo);
    const Format effectFormat = GetRenderTargetFormat(image.mPixelChannels, image.mChannelFormat);
    PluginBaseCache& cache = device.GetPluginBaseCache();
    Texture& outputTarget = GetRenderTarget(device, cache.mOutputRenderTargets, "PluginBaseOutputRenderTarget",
                                            outputFormat, targetWidth, targetHeight);
    const Footprint footprint = imageFootprint ? *imageFootprint : outputTarget.GetCopyableFootprint({});
    if (!cache.mCopier)
        cache.mCopier = MakeUnique<CopyFromTextureToBuffer>(device, "CopyUtil");
    // The staging buffer is sized for the footprint of the whole image, since the tiles are
    // gathered in it before a single read-back.
    cache.mCopier->CreateTmpBufferIfRequired(footprint);

    const bool unmultiply = image.mPreMultiplication == PreMultiplication::UnPreMultiplied;
    CommandQueue& queue = *device.GetCurrentThreadContext().mCommandQueue;
    try {
        for (int32_t column = 0; column < columns; ++column) {
            for (int32_t row = 0; row < rows; ++row) {
                const int32_t x = column * edge;
                const int32_t y = row * edge;
                // Each tile works on a copy, so the offsets do not add up from one tile to the
                // next. The pivot moves by the tile's origin, while the full size and the scale
                // stay those of the frame.
                DrawInfo tile = drawInfo;
                tile.mOutputInfo.mPivotX += x;
                tile.mOutputInfo.mPivotY += y;
                // The last column takes the remainder. For a width of 20000 and an edge of 16384,
                // column 1 starts at x = 16384 and is 20000 - 16384 = 3616 pixels wide.
                tile.mOutputInfo.mOutputWidth = column == columns - 1 ? width - x : edge;
                tile.mOutputInfo.mOutputHeight = row == rows - 1 ? height - y : edge;
                UniquePtr<CommandList> list = DrawToRenderTarget(device, tile, outputTarget, effectFormat, unmultiply);
                // The tile is read from the corner of the output target and placed at (x, y) in
                // the staging buffer. The copy sits in the same list as the drawing, after it.
                cache.mCopier->CopyFromTexture(*list, footprint, image.mPixelChannels, image.mChannelFormat,
                                               image.mColorSpace, x, y, outputTarget, 0, 0,
                                               tile.mOutputInfo.mOutputWidth, tile.mOutputInfo.mOutputHeight, true,
                                               TextureState::RenderTarget);
                // Waiting here is required, because the next tile reuses the same textures and
                // descriptors and destroys this tile's list.
                queue.ExecuteAndWait(*list);
            }
        }
        // Runs after the last tile, so the staging buffer is complete when it is made ready for
        // the CPU.
        UniquePtr<CommandList> readback = queue.CreateCommandList("ReadbackPixels");
        cache.mCopier->PrepareToReadback(*readback);
        queue.ExecuteAndWait(*readback);
    } catch (...) {
        // The host's memory is written only after the loop succeeds, so on failure it still holds
        // old pixels; they are cleared before the exception goes on.
        ClearImage(image);
        throw;
    }
    cache.mCopier->ReadbackToPtr(footprint, image.mPixels);
}

} // namespace qe
