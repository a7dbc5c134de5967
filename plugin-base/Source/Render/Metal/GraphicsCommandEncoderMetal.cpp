/*
 * Records one render pass into a Metal command buffer. The constructor turns the pass description
 * into a Metal descriptor, opens the encoder and reports it to the command list, through which
 * EndEncoding later closes it. The root-parameter setters go through RootParametersMetal, which
 * checks the parameter against the current root signature and binds it for the vertex function,
 * the fragment function or both, by way of a Binder. The order of calls matters: SetRootSignature
 * comes before the SetRoot calls, SetPipelineState before SetVertexBuffer, and SetIndexBuffer
 * before an indexed draw; otherwise they throw.
 */
#include "PluginBase/AE/Exception.h"
#include "PluginBase/Render/General/DownCastGeneral.h"
#include "PluginBase/Render/Metal/BufferMetal.h"
#include "PluginBase/Render/Metal/CommandEncodersMetal.h"
#include "PluginBase/Render/Metal/CommandQueueMetal.h"
#include "PluginBase/Render/Metal/ConstantsMetal.h"
#include "PluginBase/Render/Metal/DownCastMetal.h"
#include "PluginBase/Render/Metal/ErrorMetal.h"
#include "PluginBase/Render/Metal/MetalRef.h"
#include "PluginBase/Render/Metal/PipelineStatesMetal.h"
#include "PluginBase/Render/Metal/TextureMetal.h"
#include "RootBindingMetal.h"

