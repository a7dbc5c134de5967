/*
 * Records graphics, compute and copy commands into Metal encoders that belong to a command list's
 * command buffer. Graphics and compute bindings go through the current root signature, which turns
 * a parameter index into Metal argument indices, so SetRootSignature has to come before the
 * SetRoot calls. EndEncoding closes the encoder, and for copies it first has synchronisation work
 * to record. The command buffer retains nothing that its commands use, so buffers, textures and
 * pipeline states must live until the GPU has finished the list.
 */
#pragma once

#include "PluginBase/Render/Commands.h"

#include <Metal/Metal.hpp>

#include <memory>
#include <set>

namespace qe::render {

class BufferMetal;
class CommandListMetal;
class GraphicsPipelineStateMetal;
class RootSignatureGeneral;

// Root parameters are bound at the Metal argument indices the General root signature assigned:
// the vertex index for visibility all or vertex, the pixel index for all or pixel. Vertex
// streams use vertex buffer indices 25 and up. Barriers and descriptor heaps record nothing.
// The Metal encoder is the command buffer's; EndEncoding must be called before the next encoder
// is opened on the list.
class GraphicsCommandEncoderMetal final : public GraphicsCommandEncoder {
public:
    // The Metal encoder opened for the pass is also noted in the list, which can then end it if
    // the list is dropped while the encoder is open.
    GraphicsCommandEncoderMetal(CommandListMetal& list, const RenderPassDescription& pass);

    void TextureTransitionBarrier(Texture&, TextureState) override {}
    void BufferTransitionBarrier(Buffer&, BufferState) override {}
    void TextureUnorderedAccessBarrier(Texture&) override {}
    void BufferUnorderedAccessBarrier(Buffer&) override {}
    void EndEncoding() override;

    // A parameter here is one range of a table: a table of two ranges added first takes parameters
    // 0 and 1, and whatever is added next is parameter 2. A range of three textures whose vertex
    // index is 2 fills the vertex texture indices 2, 3 and 4.
    void SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range, int32_t offsetInDescriptors) override;
    void SetRoot32BitConstant(int32_t parameterIndex, uint32_t value) override;
    // Reads count 32-bit values, so data must hold at least 4 * count bytes, for example 64 bytes
    // for 16 values.
    void SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data) override;
    void SetRootConstantBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetRootShaderResourceBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetRootUnorderedAccessBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetDescriptorHeaps(DescriptorHeap&, DescriptorHeap*) override {}

    // Slot 0 is vertex buffer index 25 and slot 1 is index 26. Metal has 31 buffer indices per
    // stage, 0 to 30, so slots 0 to 5 fit, and buffers of the root signature must stay below 25 in
    // the vertex stage to avoid the streams.
    void SetVertexBuffer(const VertexBufferView& view, int32_t slot) override;
    // Metal takes the index buffer as an argument of each indexed draw and has no call to bind it,
    // so the view is kept for the draws that follow. It must be set before the first of them.
    void SetIndexBuffer(const IndexBufferView& view) override;
    void SetViewport(const Viewport& viewport) override;
    void SetScissorRects(const Rect& rect) override;
    void SetPipelineState(GraphicsPipelineState& pipelineState) override;
    void SetRootSignature(RootSignature& rootSignature) override;
    void Draw(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount) override;
    void DrawInstanced(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount, int32_t firstInstance,
                       int32_t instanceCount) override;
    // firstIndex counts indices, not bytes: 6 lies 12 bytes into the view with 16-bit indices and
    // 24 bytes with 32-bit ones.
    void DrawIndexed(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount) override;
    void DrawIndexedInstanced(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount,
                              int32_t firstInstance, int32_t instanceCount) override;

private:
    struct Binder;

    RootSignatureGeneral& CurrentRootSignature() const;
    // The index buffer's Metal buffer and the byte offset of the first index.
    std::pair<MTL::Buffer*, NS::UInteger> IndexBufferAt(int32_t firstIndex) const;

    CommandListMetal& mList;
    MTL::RenderCommandEncoder* mEncoder; // the command buffer's
    // Null until SetRootSignature. It is not owned, so the root signature must stay alive while
    // bindings are made through it.
    RootSignatureGeneral* mRootSignature = nullptr;
    GraphicsPipelineStateMetal* mPipelineState = nullptr;
    std::unique_ptr<IndexBufferView> mCurrentIndexBufferView;
};

