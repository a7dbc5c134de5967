/*
 * Records a Metal render pass into a Vulkan command list. renderCommandEncoder checks the pass
 * descriptor, works out the render area and begins rendering. The setters then either record state
 * at once (cull mode, winding, viewport, scissor) or keep it on the encoder (pipeline, fill mode,
 * argument tables). Kept state reaches the list through PrepareDraw, which runs ahead of each
 * draw, so a pipeline must be set before the first one. Unsupported input goes to Fail on the
 * encoder, and the draw or pass concerned is not recorded.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <algorithm>

using namespace metal_standin;

namespace {

// The cast is not checked at run time, so the encoder must have been built as a RenderEncoderImpl,
// as renderCommandEncoder does.
RenderEncoderImpl& Impl(MTL::RenderCommandEncoder* encoder)
{
    return static_cast<RenderEncoderImpl&>(*encoder);
}

// There is no default case: an unlisted value drops to the empty result, which
// renderCommandEncoder turns into an error naming the attachment.
std::optional<VkAttachmentLoadOp> GetLoadOp(MTL::LoadAction action)
{
    switch (action) {
    case MTL::LoadActionDontCare: return VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    case MTL::LoadActionLoad: return VK_ATTACHMENT_LOAD_OP_LOAD;
    case MTL::LoadActionClear: return VK_ATTACHMENT_LOAD_OP_CLEAR;
    }
    return std::nullopt;
}

// Metal gives clear colours as doubles whatever the format, while Vulkan reads the union member
// that matches the format's numeric type; filling another member would make it misread the bits. A
// red of 3.0 is stored as 3.0f for a float format and as 3 for an integer one, where fractions are
// cut off, so 2.9 becomes 2.
VkClearColorValue ClearValue(VkFormat format, const MTL::ClearColor& color)
{
    const vkcore::FormatInfo info = vkcore::GetFormatInfo(format);
    const double channels[4] = {color.red, color.green, color.blue, color.alpha};
    VkClearColorValue value{};
    for (int i = 0; i < 4; ++i) {
        if (!info.mInteger)
            value.float32[i] = static_cast<float>(channels[i]);
        else if (info.mSigned)
            value.int32[i] = static_cast<int32_t>(channels[i]);
        else
            value.uint32[i] = static_cast<uint32_t>(channels[i]);
    }
    return value;
}

// An unknown type gives an empty result, so PrepareDraw can report it instead of drawing with a
// wrong topology.
std::optional<VkPrimitiveTopology> GetTopology(MTL::PrimitiveType type)
{
    switch (type) {
    case MTL::PrimitiveTypePoint: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case MTL::PrimitiveTypeLine: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case MTL::PrimitiveTypeLineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case MTL::PrimitiveTypeTriangle: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case MTL::PrimitiveTypeTriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    }
    return std::nullopt;
}

// Binds the pipeline, its arguments and its vertex buffers for one draw; false after failing.
bool PrepareDraw(RenderEncoderImpl& encoder, MTL::PrimitiveType type)
{
    if (!encoder.Recording())
        return false;
    RenderPipelineStateImpl* pipeline = encoder.mPipeline;
    if (!pipeline) {
        encoder.Fail("draw without a render pipeline state");
        return false;
    }
    const auto topology = GetTopology(type);
    if (!topology) {
        encoder.Fail(fmt::format("unknown primitive type {}", static_cast<NS::UInteger>(type)));
        return false;
    }
    // Both stages add to one list of writes. This happens before the pipeline is bound, so an
    // argument that fails to resolve ends the draw early. A pipeline without mFragment skips the
    // fragment table.
    std::vector<vkcore::DescriptorWrite> writes;
    if (!ResolveArguments(encoder, *pipeline->mVertex.get(), encoder.mVertexTable, writes) ||
        (pipeline->mFragment && !ResolveArguments(encoder, *pipeline->mFragment.get(), encoder.mFragmentTable, writes)))
        return false;
    vkcore::CommandList& list = encoder.List();
    list.BindGraphicsPipeline(*pipeline->mPipeline, *topology, encoder.mPolygonMode);
    // Metal names the topology per draw and not in the pipeline state, so each draw passes it both
    // to the pipeline bind and to the list.
    list.SetTopology(*topology);
    list.PushDescriptors(*pipeline->mPipeline, writes);
    // Just the slots the pipeline lists are bound, so a buffer left in another slot is no error. A
    // real buffer is tried first, then inline bytes; a slot with neither fails the draw.
    for (uint32_t index : pipeline->mVertexBufferIndices) {
        const BoundBuffer& bound = encoder.mVertexTable.mBuffers[index];
        if (bound.mBuffer) {
            // An offset of 8 passes, while 6 fails because 6 % 4 is 2. Inline bytes skip this
            // test, as their offset comes from the upload slice.
            if (bound.mOffset % 4 != 0) {
                encoder.Fail(fmt::format("vertex buffer {}: the offset {} is not a multiple of 4", index, bound.mOffset));
                return false;
            }
            encoder.mBuffer->Use(bound.mImpl);
            list.BindVertexBuffer(index, *bound.mBuffer, bound.mOffset);
        } else if (!bound.mBytes.empty()) {
            // Inline bytes have no GPU buffer of their own, so each draw uploads them again and
            // binds the slice it gets back.
            const vkcore::UploadSlice slice = list.Upload(bound.mBytes.data(), bound.mBytes.size());
            list.BindVertexBuffer(index, *slice.mBuffer, slice.mOffset);
        } else {
            encoder.Fail(fmt::format("vertex buffer {} is not set", index));
            return false;
        }
    }
    return true;
}

// The offset is in bytes and must be a multiple of the index size: 6 is fine for 16-bit indices,
// but for 32-bit ones 6 % 4 leaves 2 and the call fails. An unknown type is sized as 4 and then
// refused by the comparison with IndexTypeUInt32.
bool BindIndices(RenderEncoderImpl& encoder, MTL::IndexType indexType, const MTL::Buffer* indexBuffer,
                 NS::UInteger offset)
{
    const NS::UInteger size = indexType == MTL::IndexTypeUInt16 ? 2 : 4;
    if (!indexBuffer || offset % size != 0 || indexType > MTL::IndexTypeUInt32) {
        encoder.Fail(fmt::format("index buffer missing, index type {} unknown or offset {} not a multiple of {}",
                                 static_cast<NS::UInteger>(indexType), offset, size));
        return false;
    }
    encoder.mBuffer->Use(static_cast<const BufferImpl*>(indexBuffer));
    encoder.List().BindIndexBuffer(*static_cast<const BufferImpl*>(indexBuffer)->mGpu, offset,
                                   indexType == MTL::IndexTypeUInt16 ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    return true;
}

} // namespace

// Returns an encoder even after a failure, so the caller gets no null to test for; BeginRendering
// is then just not recorded. The command buffer owns the encoder through mEncoders, and the
// returned pointer is borrowed.
MTL::RenderCommandEncoder* MTL::CommandBuffer::renderCommandEncoder(const RenderPassDescriptor* descriptor)
{
    auto& buffer = static_cast<CommandBufferImpl&>(*this);
    auto* encoder = new RenderEncoderImpl(buffer);
    buffer.mEncoders.push_back(Ref<CommandEncoder>::Adopt(encoder));
    encoder->mOpen = buffer.Open(encoder, "renderCommandEncoder");
    if (!encoder->Recording())
        return encoder;
    std::vector<vkcore::ColorAttachment> attachments;
    // Starts at the largest value so that the min below narrows it to the smallest attachment. A
    // pass without attachments is refused before this value could reach BeginRendering.
    VkExtent2D area{UINT32_MAX, UINT32_MAX};
    std::string problem;
    for (NS::UInteger i = 0; i < RenderPassColorAttachmentDescriptorArray::kCount && problem.empty(); ++i) {
        const RenderPassColorAttachmentDescriptor* attachment = descriptor->colorAttachments()->existing(i);
        // An unused slot still pushes an empty target, which keeps the position in the vector
        // equal to the Metal attachment index.
        vkcore::ColorAttachment target;
        if (attachment && attachment->texture()) {
            auto* texture = static_cast<TextureImpl*>(attachment->texture());
            const auto load = GetLoadOp(attachment->loadAction());
            // The level has to be checked before it serves as a shift count further down. Store
            // actions beyond plain Store, such as a multisample resolve, are refused too.
            if (!texture->mImage->HasUsage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT))
                problem = fmt::format("colorAttachments[{}]: the texture has no RenderTarget usage", i);
            else if (!load || attachment->storeAction() > StoreActionStore)
                problem = fmt::format("colorAttachments[{}]: unsupported load or store action", i);
            else if (attachment->level() >= texture->mMipmapLevelCount)
                problem = fmt::format("colorAttachments[{}]: level {} does not exist", i, attachment->level());
            if (!problem.empty())
                break;
            // setRenderPipelineState compares these formats with the pipeline's, so a slot without
            // an attachment has to keep its initial value.
            encoder->mColorFormats[i] = texture->mPixelFormat;
            target.mImage = texture->mImage.get();
            target.mLevel = static_cast<uint32_t>(attachment->level());
            target.mLayer = static_cast<uint32_t>(attachment->slice());
            target.mLoad = *load;
            target.mStore = attachment->storeAction() == StoreActionStore ? VK_ATTACHMENT_STORE_OP_STORE
                                                                          : VK_ATTACHMENT_STORE_OP_DONT_CARE;
            target.mClear = ClearValue(texture->mImage->Description().mFormat, attachment->clearColor());
            // Sizes halve per mip level and stop at 1. A 1024x512 texture at level 1 gives
            // 512x256, and a width of 5 at level 3 shifts to 0 and is raised to 1. Taking the
            // minimum over the attachments keeps the area inside each of them.
            area.width = std::min(area.width, std::max<uint32_t>(1, static_cast<uint32_t>(texture->mWidth >> target.mLevel)));
            area.height = std::min(area.height, std::max<uint32_t>(1, static_cast<uint32_t>(texture->mHeight >> target.mLevel)));
            // The target holds a raw image pointer, so the texture is retained to keep the image
            // alive if the caller releases it.
            encoder->mVertexTable.mKept.push_back(Ref<NS::Object>::Retain(texture));
            buffer.Use(texture, true);
        }
        attachments.push_back(target);
    }
    // Unused slots at the end are dropped, but gaps stay. With attachments 0 and 2 in use, three
    // entries remain and entry 1 is empty.
    while (!attachments.empty() && !attachments.back().mImage)
        attachments.pop_back();
    if (problem.empty() && attachments.empty())
        problem = "a render pass without colour attachments";
    // Ignoring the texture would draw without a depth test and give a wrong picture with no error,
    // so the pass is refused.
    if (problem.empty() && descriptor->depthAttachment()->texture())
        problem = "depth attachments are not supported by this device";
    if (problem.empty() && descriptor->stencilAttachment()->texture())
        problem = "stencil attachments are not supported by this device";
    if (!problem.empty()) {
        encoder->Fail(problem);
        return encoder;
    }
    encoder->mArea = area;
    // The barrier comes before BeginRendering because Vulkan restricts pipeline barriers inside a
    // rendering scope.
    buffer.mList->FullBarrier();
    buffer.mList->BeginRendering(attachments, area);
    return encoder;
}

// mPipelineRef holds the reference and mPipeline is the same object as a typed raw pointer, so the
// two must change together. A null state is not reported here but by PrepareDraw at the next draw.
void MTL::RenderCommandEncoder::setRenderPipelineState(const RenderPipelineState* pipelineState)
{
    RenderEncoderImpl& encoder = Impl(this);
    encoder.mPipelineRef = Ref<RenderPipelineState>::Retain(pipelineState);
    encoder.mPipeline = const_cast<RenderPipelineStateImpl*>(static_cast<const RenderPipelineStateImpl*>(pipelineState));
    encoder.mBuffer->Use(encoder.mPipeline);
    if (!encoder.Recording() || !encoder.mPipeline)
        return;
    // Metal draws only with a pipeline made for the pass's attachments: the same pixel format at
    // every colour attachment, none where the pass has none.
    for (size_t i = 0; i < encoder.mColorFormats.size(); ++i) {
        const PixelFormat pipelineFormat = encoder.mPipeline->mColorFormats[i];
        if (pipelineFormat != encoder.mColorFormats[i])
            return encoder.Fail(fmt::format("colorAttachments[{}]: the render pipeline's pixel format {} differs from "
                                            "the render pass's {}",
                                            i, static_cast<NS::UInteger>(pipelineFormat),
                                            static_cast<NS::UInteger>(encoder.mColorFormats[i])));
    }
}

// The raw mPipeline is cleared along with the reference that backs it, so it cannot be left
// pointing at a freed pipeline.
void RenderEncoderImpl::DropReferences()
{
    mVertexTable.Clear();
    mFragmentTable.Clear();
    mPipeline = nullptr;
    mPipelineRef = {};
}

// Nothing is recorded here. PrepareDraw passes the mode to the pipeline bind, so it takes effect
// from the next draw and may be set before the pipeline.
void MTL::RenderCommandEncoder::setTriangleFillMode(TriangleFillMode fillMode)
{
    Impl(this).mPolygonMode = fillMode == TriangleFillModeLines ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
}

// This goes straight into the list and no copy is kept, so a call on an encoder that is not
// recording has no effect. Values other than front and back turn culling off.
void MTL::RenderCommandEncoder::setCullMode(CullMode cullMode)
{
    RenderEncoderImpl& encoder = Impl(this);
    if (encoder.Recording())
        encoder.List().SetCullMode(cullMode == CullModeFront  ? VK_CULL_MODE_FRONT_BIT
                                   : cullMode == CullModeBack ? VK_CULL_MODE_BACK_BIT
                                                              : VK_CULL_MODE_NONE);
}

void MTL::RenderCommandEncoder::setFrontFacingWinding(Winding frontFacingWinding)
{
    RenderEncoderImpl& encoder = Impl(this);
    if (encoder.Recording())
        encoder.List().SetFrontFace(frontFacingWinding == WindingCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                                  : VK_FRONT_FACE_CLOCKWISE);
}

void MTL::RenderCommandEncoder::setViewport(Viewport viewport)
{
    RenderEncoderImpl& encoder = Impl(this);
    if (encoder.Recording())
        encoder.List().SetViewport({static_cast<float>(viewport.originX), static_cast<float>(viewport.originY),
                                    static_cast<float>(viewport.width), static_cast<float>(viewport.height),
                                    static_cast<float>(viewport.znear), static_cast<float>(viewport.zfar)});
}

void MTL::RenderCommandEncoder::setScissorRect(ScissorRect rect)
{
    RenderEncoderImpl& encoder = Impl(this);
    if (!encoder.Recording())
        return;
    // Touching the edge is allowed. In a 512x256 pass, x 500 with width 12 ends at 512 and passes,
    // while width 20 reaches 520 and fails.
    if (rect.x + rect.width > encoder.mArea.width || rect.y + rect.height > encoder.mArea.height)
        return encoder.Fail(fmt::format("scissor ({}, {}, {}, {}) lies outside the {}x{} render pass", rect.x, rect.y,
                                        rect.width, rect.height, encoder.mArea.width, encoder.mArea.height));
    encoder.List().SetScissor({{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y)},
                               {static_cast<uint32_t>(rect.width), static_cast<uint32_t>(rect.height)}});
}

// Each stage has its own table, so index 0 here and index 0 in setFragmentBuffer are separate
// slots. PrepareDraw reads the table at draw time, so a change affects later draws and not those
// already recorded.
void MTL::RenderCommandEncoder::setVertexBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index)
{
    BindBuffer(Impl(this), Impl(this).mVertexTable, buffer, offset, index);
}

void MTL::RenderCommandEncoder::setVertexBytes(const void* bytes, NS::UInteger length, NS::UInteger index)
{
    BindBytes(Impl(this), Impl(this).mVertexTable, bytes, length, index);
}

void MTL::RenderCommandEncoder::setVertexTexture(const Texture* texture, NS::UInteger index)
{
    BindTexture(Impl(this), Impl(this).mVertexTable, texture, index);
}

void MTL::RenderCommandEncoder::setVertexSamplerState(const SamplerState* sampler, NS::UInteger index)
{
    BindSampler(Impl(this), Impl(this).mVertexTable, sampler, index);
}

// The fragment table is resolved just for pipelines that have mFragment; for others, what is bound
// here plays no part in the draw.
void MTL::RenderCommandEncoder::setFragmentBuffer(const Buffer* buffer, NS::UInteger offset, NS::UInteger index)
{
    BindBuffer(Impl(this), Impl(this).mFragmentTable, buffer, offset, index);
}

void MTL::RenderCommandEncoder::setFragmentBytes(const void* bytes, NS::UInteger length, NS::UInteger index)
{
    BindBytes(Impl(this), Impl(this).mFragmentTable, bytes, length, index);
}

void MTL::RenderCommandEncoder::setFragmentTexture(const Texture* texture, NS::UInteger index)
{
    BindTexture(Impl(this), Impl(this).mFragmentTable, texture, index);
}

void MTL::RenderCommandEncoder::setFragmentSamplerState(const SamplerState* sampler, NS::UInteger index)
{
    BindSampler(Impl(this), Impl(this).mFragmentTable, sampler, index);
}

// The short forms fill in one instance and base instance 0, so the checks and the recording stay
// in the longest overload.
void MTL::RenderCommandEncoder::drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart,
                                               NS::UInteger vertexCount)
{
    drawPrimitives(primitiveType, vertexStart, vertexCount, 1, 0);
}

void MTL::RenderCommandEncoder::drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart,
                                               NS::UInteger vertexCount, NS::UInteger instanceCount)
{
    drawPrimitives(primitiveType, vertexStart, vertexCount, instanceCount, 0);
}

void MTL::RenderCommandEncoder::drawPrimitives(PrimitiveType primitiveType, NS::UInteger vertexStart,
                                               NS::UInteger vertexCount, NS::UInteger instanceCount,
                                               NS::UInteger baseInstance)
{
    RenderEncoderImpl& encoder = Impl(this);
    // Metal puts the start before the count, while the list takes both counts first: start 6,
    // count 3 and one instance become Draw(3, 1, 6, 0).
    if (PrepareDraw(encoder, primitiveType))
        encoder.List().Draw(static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(instanceCount),
                            static_cast<uint32_t>(vertexStart), static_cast<uint32_t>(baseInstance));
}

void MTL::RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount,
                                                      IndexType indexType, const Buffer* indexBuffer,
                                                      NS::UInteger indexBufferOffset)
{
    drawIndexedPrimitives(primitiveType, indexCount, indexType, indexBuffer, indexBufferOffset, 1, 0, 0);
}

void MTL::RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount,
                                                      IndexType indexType, const Buffer* indexBuffer,
                                                      NS::UInteger indexBufferOffset, NS::UInteger instanceCount)
{
    drawIndexedPrimitives(primitiveType, indexCount, indexType, indexBuffer, indexBufferOffset, instanceCount, 0, 0);
}

void MTL::RenderCommandEncoder::drawIndexedPrimitives(PrimitiveType primitiveType, NS::UInteger indexCount,
                                                      IndexType indexType, const Buffer* indexBuffer,
                                                      NS::UInteger indexBufferOffset, NS::UInteger instanceCount,
                                                      NS::Integer baseVertex, NS::UInteger baseInstance)
{
    RenderEncoderImpl& encoder = Impl(this);
    // The index buffer is bound after PrepareDraw succeeds, so a failed preparation leaves it
    // alone. The first index is 0 because indexBufferOffset already went into the bind as bytes.
    // baseVertex may be negative, hence the signed cast.
    if (PrepareDraw(encoder, primitiveType) && BindIndices(encoder, indexType, indexBuffer, indexBufferOffset))
        encoder.List().DrawIndexed(static_cast<uint32_t>(indexCount), static_cast<uint32_t>(instanceCount), 0,
                                   static_cast<int32_t>(baseVertex), static_cast<uint32_t>(baseInstance));
}