namespace qe::render {

namespace {

using Type = RootSignatureGeneral::Type;

// Vertex streams take the vertex function's buffer indices from 25 on.
constexpr NS::UInteger kFirstVertexStreamIndex = 25;

// Forwards each binding to the encoder's vertex-function setters, so the shared binding code need
// not know which function it serves. The encoder pointer is borrowed, so the table must not
// outlive the encoder; here it lives only as long as its Binder.
class VertexTable final : public ArgumentTableMetal {
public:
    explicit VertexTable(MTL::RenderCommandEncoder* encoder) : mEncoder(encoder) {}
    void SetBuffer(const MTL::Buffer* b, NS::UInteger o, NS::UInteger i) override { mEncoder->setVertexBuffer(b, o, i); }
    void SetBytes(const void* d, NS::UInteger l, NS::UInteger i) override { mEncoder->setVertexBytes(d, l, i); }
    void SetTexture(const MTL::Texture* t, NS::UInteger i) override { mEncoder->setVertexTexture(t, i); }
    void SetSampler(const MTL::SamplerState* s, NS::UInteger i) override { mEncoder->setVertexSamplerState(s, i); }

private:
    MTL::RenderCommandEncoder* mEncoder;
};

// The fragment-function counterpart of VertexTable. Metal keeps separate argument tables for the
// two functions, so index 3 here and index 3 there are different slots, and one root parameter may
// have a different index in each.
class FragmentTable final : public ArgumentTableMetal {
public:
    explicit FragmentTable(MTL::RenderCommandEncoder* encoder) : mEncoder(encoder) {}
    void SetBuffer(const MTL::Buffer* b, NS::UInteger o, NS::UInteger i) override { mEncoder->setFragmentBuffer(b, o, i); }
    void SetBytes(const void* d, NS::UInteger l, NS::UInteger i) override { mEncoder->setFragmentBytes(d, l, i); }
    void SetTexture(const MTL::Texture* t, NS::UInteger i) override { mEncoder->setFragmentTexture(t, i); }
    void SetSampler(const MTL::SamplerState* s, NS::UInteger i) override { mEncoder->setFragmentSamplerState(s, i); }

private:
    MTL::RenderCommandEncoder* mEncoder;
};

// Each attachment descriptor is filled in before it is handed to the pass, because Metal copies it
// at that point and later changes would not reach the pass. The alloc and init pair gives an owned
// reference, which Adopt takes over, so the temporaries are released at the end of their scope.
MetalRef<MTL::RenderPassDescriptor> MakeRenderPass(const RenderPassDescription& renderPassDesc)
{
    MetalRef<MTL::RenderPassDescriptor> pass =
        MetalRef<MTL::RenderPassDescriptor>::Adopt(MTL::RenderPassDescriptor::alloc()->init());
    const RenderTargetDescription& targets = renderPassDesc.mRenderTargets;
    // The color range is dereferenced only when there are color targets, so a depth-only pass may
    // leave mColorAttachments unset.
    if (targets.mNumColorTargets > 0) {
        const DescriptorRangeGeneral& colors = QE_DOWN_CAST_GENERAL(*renderPassDesc.mColorAttachments);
        for (int32_t i = 0; i < targets.mNumColorTargets; ++i) {
            const RenderTargetDescription::ColorTarget& target = targets.mColorTargets[static_cast<size_t>(i)];
            MetalRef<MTL::RenderPassColorAttachmentDescriptor> attachment =
                MetalRef<MTL::RenderPassColorAttachmentDescriptor>::Adopt(
                    MTL::RenderPassColorAttachmentDescriptor::alloc()->init());
            // Descriptor i of the range belongs to color target i: with two targets, views 0 and 1
            // become attachments 0 and 1.
            attachment->setTexture(QE_DOWN_CAST_METAL(colors.GetRenderTargetView(i)).GetMetalTexture());
            // Metal reads the clear color only when the load action is a clear.
            attachment->setClearColor(MTL::ClearColor::Make(target.mClearColor[0], target.mClearColor[1],
                                                            target.mClearColor[2], target.mClearColor[3]));
            attachment->setLoadAction(GetLoadActionMetal(target.mLoadAction));
            // Storing keeps the rendered result in the texture after the pass ends; without it
            // Metal may discard the contents.
            attachment->setStoreAction(MTL::StoreActionStore);
            pass->colorAttachments()->setObject(attachment.Get(), static_cast<NS::UInteger>(i));
        }
    }
    if (renderPassDesc.mDepthAttachment) {
        const DescriptorRangeGeneral& depth = QE_DOWN_CAST_GENERAL(*renderPassDesc.mDepthAttachment);
        MetalRef<MTL::RenderPassDepthAttachmentDescriptor> attachment =
            MetalRef<MTL::RenderPassDepthAttachmentDescriptor>::Adopt(MTL::RenderPassDepthAttachmentDescriptor::alloc()->init());
        // A pass has a single depth attachment, so only descriptor 0 of the range is read.
        attachment->setTexture(QE_DOWN_CAST_METAL(depth.GetRenderTargetView(0)).GetMetalTexture());
        attachment->setClearDepth(targets.mDepth.mClearDepth);
        attachment->setLoadAction(GetLoadActionMetal(targets.mDepth.mLoadAction));
        attachment->setStoreAction(MTL::StoreActionStore);
        pass->setDepthAttachment(attachment.Get());
    }
    // Depth and stencil are tested separately, so a pass may have either, both or neither.
    if (renderPassDesc.mStencilAttachment) {
        const DescriptorRangeGeneral& stencil = QE_DOWN_CAST_GENERAL(*renderPassDesc.mStencilAttachment);
        MetalRef<MTL::RenderPassStencilAttachmentDescriptor> attachment =
            MetalRef<MTL::RenderPassStencilAttachmentDescriptor>::Adopt(
                MTL::RenderPassStencilAttachmentDescriptor::alloc()->init());
        attachment->setTexture(QE_DOWN_CAST_METAL(stencil.GetRenderTargetView(0)).GetMetalTexture());
        attachment->setClearStencil(targets.mStencil.mClearStencil);
        attachment->setLoadAction(GetLoadActionMetal(targets.mStencil.mLoadAction));
        attachment->setStoreAction(MTL::StoreActionStore);
        pass->setStencilAttachment(attachment.Get());
    }
    return pass;
}

} // namespace

GraphicsCommandEncoderMetal::GraphicsCommandEncoderMetal(CommandListMetal& list, const RenderPassDescription& pass)
    : GraphicsCommandEncoder(pass), mList(list)
{
    MetalRef<MTL::RenderPassDescriptor> descriptor = MakeRenderPass(pass);
    mEncoder = list.GetCommandBuffer()->renderCommandEncoder(descriptor.Get());
    // This Metal call reports no NS::Error, hence the null. The check stands before EncoderOpened
    // so that a failed creation is caught before the list is told of the encoder.
    QE_CHECK_METAL_CREATED(mEncoder, "[commandBuffer renderCommandEncoderWithDescriptor:renderPassDescriptor]", nullptr);
    list.EncoderOpened(mEncoder);
}

void GraphicsCommandEncoderMetal::EndEncoding()
{
    // The constructor gave the encoder to the list through EncoderOpened, so the end goes through
    // the list too and not straight to mEncoder.
    mList.EndEncoding();
}

RootSignatureGeneral& GraphicsCommandEncoderMetal::CurrentRootSignature() const
{
    if (!mRootSignature)
        QE_THROW(kErrInternalStructDamaged, "Root signature is not set");
    return *mRootSignature;
}

// The vertex and fragment functions that see the parameter, at their indices.
struct GraphicsCommandEncoderMetal::Binder {
    // Visibility All fills two targets, vertex first and then fragment; Vertex or Pixel alone
    // fills one. The targets point at this object's own mVertex and mFragment, so a Binder must
    // stay where it was built: a copy would still point into the original.
    Binder(const RootSignatureGeneral& rootSignature, int32_t parameter, MTL::RenderCommandEncoder* encoder)
        : mVertex(encoder), mFragment(encoder)
    {
        const ShaderVisibility visibility = rootSignature.GetParameterVisibility(parameter);
        if (visibility == ShaderVisibility::All || visibility == ShaderVisibility::Vertex)
            mTargets.mTargets[mTargets.mCount++] = {&mVertex, rootSignature.GetMetalVertexShaderIndex(parameter)};
        if (visibility == ShaderVisibility::All || visibility == ShaderVisibility::Pixel)
            mTargets.mTargets[mTargets.mCount++] = {&mFragment, rootSignature.GetMetalPixelShaderIndex(parameter)};
    }
    VertexTable mVertex;
    FragmentTable mFragment;
    ArgumentTargets mTargets;
};

void GraphicsCommandEncoderMetal::SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range,
                                                        int32_t offsetInDescriptors)
{
    // The root signature is passed as a pointer that may still be null, and CheckRootParameter
    // throws in that case. The number of descriptors bound comes from the root signature and not
    // from the range, so the range must hold that many from offsetInDescriptors on.
    RootParametersMetal<Binder, MTL::RenderCommandEncoder>::SetDescriptorTable(mRootSignature, mEncoder, parameterIndex, range, offsetInDescriptors);
}