// Every binding goes to the compute function at the parameter's compute index.
class ComputeCommandEncoderMetal final : public ComputeCommandEncoder {
public:
    explicit ComputeCommandEncoderMetal(CommandListMetal& list);

    void TextureTransitionBarrier(Texture&, TextureState) override {}
    void BufferTransitionBarrier(Buffer&, BufferState) override {}
    void TextureUnorderedAccessBarrier(Texture&) override {}
    void BufferUnorderedAccessBarrier(Buffer&) override {}
    void EndEncoding() override;

    void SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range, int32_t offsetInDescriptors) override;
    void SetRoot32BitConstant(int32_t parameterIndex, uint32_t value) override;
    void SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data) override;
    void SetRootConstantBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetRootShaderResourceBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetRootUnorderedAccessBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) override;
    void SetDescriptorHeaps(DescriptorHeap&, DescriptorHeap*) override {}

    void SetPipelineState(ComputePipelineState& pipelineState) override;
    void SetRootSignature(RootSignature& rootSignature) override;
    // Metal takes the size of a thread group with the dispatch, so the caller passes it next to
    // the number of groups. Groups 4, 2, 1 of 8, 8, 1 threads run 32 * 16 = 512 threads.
    void Dispatch(int32_t groupsX, int32_t groupsY, int32_t groupsZ, int32_t threadsX, int32_t threadsY,
                  int32_t threadsZ) override;

private:
    struct Binder;

    RootSignatureGeneral& CurrentRootSignature() const;

    CommandListMetal& mList;
    MTL::ComputeCommandEncoder* mEncoder; // the command buffer's
    RootSignatureGeneral* mRootSignature = nullptr;
};

// Copies into managed readback buffers are made visible to the CPU once per buffer, at
// EndEncoding.
class CopyCommandEncoderMetal final : public CopyCommandEncoder {
public:
    explicit CopyCommandEncoderMetal(CommandListMetal& list);

    void TextureTransitionBarrier(Texture&, TextureState) override {}
    void BufferTransitionBarrier(Buffer&, BufferState) override {}
    void TextureUnorderedAccessBarrier(Texture&) override {}
    void BufferUnorderedAccessBarrier(Buffer&) override {}
    // Synchronising a managed buffer is itself a blit command, so it has to be recorded after the
    // copies and before the Metal encoder is ended.
    void EndEncoding() override;

    void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, Buffer& src,
                                 int32_t srcOffset) override;
    void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, int32_t dstX, int32_t dstY,
                                 Buffer& src, const Footprint& footprint, int32_t srcOffset) override;
    void CopyToBufferFromTexture(Buffer& dst, int32_t dstOffset, Texture& src,
                                 const TextureSubresource& subresource) override;
    void CopyToBufferFromTexture(Buffer& dst, const Footprint& footprint, int32_t dstOffset, int32_t dstX, int32_t dstY,
                                 Texture& src, const TextureSubresource& subresource, int32_t srcX, int32_t srcY,
                                 int32_t width, int32_t height) override;
    void CopyTexture(Texture& dst, const TextureSubresource& dstSubresource, Texture& src,
                     const TextureSubresource& srcSubresource) override;
    void CopyBuffer(Buffer& dst, Buffer& src) override;

    // Counts distinct buffers, not copies.
    size_t GetBuffersToSynchronizeCount() const { return mBuffersToSynchronize.size(); }

private:
    void SynchronizeLater(BufferMetal& buffer);

    CommandListMetal& mList;
    MTL::BlitCommandEncoder* mEncoder; // the command buffer's
    // A set, so three copies into the same buffer leave one entry and cost one synchronisation.
    // The pointers are not owned: the buffers must still exist at EndEncoding.
    std::set<BufferMetal*> mBuffersToSynchronize;
};

} // namespace qe::render
