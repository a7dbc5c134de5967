#pragma once

#include "PluginBase/Render/Commands.h"
#include "PluginBase/Render/DX12/ResourcesDX12.h"
#include "PluginBase/Render/DroppedCommandLists.h"

#include <d3d12.h>
#include <wrl/client.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace qe::render {

class CommandListDX12;
class RootSignatureDX12;

// A direct queue with one fence, signalled once after each executed list with a rising value, a
// cache of command allocators for its lists and a cache of Win32 events for waits. Driven by one
// thread; the caches may be given back to from any thread. Destroying it waits for the GPU.
class CommandQueueDX12 final : public CommandQueue {
public:
    CommandQueueDX12(ID3D12Device& device, std::string name);
    // Waits for the GPU to finish all it was given, then destroys the dropped lists still kept.
    ~CommandQueueDX12() override;
    // When the queue keeps dropped lists, signals a value that marks them, waits for the GPU to
    // reach it and destroys them: for the owner of what their callbacks release, before it goes.
    // A failure is written for the host (qe::WriteCurrentExceptionMessage), not raised, and the
    // lists then go without a wait.
    void FinishKeptLists() noexcept;

    // The list's deleter is the queue's: an executed list that cannot be waited for yet is kept
    // until it can (see Drop).
    UniquePtr<CommandList> CreateCommandList(const std::string& name) override;
    // Closes the list, executes it and signals the next fence value. Once the list has reached the
    // GPU it counts as executed, also when the signal then throws.
    UniquePtr<CommandQueueCompletionEvent> Execute(CommandList& commandList) override;

    // The allocator given back last, or a new one named "{queue}: {number}".
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> GetAllocatorFromCache();
    void ReturnAllocator(Microsoft::WRL::ComPtr<ID3D12CommandAllocator> allocator);
    // Null when no event can be made: a fence's SetEventOnCompletion then blocks by itself.
    HANDLE TakeEvent();
    void ReturnEvent(HANDLE event);

    // Signals the next fence value, which marks every list executed before; returns it. Throws the
    // checked-call message, and the value stays the next one.
    uint64_t Signal();
    // True when waiting for the value ends: it was signalled, or the device is removed (its fences
    // read UINT64_MAX).
    bool CanWaitFor(uint64_t fenceValue) const;
    bool IsReached(uint64_t fenceValue) const { return mFence->GetCompletedValue() >= fenceValue; }
    bool IsDeviceRemoved() const { return FAILED(mDevice.GetDeviceRemovedReason()); }
    // Blocks until the fence reaches the value, polling: for destructors, which cannot report a
    // failed wait. Only for a value that CanWaitFor.
    void PollFence(uint64_t fenceValue) const;
    // Destroys the dropped lists that can now be waited for.
    void FinishDroppedLists();

    ID3D12CommandQueue* GetNativeQueue() const { return mCommandQueue.Get(); }
    ID3D12Fence* GetFence() const { return mFence.Get(); }
    uint64_t GetNextFenceValue() const { return mNextFenceValue; }

private:
    friend class CommandQueueCompletionEventDX12;

    void Init();
    void Cleanup() noexcept;
    bool CanFinish(const CommandListDX12& list) const;
    // The deleter of the lists the queue makes.
    void Drop(CommandListDX12* list);

    ID3D12Device& mDevice;
    Microsoft::WRL::ComPtr<ID3D12CommandQueue> mCommandQueue;
    std::mutex mAllocatorsMutex;
    std::vector<Microsoft::WRL::ComPtr<ID3D12CommandAllocator>> mAllocators;
    int32_t mAllocatorCounter = 0;
    std::mutex mEventsMutex;
    std::vector<HANDLE> mEvents;
    Microsoft::WRL::ComPtr<ID3D12Fence> mFence;
    std::atomic<uint64_t> mNextFenceValue{0};
    DroppedCommandLists<CommandListDX12> mDropped;
};