void GraphicsCommandEncoderMetal::SetRoot32BitConstant(int32_t parameterIndex, uint32_t value)
{
    // The address of the by-value parameter is enough, since Metal copies the bytes during the
    // call.
    SetRoot32BitConstants(parameterIndex, 1, &value);
}

void GraphicsCommandEncoderMetal::SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data)
{
    // The count is in 32-bit words: 4 constants bind 16 bytes, so data must point at no fewer than
    // count * 4 bytes.
    RootParametersMetal<Binder, MTL::RenderCommandEncoder>::SetConstants(mRootSignature, mEncoder, parameterIndex, count, data);
}

void GraphicsCommandEncoderMetal::SetRootConstantBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    // The type serves only for the check and its error message. Metal binds constant, read-only
    // and writable buffers with the same call, so the three buffer view setters differ in nothing
    // else. The offset is in bytes.
    RootParametersMetal<Binder, MTL::RenderCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::ConstantBufferView, buffer, offset);
}

void GraphicsCommandEncoderMetal::SetRootShaderResourceBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    RootParametersMetal<Binder, MTL::RenderCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::ShaderResourceBufferView, buffer, offset);
}

void GraphicsCommandEncoderMetal::SetRootUnorderedAccessBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset)
{
    RootParametersMetal<Binder, MTL::RenderCommandEncoder>::SetBufferView(mRootSignature, mEncoder, parameterIndex, Type::UnorderedAccessBufferView, buffer, offset);
}

