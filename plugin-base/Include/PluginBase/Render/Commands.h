#pragma once

#include "PluginBase/MakeUnique.h"
#include "PluginBase/Render/ObjectWithName.h"
#include "PluginBase/Render/Resources.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

// Command queues, lists and encoders. A queue, its lists and their encoders belong to the
// thread whose device context holds the queue. One encoder is open on a list at a time; each
// is ended with EndEncoding before the next is opened and before the list is executed.
namespace qe::render {

class DescriptorHeap;
class DescriptorRange;
class CommandList;

// Refers to its list: the list must outlive the event.
class CommandQueueCompletionEvent {
public:
    virtual ~CommandQueueCompletionEvent() = default;
    // True once the GPU has finished the list; never blocks. A list that the GPU failed may
    // never read as completed (Metal): poll with a deadline, or Wait, which reports the failure.
    virtual bool IsCompleted() = 0;
    // Blocks until the GPU is done with the list, then runs its finished callbacks. A list that
    // the GPU failed throws qe::Exception with the platform's message; otherwise the first
    // exception of a callback reaches the caller.
    virtual void Wait() = 0;
};

class CommandEncoder {
public:
    virtual ~CommandEncoder() = default;
    virtual void TextureTransitionBarrier(Texture& texture, TextureState state) = 0;
    virtual void BufferTransitionBarrier(Buffer& buffer, BufferState state) = 0;
    virtual void TextureUnorderedAccessBarrier(Texture& texture) = 0;
    virtual void BufferUnorderedAccessBarrier(Buffer& buffer) = 0;
    virtual void EndEncoding() = 0;
};

// Root-parameter binding, relative to the root signature set last; the parameter index is the
// root parameter's position.
class GraphicsAndComputeCommandEncoderBase : public CommandEncoder {
public:
    virtual void SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range, int32_t offsetInDescriptors) = 0;
    virtual void SetRoot32BitConstant(int32_t parameterIndex, uint32_t value) = 0;
    virtual void SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data) = 0;
    virtual void SetRootConstantBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) = 0;
    virtual void SetRootShaderResourceBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) = 0;
    virtual void SetRootUnorderedAccessBufferView(int32_t parameterIndex, Buffer& buffer, int32_t offset) = 0;
    virtual void SetDescriptorHeaps(DescriptorHeap& resourceHeap, DescriptorHeap* samplerHeap) = 0;
};

class GraphicsCommandEncoder : public GraphicsAndComputeCommandEncoderBase {
public:
    explicit GraphicsCommandEncoder(const RenderPassDescription& pass) : mPass(pass) {}

    // Only after SetPipelineState.
    virtual void SetVertexBuffer(const VertexBufferView& view, int32_t slot) = 0;
    virtual void SetIndexBuffer(const IndexBufferView& view) = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual void SetScissorRects(const Rect& rect) = 0;
    // Also applies the pipeline's fill mode, cull mode and front-face winding.
    virtual void SetPipelineState(GraphicsPipelineState& pipelineState) = 0;
    virtual void SetRootSignature(RootSignature& rootSignature) = 0;
    virtual void Draw(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount) = 0;
    virtual void DrawInstanced(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount,
                               int32_t firstInstance, int32_t instanceCount) = 0;
    virtual void DrawIndexed(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount) = 0;
    virtual void DrawIndexedInstanced(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount,
                                      int32_t firstInstance, int32_t instanceCount) = 0;

    const RenderPassDescription& GetRenderPassDescription() const { return mPass; }

private:
    RenderPassDescription mPass;
};

class ComputeCommandEncoder : public GraphicsAndComputeCommandEncoderBase {
public:
    virtual void SetPipelineState(ComputePipelineState& pipelineState) = 0;
    virtual void SetRootSignature(RootSignature& rootSignature) = 0;
    // The thread-group size must be the one the kernel is written for; a platform that fixes it
    // in the shader ignores the last three arguments.
    virtual void Dispatch(int32_t groupsX, int32_t groupsY, int32_t groupsZ, int32_t threadsX, int32_t threadsY,
                          int32_t threadsZ) = 0;
};

class CopyCommandEncoder : public CommandEncoder {
public:
    virtual void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, Buffer& src,
                                         int32_t srcOffset) = 0;
    virtual void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, int32_t dstX,
                                         int32_t dstY, Buffer& src, const Footprint& footprint, int32_t srcOffset) = 0;
    virtual void CopyToBufferFromTexture(Buffer& dst, int32_t dstOffset, Texture& src,
                                         const TextureSubresource& subresource) = 0;
    virtual void CopyToBufferFromTexture(Buffer& dst, const Footprint& footprint, int32_t dstOffset, int32_t dstX,
                                         int32_t dstY, Texture& src, const TextureSubresource& subresource,
                                         int32_t srcX, int32_t srcY, int32_t width, int32_t height) = 0;
    virtual void CopyTexture(Texture& dst, const TextureSubresource& dstSubresource, Texture& src,
                             const TextureSubresource& srcSubresource) = 0;
    // All of the source's bytes to the start of the destination.
    virtual void CopyBuffer(Buffer& dst, Buffer& src) = 0;
};

// Recorded GPU work. Finished callbacks keep what the recorded commands use alive until the GPU
// is done: they run, in order of addition, when the list's completion event is waited on and
// again (for those added later) when the list is destroyed, on the thread doing either.
class CommandList : public ObjectWithName {
public:
    using FinishedCallback = std::function<void()>;

    using ObjectWithName::ObjectWithName;
    // Runs the callbacks left, every one of them; exceptions they throw are swallowed.
    ~CommandList() override;

    virtual UniquePtr<GraphicsCommandEncoder> CreateGraphicsCommandEncoder(const RenderPassDescription& pass) = 0;
    virtual UniquePtr<ComputeCommandEncoder> CreateComputeCommandEncoder() = 0;
    virtual UniquePtr<CopyCommandEncoder> CreateCopyCommandEncoder() = 0;
    virtual void SetDescriptorHeaps(DescriptorHeap& resourceHeap, DescriptorHeap* samplerHeap) = 0;

    void AddFinishedCallback(FinishedCallback callback) { mFinishedCallbacks.push_back(std::move(callback)); }
    // Calls every callback in order of addition, then forgets them. A throwing callback does not
    // stop the run: the first exception is rethrown once every callback has run.
    void ExecuteFinishedCallbacks();
    // The end of a back end's Wait, once the GPU is done with the list, whether it finished the
    // list or failed it (either way it no longer uses what the callbacks release): runs the
    // finished callbacks, then throws `gpuFailure` when there is one, else the first exception
    // of a callback.
    void CompleteAfterGpu(const std::exception_ptr& gpuFailure);

private:
    std::vector<FinishedCallback> mFinishedCallbacks;
};

class CommandQueue : public ObjectWithName {
public:
    using ObjectWithName::ObjectWithName;
    virtual UniquePtr<CommandList> CreateCommandList(const std::string& name) = 0;
    // Submits the list; does not wait.
    virtual UniquePtr<CommandQueueCompletionEvent> Execute(CommandList& commandList) = 0;
    // Execute, Wait, release the event; throws what Wait throws.
    void ExecuteAndWait(CommandList& commandList);
};

} // namespace qe::render