class CommandQueueCompletionEventDX12 final : public CommandQueueCompletionEvent {
public:
    CommandQueueCompletionEventDX12(CommandQueueDX12& queue, CommandList* list, uint64_t fenceValue)
        : mCommandQueue(queue), mList(list), mFenceValue(fenceValue)
    {
    }
    // False on a removed device, whose fence reads UINT64_MAX whether the list ran or not.
    bool IsCompleted() override;
    // Waits for the fence value, then runs the list's finished callbacks. Throws the checked-call
    // message when setting or waiting for the event fails, and the removal when the device was
    // removed; the callbacks then run when the list is destroyed.
    void Wait() override;
    uint64_t GetFenceValue() const { return mFenceValue; }

private:
    CommandQueueDX12& mCommandQueue;
    CommandList* mList;
    uint64_t mFenceValue;
};

// The states that a list's commands leave resources in, in the order of first use. The resources
// keep their own until the list is executed, so that a list dropped before then changes nothing.
// A list starts from the states that the lists executed before it left: a thread records and
// executes its lists one after the other.
template <class Resource>
class ListStatesDX12 {
public:
    using State = decltype(std::declval<const Resource&>().GetState());

    State Get(const Resource& resource) const
    {
        for (const auto& [used, state] : mStates) {
            if (used == &resource)
                return state;
        }
        return resource.GetState();
    }
    void Set(Resource& resource, State state)
    {
        for (auto& [used, usedState] : mStates) {
            if (used == &resource) {
                usedState = state;
                return;
            }
        }
        mStates.emplace_back(&resource, state);
    }
    const std::vector<std::pair<Resource*, State>>& GetAll() const { return mStates; }

private:
    std::vector<std::pair<Resource*, State>> mStates;
};

// One native graphics command list of the direct type, recorded by all its encoders in order,
// on an allocator lent by the queue. Closed when executed.
class CommandListDX12 final : public CommandList {
public:
    CommandListDX12(ID3D12Device& device, CommandQueueDX12& queue, std::string name);
    // An executed list first waits until the GPU has finished it (or the device is removed): the
    // allocator it gives back and what its callbacks release are in use until then.
    ~CommandListDX12() override;

    UniquePtr<GraphicsCommandEncoder> CreateGraphicsCommandEncoder(const RenderPassDescription& pass) override;
    UniquePtr<ComputeCommandEncoder> CreateComputeCommandEncoder() override;
    UniquePtr<CopyCommandEncoder> CreateCopyCommandEncoder() override;
    void SetDescriptorHeaps(DescriptorHeap& heap, DescriptorHeap* samplerHeap) override;

    HRESULT Close() { return mCommandList->Close(); }
    ID3D12GraphicsCommandList* GetNativeList() const { return mCommandList.Get(); }

    // The list has reached the GPU; the fence value marks it done once signalled. The states its
    // commands leave resources in become their tracked states.
    void Executed(uint64_t fenceValue);
    bool IsExecuted() const { return mFenceValue != 0; }
    uint64_t GetFenceValue() const { return mFenceValue; }

    // A resource's state as the list's commands leave it so far.
    TextureState GetState(const TextureDX12& texture) const { return mTextureStates.Get(texture); }
    BufferState GetState(const BufferDX12& buffer) const { return mBufferStates.Get(buffer); }
    void SetState(TextureDX12& texture, TextureState state) { mTextureStates.Set(texture, state); }
    void SetState(BufferDX12& buffer, BufferState state) { mBufferStates.Set(buffer, state); }
    // A buffer the list's commands use. Direct3D 12 returns buffers of the default heap to the
    // common state when their list has run, so their tracked states decay with them.
    void UseBuffer(BufferDX12& buffer) { mBufferStates.Set(buffer, mBufferStates.Get(buffer)); }

private:
    void Init();

    ID3D12Device& mDevice;
    CommandQueueDX12& mQueue;
    Microsoft::WRL::ComPtr<ID3D12GraphicsCommandList> mCommandList;
    Microsoft::WRL::ComPtr<ID3D12CommandAllocator> mCommandAllocator;
    uint64_t mFenceValue = 0; // fence values start at 1
    ListStatesDX12<TextureDX12> mTextureStates;
    ListStatesDX12<BufferDX12> mBufferStates;
};