void GraphicsCommandEncoderMetal::SetVertexBuffer(const VertexBufferView& view, int32_t slot)
{
    // The pipeline state is only tested here and not read; the test enforces that SetPipelineState
    // comes first.
    if (!mPipelineState)
        QE_THROW(kErrInternalStructDamaged, "Pipeline set is not set");
    MTL::Buffer* buffer = DownCastMetal(QE_HERE, "view.mBuffer", *view.mBuffer).GetMetalBuffer();
    // Slot 0 goes to buffer index 25 and slot 2 to 27. The pipeline's vertex descriptor uses the
    // same base of 25, so the two constants must change together, and root parameters of the
    // vertex function must stay below it.
    mEncoder->setVertexBuffer(buffer, static_cast<NS::UInteger>(view.mOffset),
                              kFirstVertexStreamIndex + static_cast<NS::UInteger>(slot));
}

void GraphicsCommandEncoderMetal::SetIndexBuffer(const IndexBufferView& view)
{
    // Metal takes the index buffer as an argument of the draw call, so nothing is encoded yet. The
    // view is copied and need not outlive this call, but its mBuffer is dereferenced at each
    // indexed draw and must still be valid then.
    mCurrentIndexBufferView = std::make_unique<IndexBufferView>(view);
}

void GraphicsCommandEncoderMetal::SetViewport(const Viewport& viewport)
{
    mEncoder->setViewport({viewport.mX, viewport.mY, viewport.mWidth, viewport.mHeight, viewport.mMinDepth,
                           viewport.mMaxDepth});
}

void GraphicsCommandEncoderMetal::SetScissorRects(const Rect& rect)
{
    // Metal wants an origin and a size where Rect has edges: left 10, top 20, right 110, bottom 70
    // gives x 10, y 20, width 100, height 50. Right and bottom must not lie before left and top,
    // because a negative difference turns into a huge unsigned size.
    mEncoder->setScissorRect({static_cast<NS::UInteger>(rect.mLeft), static_cast<NS::UInteger>(rect.mTop),
                              static_cast<NS::UInteger>(rect.mRight - rect.mLeft),
                              static_cast<NS::UInteger>(rect.mBottom - rect.mTop)});
}

void GraphicsCommandEncoderMetal::SetPipelineState(GraphicsPipelineState& pipelineState)
{
    mPipelineState = &QE_DOWN_CAST_METAL(pipelineState);
    mEncoder->setRenderPipelineState(mPipelineState->GetMetalPipelineState());
    // Values outside the enumerations leave the encoder's setting as it was.
    const RasterizerDescription& rasterizer = mPipelineState->GetDescription().mRasterizer;
    // Metal keeps fill mode, culling and winding on the encoder and not in the pipeline state
    // object, so they are applied again with each pipeline; otherwise those of the previous one
    // would stay in force.
    switch (rasterizer.mFillMode) {
    case FillMode::Solid: mEncoder->setTriangleFillMode(MTL::TriangleFillModeFill); break;
    case FillMode::Wireframe: mEncoder->setTriangleFillMode(MTL::TriangleFillModeLines); break;
    }
    switch (rasterizer.mCullMode) {
    case CullMode::None: mEncoder->setCullMode(MTL::CullModeNone); break;
    case CullMode::Front: mEncoder->setCullMode(MTL::CullModeFront); break;
    case CullMode::Back: mEncoder->setCullMode(MTL::CullModeBack); break;
    }
    switch (rasterizer.mFrontFace) {
    case FrontFace::Clockwise: mEncoder->setFrontFacingWinding(MTL::WindingClockwise); break;
    case FrontFace::CounterClockwise: mEncoder->setFrontFacingWinding(MTL::WindingCounterClockwise); break;
    }
}

void GraphicsCommandEncoderMetal::SetRootSignature(RootSignature& rootSignature)
{
    // Only the address is kept, so the root signature must stay alive while root parameters are
    // being set. Nothing is sent to Metal: the signature is consulted later to find the types,
    // visibility and indices of parameters.
    mRootSignature = &QE_DOWN_CAST_GENERAL(rootSignature);
}

void GraphicsCommandEncoderMetal::Draw(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount)
{
    mEncoder->drawPrimitives(GetPrimitiveTypeMetal(topology), static_cast<NS::UInteger>(firstVertex),
                             static_cast<NS::UInteger>(vertexCount));
}

void GraphicsCommandEncoderMetal::DrawInstanced(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount,
                                                int32_t firstInstance, int32_t instanceCount)
{
    // Metal takes the instance count before the first instance, the reverse of this method's own
    // parameter order.
    mEncoder->drawPrimitives(GetPrimitiveTypeMetal(topology), static_cast<NS::UInteger>(firstVertex),
                             static_cast<NS::UInteger>(vertexCount), static_cast<NS::UInteger>(instanceCount),
                             static_cast<NS::UInteger>(firstInstance));
}

// Gives the buffer and byte offset at which an indexed draw starts, since Metal's indexed draws
// take a byte offset and have no first-index argument.
std::pair<MTL::Buffer*, NS::UInteger> GraphicsCommandEncoderMetal::IndexBufferAt(int32_t firstIndex) const
{
    if (!mCurrentIndexBufferView)
        QE_THROW(kErrInternalStructDamaged, "Index buffer is not set");
    MTL::Buffer* buffer =
        DownCastMetal(QE_HERE, "mCurrentIndexBufferView->mBuffer", *mCurrentIndexBufferView->mBuffer).GetMetalBuffer();
    // The sum is widened to 64 bits before the multiplication, so a large first index does not
    // overflow 32 bits. With a view offset of 256, first index 100 and 2-byte indices, the draw
    // starts at byte 456.
    const int64_t offset = int64_t{mCurrentIndexBufferView->mOffset} +
                           int64_t{firstIndex} * GetIndexFormatSizeInBytes(mCurrentIndexBufferView->mFormat);
    return {buffer, static_cast<NS::UInteger>(offset)};
}

void GraphicsCommandEncoderMetal::DrawIndexed(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount)
{
    const MTL::PrimitiveType type = GetPrimitiveTypeMetal(topology);
    // This call throws when no index buffer is set, so mCurrentIndexBufferView can be dereferenced
    // for its format below.
    const auto [buffer, offset] = IndexBufferAt(firstIndex);
    mEncoder->drawIndexedPrimitives(type, static_cast<NS::UInteger>(indexCount),
                                    GetIndexFormatMetal(mCurrentIndexBufferView->mFormat), buffer, offset);
}

void GraphicsCommandEncoderMetal::DrawIndexedInstanced(PrimitiveTopology topology, int32_t firstIndex,
                                                       int32_t indexCount, int32_t firstInstance, int32_t instanceCount)
{
    const MTL::PrimitiveType type = GetPrimitiveTypeMetal(topology);
    const auto [buffer, offset] = IndexBufferAt(firstIndex);
    // The literal 0 is the base vertex: indices are used as they stand in the buffer, with nothing
    // added. The first instance follows it as the base instance.
    mEncoder->drawIndexedPrimitives(type, static_cast<NS::UInteger>(indexCount),
                                    GetIndexFormatMetal(mCurrentIndexBufferView->mFormat), buffer, offset,
                                    static_cast<NS::UInteger>(instanceCount), 0,
                                    static_cast<NS::UInteger>(firstInstance));
}

} // namespace qe::render