// What the three encoders share: real barriers, skipped when the tracked state already is the
// requested one.
class BarriersDX12 {
public:
    BarriersDX12(ID3D12Device& device, CommandListDX12& list) : mDevice(device), mList(list), mCommandList(list.GetNativeList()) {}
    void TextureTransition(Texture& texture, TextureState state);
    void BufferTransition(Buffer& buffer, BufferState state);
    void TextureUnorderedAccess(Texture& texture);
    void BufferUnorderedAccess(Buffer& buffer);
    CommandListDX12& GetList() const { return mList; }

protected:
    ID3D12Device& mDevice;
    CommandListDX12& mList;
    ID3D12GraphicsCommandList* mCommandList;
};

// The root bindings of the graphics or compute bind point (the native calls differ by name only).
class RootBindingsDX12 : public BarriersDX12 {
public:
    RootBindingsDX12(ID3D12Device& device, CommandListDX12& list, bool graphics) : BarriersDX12(device, list), mGraphics(graphics) {}
    void SetRootSignature(RootSignature& rootSignature);
    void SetRootDescriptorTable(int32_t parameterIndex, const DescriptorRange& range, int32_t offsetInDescriptors);
    void SetRoot32BitConstants(int32_t parameterIndex, int32_t count, const void* data);
    void SetRootView(int32_t parameterIndex, Buffer& buffer, int32_t offset, D3D12_ROOT_PARAMETER_TYPE type);

private:
    // Throws "Root signature is not set", or "Root parameter #{} is not of type {}".
    void Check(int32_t parameterIndex, D3D12_ROOT_PARAMETER_TYPE type) const;

    bool mGraphics;
    RootSignatureDX12* mRootSignature = nullptr;
};

class GraphicsCommandEncoderDX12 final : public GraphicsCommandEncoder {
public:
    GraphicsCommandEncoderDX12(ID3D12Device& device, CommandListDX12& list, const RenderPassDescription& pass);

    void TextureTransitionBarrier(Texture& texture, TextureState state) override { mRoot.TextureTransition(texture, state); }
    void BufferTransitionBarrier(Buffer& buffer, BufferState state) override { mRoot.BufferTransition(buffer, state); }
    void TextureUnorderedAccessBarrier(Texture& texture) override { mRoot.TextureUnorderedAccess(texture); }
    void BufferUnorderedAccessBarrier(Buffer& buffer) override { mRoot.BufferUnorderedAccess(buffer); }
    void EndEncoding() override {}

    void SetRootDescriptorTable(int32_t index, const DescriptorRange& range, int32_t offset) override { mRoot.SetRootDescriptorTable(index, range, offset); }
    void SetRoot32BitConstant(int32_t index, uint32_t value) override { mRoot.SetRoot32BitConstants(index, 1, &value); }
    void SetRoot32BitConstants(int32_t index, int32_t count, const void* data) override { mRoot.SetRoot32BitConstants(index, count, data); }
    void SetRootConstantBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetRootShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetRootUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetDescriptorHeaps(DescriptorHeap& heap, DescriptorHeap* samplerHeap) override { mList.SetDescriptorHeaps(heap, samplerHeap); }

    void SetVertexBuffer(const VertexBufferView& view, int32_t slot) override;
    void SetIndexBuffer(const IndexBufferView& view) override;
    void SetViewport(const Viewport& viewport) override;
    void SetScissorRects(const Rect& rect) override;
    void SetPipelineState(GraphicsPipelineState& pipelineState) override;
    void SetRootSignature(RootSignature& rootSignature) override { mRoot.SetRootSignature(rootSignature); }
    void Draw(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount) override;
    void DrawInstanced(PrimitiveTopology topology, int32_t firstVertex, int32_t vertexCount, int32_t firstInstance,
                       int32_t instanceCount) override;
    void DrawIndexed(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount) override;
    void DrawIndexedInstanced(PrimitiveTopology topology, int32_t firstIndex, int32_t indexCount, int32_t firstInstance,
                              int32_t instanceCount) override;

private:
    CommandListDX12& mList;
    ID3D12GraphicsCommandList* mCommandList;
    RootBindingsDX12 mRoot;
};

class ComputeCommandEncoderDX12 final : public ComputeCommandEncoder {
public:
    ComputeCommandEncoderDX12(ID3D12Device& device, CommandListDX12& list);

    void TextureTransitionBarrier(Texture& texture, TextureState state) override { mRoot.TextureTransition(texture, state); }
    void BufferTransitionBarrier(Buffer& buffer, BufferState state) override { mRoot.BufferTransition(buffer, state); }
    void TextureUnorderedAccessBarrier(Texture& texture) override { mRoot.TextureUnorderedAccess(texture); }
    void BufferUnorderedAccessBarrier(Buffer& buffer) override { mRoot.BufferUnorderedAccess(buffer); }
    void EndEncoding() override {}

    void SetRootDescriptorTable(int32_t index, const DescriptorRange& range, int32_t offset) override { mRoot.SetRootDescriptorTable(index, range, offset); }
    void SetRoot32BitConstant(int32_t index, uint32_t value) override { mRoot.SetRoot32BitConstants(index, 1, &value); }
    void SetRoot32BitConstants(int32_t index, int32_t count, const void* data) override { mRoot.SetRoot32BitConstants(index, count, data); }
    void SetRootConstantBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetRootShaderResourceBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetRootUnorderedAccessBufferView(int32_t index, Buffer& buffer, int32_t offset) override;
    void SetDescriptorHeaps(DescriptorHeap& heap, DescriptorHeap* samplerHeap) override { mList.SetDescriptorHeaps(heap, samplerHeap); }

    void SetPipelineState(ComputePipelineState& pipelineState) override;
    void SetRootSignature(RootSignature& rootSignature) override { mRoot.SetRootSignature(rootSignature); }
    // The thread counts are the shader's own on Direct3D 12.
    void Dispatch(int32_t groupsX, int32_t groupsY, int32_t groupsZ, int32_t, int32_t, int32_t) override;

private:
    CommandListDX12& mList;
    ID3D12GraphicsCommandList* mCommandList;
    RootBindingsDX12 mRoot;
};

class CopyCommandEncoderDX12 final : public CopyCommandEncoder {
public:
    CopyCommandEncoderDX12(ID3D12Device& device, CommandListDX12& list) : mBarriers(device, list), mDevice(device), mCommandList(list.GetNativeList()) {}

    void TextureTransitionBarrier(Texture& texture, TextureState state) override { mBarriers.TextureTransition(texture, state); }
    void BufferTransitionBarrier(Buffer& buffer, BufferState state) override { mBarriers.BufferTransition(buffer, state); }
    void TextureUnorderedAccessBarrier(Texture& texture) override { mBarriers.TextureUnorderedAccess(texture); }
    void BufferUnorderedAccessBarrier(Buffer& buffer) override { mBarriers.BufferUnorderedAccess(buffer); }
    void EndEncoding() override {}

    void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, Buffer& src, int32_t srcOffset) override;
    void CopyToTextureFromBuffer(Texture& dst, const TextureSubresource& subresource, int32_t dstX, int32_t dstY,
                                 Buffer& src, const Footprint& footprint, int32_t srcOffset) override;
    void CopyToBufferFromTexture(Buffer& dst, int32_t dstOffset, Texture& src, const TextureSubresource& subresource) override;
    void CopyToBufferFromTexture(Buffer& dst, const Footprint& footprint, int32_t dstOffset, int32_t dstX, int32_t dstY,
                                 Texture& src, const TextureSubresource& subresource, int32_t srcX, int32_t srcY,
                                 int32_t width, int32_t height) override;
    void CopyTexture(Texture& dst, const TextureSubresource& dstSubresource, Texture& src,
                     const TextureSubresource& srcSubresource) override;
    void CopyBuffer(Buffer& dst, Buffer& src) override;

private:
    BarriersDX12 mBarriers;
    ID3D12Device& mDevice;
    ID3D12GraphicsCommandList* mCommandList;
};

} // namespace qe::render
