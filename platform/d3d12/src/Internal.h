#pragma once

// The objects behind the Direct3D 12 interfaces: each public interface is implemented by one
// class here, which holds the Vulkan core objects. Only the stand-in's sources see this header.
#include <d3d12.h>
#include <dxgi1_6.h>
#include <synchapi.h>
#include <wrl/client.h>

#include "VulkanCore/CommandList.h"
#include "VulkanCore/Format.h"
#include "VulkanCore/Queue.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace d3d12_standin {

using Microsoft::WRL::ComPtr;

// Reports a debug-layer error: written to stderr and kept for TakeDebugMessages.
void Report(const std::string& message);

template <class... Args>
void ReportF(fmt::format_string<Args...> format, Args&&... args)
{
    Report(fmt::format(format, std::forward<Args>(args)...));
}

// Reference counting and QueryInterface for an object implementing `Top`, whose interface
// chain up to IUnknown is `Chain`.
template <class Top, class... Chain>
class ComObject : public Top {
public:
    virtual ~ComObject() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        const bool found = Match<Top>(riid, object) || (Match<Chain>(riid, object) || ...) ||
                           Match<IUnknown>(riid, object);
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++mReferences; }
    ULONG Release() override
    {
        const ULONG count = --mReferences;
        if (count == 0)
            delete this;
        return count;
    }

private:
    template <class I>
    bool Match(REFIID riid, void** object)
    {
        if (!(riid == I::kInterfaceId))
            return false;
        *object = static_cast<I*>(static_cast<Top*>(this));
        return true;
    }

    std::atomic<ULONG> mReferences{1};
};

// A Direct3D 12 object: a COM object with a debug name (UTF-8 here, for messages).
template <class Top, class... Chain>
class Object : public ComObject<Top, Chain..., ID3D12Object> {
public:
    HRESULT SetName(LPCWSTR name) override;
    const std::string& Name() const { return mName; }

private:
    std::string mName;
};

// Wide texts (wchar_t holds a code point on Linux): a debug name for messages, an adapter's name.
std::string WideToUtf8(const wchar_t* text);
std::wstring Utf8ToWide(std::string_view text);

template <class Top, class... Chain>
HRESULT Object<Top, Chain...>::SetName(LPCWSTR name)
{
    mName = name ? WideToUtf8(name) : std::string();
    return S_OK;
}

// Hands a new object to the caller as the interface `riid`, or releases it.
template <class T>
HRESULT Hand(T* object, REFIID riid, void** out)
{
    if (!out) {
        object->Release();
        return S_FALSE;
    }
    const HRESULT result = object->QueryInterface(riid, out);
    object->Release();
    return result;
}

// Formats: the Vulkan format, the byte size of a texel and how shaders see it.
struct FormatInfo {
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    uint32_t mBytes = 0;
    VkComponentMapping mSwizzle{};
    bool mRenderable = true;
    bool mDepth = false;
};
std::optional<FormatInfo> GetFormatInfo(DXGI_FORMAT format);
std::string StateName(D3D12_RESOURCE_STATES state);
bool ReadFlag(const char* environmentVariable); // "1"

class DeviceImpl;

// The calls chosen to fail (BRIMLOW_D3D12_FAILING_CALLS), read when a device is made; its calls
// are counted from then on. Forgotten when that device goes, so that they reach no later test.
void ReadFailingCalls(const DeviceImpl& reader);
void ForgetFailingCalls(const DeviceImpl& reader);
// Counts a call of that name; true when this one is chosen to fail.
bool CallFails(std::string_view call);

// Set once the GPU has finished an executed list (or the list ran no further).
using Finished = std::shared_ptr<const std::atomic<bool>>;

// The executed lists that use an object and that the GPU has not finished yet: releasing the
// object before then is the debug layer's error "deleted while still in use".
class GpuUses {
public:
    void Add(const Finished& finished);
    bool Pending() const;

private:
    mutable std::mutex mLock;
    std::vector<Finished> mLists;
};

// Reports the release of an object that a list on the GPU still uses, unless the device is removed
// (the GPU then runs nothing any more).
void CheckReleased(const DeviceImpl& device, const GpuUses& uses, const std::string& object);

// Descriptor handle increments by heap type: CBV/SRV/UAV, sampler, RTV, DSV.
inline constexpr UINT kDescriptorIncrements[] = {32, 32, 32, 8};

// What commands and descriptors reach of a committed resource. Shared: a descriptor holds it
// weakly, so a view of a destroyed resource is reported, not followed.
struct ResourceCore {
    std::string Label() const { return mName.empty() ? std::string("an unnamed resource") : fmt::format("resource '{}'", mName); }
    bool IsBuffer() const { return mDesc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER; }
    uint32_t Subresources() const { return mDesc.MipLevels * (mDesc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1 : mDesc.DepthOrArraySize); }

    std::string mName; // the COM object's name
    D3D12_RESOURCE_DESC mDesc{};
    D3D12_HEAP_TYPE mHeap = D3D12_HEAP_TYPE_DEFAULT;
    FormatInfo mFormat;
    std::shared_ptr<vkcore::Buffer> mBuffer;
    std::shared_ptr<vkcore::Image> mImage;
    D3D12_GPU_VIRTUAL_ADDRESS mAddress = 0;
    // The state in which the next executed list finds it.
    D3D12_RESOURCE_STATES mState = D3D12_RESOURCE_STATE_COMMON;
    int mMapCount = 0;
    GpuUses mUses;
};

class ResourceImpl final : public Object<ID3D12Resource, ID3D12DeviceChild> {
public:
    ResourceImpl(DeviceImpl& device, std::shared_ptr<ResourceCore> core);
    ~ResourceImpl() override;

    HRESULT Map(UINT subresource, const D3D12_RANGE* readRange, void** data) override;
    void Unmap(UINT subresource, const D3D12_RANGE* writtenRange) override;
    D3D12_RESOURCE_DESC GetDesc() override { return mCore->mDesc; }
    D3D12_GPU_VIRTUAL_ADDRESS GetGPUVirtualAddress() override { return mCore->mAddress; }
    HRESULT SetName(LPCWSTR name) override;

    const std::shared_ptr<ResourceCore>& Core() const { return mCore; }

private:
    ComPtr<DeviceImpl> mDevice;
    std::shared_ptr<ResourceCore> mCore;
};

// One descriptor of a heap, as the device's view calls wrote it.
struct Descriptor {
    enum class Kind { None, ConstantBuffer, ShaderResource, UnorderedAccess, Sampler, RenderTarget };
    Kind mKind = Kind::None;
    std::weak_ptr<ResourceCore> mResource;
    uint64_t mOffset = 0; // buffers: first byte
    uint64_t mSize = 0;   // buffers: bytes
    std::shared_ptr<vkcore::Sampler> mSampler;
    D3D12_SAMPLER_DESC mSamplerDesc{}; // samplers: as written
    uint32_t mMip = 0;
    VkImageViewType mViewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM; // texture views: as the view's dimension says
};

// True when two descriptors hold the same view.
bool SameView(const Descriptor& a, const Descriptor& b);

class DescriptorHeapImpl final : public Object<ID3D12DescriptorHeap, ID3D12DeviceChild> {
public:
    DescriptorHeapImpl(DeviceImpl& device, const D3D12_DESCRIPTOR_HEAP_DESC& desc);
    ~DescriptorHeapImpl() override;

    D3D12_DESCRIPTOR_HEAP_DESC GetDesc() override { return mDesc; }
    D3D12_CPU_DESCRIPTOR_HANDLE GetCPUDescriptorHandleForHeapStart() override { return {mCpuStart}; }
    D3D12_GPU_DESCRIPTOR_HANDLE GetGPUDescriptorHandleForHeapStart() override;

    bool ShaderVisible() const { return mDesc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE; }
    std::vector<Descriptor> mDescriptors;
    D3D12_DESCRIPTOR_HEAP_DESC mDesc;
    SIZE_T mCpuStart = 0;
    uint64_t mGpuStart = 0;
    GpuUses mUses;

private:
    ComPtr<DeviceImpl> mDevice;
};

// The serialised form of a root signature: the parameters as the stand-in checks bindings.
struct RootParameter {
    struct Range {
        D3D12_DESCRIPTOR_RANGE_TYPE mType;
        uint32_t mCount;
        uint32_t mBaseRegister;
        uint32_t mOffset; // in the table
    };
    D3D12_ROOT_PARAMETER_TYPE mType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
    D3D12_SHADER_VISIBILITY mVisibility = D3D12_SHADER_VISIBILITY_ALL;
    uint32_t mRegister = 0;
    uint32_t mNum32BitValues = 0;
    std::vector<Range> mRanges;
};
struct RootLayout {
    D3D_ROOT_SIGNATURE_VERSION mVersion = D3D_ROOT_SIGNATURE_VERSION_1_1;
    uint32_t mFlags = 0;
    std::vector<RootParameter> mParameters;
};
std::vector<unsigned char> WriteRootLayout(const RootLayout& layout);
std::optional<RootLayout> ReadRootLayout(const void* bytes, size_t size);

class RootSignatureImpl final : public Object<ID3D12RootSignature, ID3D12DeviceChild> {
public:
    explicit RootSignatureImpl(RootLayout layout) : mLayout(std::move(layout)) {}
    RootLayout mLayout;
};

// One entry point of a shader container ("DXBC", layout in scripts/shaders.py).
struct ShaderBinding {
    uint32_t mRegisterClass = 0; // 0 b, 1 t, 2 s, 3 u
    uint32_t mRegister = 0;
    vkcore::BindingInfo mBinding;
    bool mReadOnly = false;
};
struct ShaderRecord {
    std::string mEntry;
    uint32_t mStage = 0; // 0 vertex, 1 pixel, 2 compute
    std::array<uint32_t, 3> mThreads{};
    std::vector<ShaderBinding> mBindings;
    std::vector<uint32_t> mInputs;
    std::vector<uint32_t> mSpirv;
};
std::optional<ShaderRecord> ReadShaderContainer(const D3D12_SHADER_BYTECODE& bytecode, std::string& reason);

// Where a shader binding's descriptor comes from: a root parameter and, for tables, the index
// of the descriptor in the table.
struct BindingSource {
    ShaderBinding mShader;
    VkShaderStageFlags mStages = 0;
    uint32_t mParameter = 0;
    uint32_t mTableIndex = 0;
};

class PipelineStateImpl final : public Object<ID3D12PipelineState, ID3D12DeviceChild> {
public:
    explicit PipelineStateImpl(DeviceImpl& device);
    ~PipelineStateImpl() override;

    ComPtr<DeviceImpl> mDevice;
    GpuUses mUses;
    bool mCompute = false;
    ComPtr<RootSignatureImpl> mRootSignature;
    std::vector<BindingSource> mSources;
    std::shared_ptr<vkcore::GraphicsPipeline> mGraphics;
    std::shared_ptr<vkcore::ComputePipeline> mComputePipeline;
    D3D12_PRIMITIVE_TOPOLOGY_TYPE mTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
    D3D12_RASTERIZER_DESC mRasterizer{};
    std::vector<DXGI_FORMAT> mTargetFormats;
    std::map<uint32_t, uint32_t> mVertexStrides; // input slot to stride
};

// A fence of a removed device reads as UINT64_MAX and fires every event set on it, at removal
// and at once afterwards, so that no wait for a list the GPU failed lasts for ever, as on
// Direct3D 12. An event set on it stays alive until it fires, also when its handle is closed.
class FenceImpl final : public Object<ID3D12Fence, ID3D12DeviceChild> {
public:
    FenceImpl(DeviceImpl& device, uint64_t value);
    ~FenceImpl() override;
    uint64_t GetCompletedValue() override;
    HRESULT SetEventOnCompletion(uint64_t value, HANDLE event) override;
    HRESULT Signal(uint64_t value) override;
    // The device was removed: every waiting event fires.
    void FireAll();
    // Blocks until an event waits for a value the fence has not reached, or the device is removed.
    void WaitUntilWaitedOn();
    // For a queue's signal: false (and `last` set) when the value is below one signalled before.
    bool Rises(uint64_t value, uint64_t& last);

private:
    bool DeviceRemoved() const;
    // Sets the event once the fence reaches the value, or at once when it has or the device is
    // removed.
    void SetEventAt(uint64_t value, HANDLE event);

    ComPtr<DeviceImpl> mDevice;
    std::mutex mLock;
    uint64_t mCompleted;
    uint64_t mHighestSignalled; // by queues, when they were asked to
    std::multimap<uint64_t, HANDLE> mWaiting;
    std::condition_variable mWaitingChanged; // an event began to wait, or the device was removed
};

class CommandListImpl;

class CommandAllocatorImpl final : public Object<ID3D12CommandAllocator, ID3D12DeviceChild> {
public:
    explicit CommandAllocatorImpl(DeviceImpl& device);
    ~CommandAllocatorImpl() override;
    HRESULT Reset() override;
    // The list recording into it, and the executed lists recorded into it.
    CommandListImpl* mOpenList = nullptr;
    GpuUses mUses;
    std::mutex mLock;
    ComPtr<DeviceImpl> mDevice;
};

class CommandQueueImpl final : public Object<ID3D12CommandQueue, ID3D12DeviceChild> {
public:
    explicit CommandQueueImpl(DeviceImpl& device);
    void ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists) override;
    HRESULT Signal(ID3D12Fence* fence, uint64_t value) override;

private:
    ComPtr<DeviceImpl> mDevice;
    vkcore::Queue mQueue;
};

class DeviceImpl final : public Object<ID3D12Device> {
public:
    DeviceImpl();
    ~DeviceImpl() override;

    HRESULT CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue) override;
    HRESULT CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator) override;
    HRESULT CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc, REFIID riid,
                                        void** state) override;
    HRESULT CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc, REFIID riid,
                                       void** state) override;
    HRESULT CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                              ID3D12PipelineState* initialState, REFIID riid, void** list) override;
    HRESULT CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size) override;
    HRESULT CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, REFIID riid, void** heap) override;
    UINT GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) override;
    HRESULT CreateRootSignature(UINT nodeMask, const void* blob, SIZE_T size, REFIID riid, void** rootSignature) override;
    void CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void CreateShaderResourceView(ID3D12Resource* resource, const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                  D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                   const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                   D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    void CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination) override;
    HRESULT CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, D3D12_HEAP_FLAGS heapFlags,
                                    const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES initialState,
                                    const D3D12_CLEAR_VALUE* clearValue, REFIID riid, void** resource) override;
    HRESULT CreateFence(uint64_t initialValue, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence) override;
    HRESULT GetDeviceRemovedReason() override { return mRemovedReason; }
    void GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT firstSubresource, UINT count, uint64_t baseOffset,
                               D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows, uint64_t* rowSizeInBytes,
                               uint64_t* totalBytes) override;

    const std::shared_ptr<vkcore::Device>& Core() const { return mCore; }
    bool RootSignature10Only() const { return mRootSignature10Only; }

    // GPU addresses of buffers, and descriptor handles, resolved back to their objects.
    D3D12_GPU_VIRTUAL_ADDRESS AddBuffer(const std::shared_ptr<ResourceCore>& core);
    void RemoveBuffer(ResourceCore* core);
    // The buffer that holds the address, and the offset in it; null when none does.
    std::shared_ptr<ResourceCore> FindBuffer(D3D12_GPU_VIRTUAL_ADDRESS address, uint64_t& offset);
    void AddHeap(DescriptorHeapImpl* heap);
    void RemoveHeap(DescriptorHeapImpl* heap);
    // The descriptor at a CPU handle; null (and a report naming `what`) when no heap holds it.
    Descriptor* FindDescriptor(SIZE_T cpu, const char* what, DescriptorHeapImpl** heap = nullptr);
    DescriptorHeapImpl* FindHeapOfGpuHandle(uint64_t gpu, uint32_t& index);

    // Removes the device for `reason` unless it is removed already (the first reason stays), and
    // fires the events waiting on its fences.
    void MarkRemoved(HRESULT reason);
    // For tests: any reason, S_OK included (the device works again).
    void SetRemovedReason(HRESULT reason);
    // Removals so far; one made undone by SetRemovedReason(S_OK) still counts.
    uint64_t Removals();
    // Blocks until the device is removed, or was removed after `Removals()` read `removals`, or
    // `limit` has passed; false when the limit passed.
    bool WaitForRemoval(uint64_t removals, std::chrono::milliseconds limit);
    void AddFence(FenceImpl* fence);
    void RemoveFence(FenceImpl* fence);
    // The debug name of the list that the GPU never finishes (BRIMLOW_D3D12_HUNG_LIST), or empty.
    const std::string& HungListName() const { return mHungListName; }

    std::atomic<HRESULT> mRemovedReason{S_OK};

private:
    std::shared_ptr<vkcore::Device> mCore;
    bool mRootSignature10Only = false;
    bool mNoWaveOps = false;
    std::string mHungListName;
    std::mutex mFencesLock;
    std::set<FenceImpl*> mFences;
    uint64_t mRemovals = 0;           // with mFencesLock
    std::condition_variable mRemoved; // with mFencesLock
    std::mutex mLock;
    std::map<D3D12_GPU_VIRTUAL_ADDRESS, std::weak_ptr<ResourceCore>> mBuffers;
    D3D12_GPU_VIRTUAL_ADDRESS mNextAddress = 0x100000000ull;
    std::map<SIZE_T, DescriptorHeapImpl*> mCpuHeaps;
    std::map<uint64_t, DescriptorHeapImpl*> mGpuHeaps;
    SIZE_T mNextCpu = 0x10000000;
    uint64_t mNextGpu = 0x800000000000ull;
};

// How a command list sees one resource while it records.
struct TrackedState {
    std::shared_ptr<ResourceCore> mCore;
    D3D12_RESOURCE_STATES mInitial = D3D12_RESOURCE_STATE_COMMON; // what the list expects to find
    D3D12_RESOURCE_STATES mCurrent = D3D12_RESOURCE_STATE_COMMON;
    bool mPromotedToRead = false; // decays to common after execution
    // The first thing the list does with it: a barrier from this state, or a use needing that.
    std::optional<D3D12_RESOURCE_STATES> mFirstBefore;
    D3D12_RESOURCE_STATES mFirstNeeded = D3D12_RESOURCE_STATE_COMMON;
    // Written as an unordered-access view since the last barrier on it: the offsets bound.
    std::vector<uint64_t> mUnorderedWrites;
};

class CommandListImpl final : public Object<ID3D12GraphicsCommandList, ID3D12CommandList, ID3D12DeviceChild> {
public:
    CommandListImpl(DeviceImpl& device, CommandAllocatorImpl& allocator);
    ~CommandListImpl() override;

    D3D12_COMMAND_LIST_TYPE GetType() override { return D3D12_COMMAND_LIST_TYPE_DIRECT; }
    HRESULT Close() override;
    HRESULT Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState* initialState) override;
    void DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance) override;
    void DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex, INT baseVertex,
                              UINT startInstance) override;
    void Dispatch(UINT x, UINT y, UINT z) override;
    void CopyBufferRegion(ID3D12Resource* dst, uint64_t dstOffset, ID3D12Resource* src, uint64_t srcOffset,
                          uint64_t bytes) override;
    void CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                           const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* srcBox) override;
    void CopyResource(ID3D12Resource* dst, ID3D12Resource* src) override;
    void IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology) override;
    void RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports) override;
    void RSSetScissorRects(UINT count, const D3D12_RECT* rects) override;
    void SetPipelineState(ID3D12PipelineState* state) override;
    void ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers) override;
    void SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps) override;
    void SetComputeRootSignature(ID3D12RootSignature* rootSignature) override;
    void SetGraphicsRootSignature(ID3D12RootSignature* rootSignature) override;
    void SetComputeRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void SetGraphicsRootDescriptorTable(UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base) override;
    void SetComputeRoot32BitConstant(UINT index, UINT value, UINT destOffset) override;
    void SetGraphicsRoot32BitConstant(UINT index, UINT value, UINT destOffset) override;
    void SetComputeRoot32BitConstants(UINT index, UINT count, const void* values, UINT destOffset) override;
    void SetGraphicsRoot32BitConstants(UINT index, UINT count, const void* values, UINT destOffset) override;
    void SetComputeRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void SetGraphicsRootConstantBufferView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void SetComputeRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void SetGraphicsRootShaderResourceView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void SetComputeRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void SetGraphicsRootUnorderedAccessView(UINT index, D3D12_GPU_VIRTUAL_ADDRESS location) override;
    void IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view) override;
    void IASetVertexBuffers(UINT startSlot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views) override;
    void OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets,
                            BOOL singleHandleToDescriptorRange, const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil) override;
    void ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, const float color[4], UINT rectCount,
                               const D3D12_RECT* rects) override;

    // For the queue: checks that every resource is in the state the list expects and that the
    // descriptors its tables read are still those it recorded, marks what it uses as used until
    // `finished`, hands the Vulkan list over and leaves the resources in the states the list ends
    // with. The list keeps nothing of the app's alive afterwards.
    std::shared_ptr<vkcore::CommandList> TakeForExecution(const Finished& finished);
    bool IsClosed() const { return mClosed; }
    CommandAllocatorImpl& Allocator() const { return *mAllocator.Get(); }

private:
    // The root arguments of one bind point.
    struct RootArgument {
        bool mSet = false;
        D3D12_GPU_VIRTUAL_ADDRESS mAddress = 0; // root views
        uint64_t mTable = 0;                    // tables: GPU handle
        std::vector<uint32_t> mConstants;
    };
    struct BindPoint {
        ComPtr<RootSignatureImpl> mRootSignature;
        std::vector<RootArgument> mArguments;
    };
    struct Target {
        std::shared_ptr<ResourceCore> mCore;
        uint32_t mMip = 0;
    };

    void Fail(const std::string& message);
    template <class... Args>
    void FailF(fmt::format_string<Args...> format, Args&&... args)
    {
        Fail(fmt::format(format, std::forward<Args>(args)...));
    }
    bool Recording(const char* call);
    TrackedState& Track(const std::shared_ptr<ResourceCore>& core);
    // Checks (and promotes where Direct3D 12 does) that the resource is in `needed` for `use`.
    bool Require(const std::shared_ptr<ResourceCore>& core, D3D12_RESOURCE_STATES needed, const char* use);
    void EndRenderPass();
    void SetRootSignature(BindPoint& point, ID3D12RootSignature* rootSignature);
    RootArgument* Argument(BindPoint& point, UINT index, D3D12_ROOT_PARAMETER_TYPE type, const char* call);
    void SetConstants(BindPoint& point, UINT index, UINT count, const void* values, UINT destOffset, const char* call);
    void SetRootView(BindPoint& point, UINT index, D3D12_ROOT_PARAMETER_TYPE type, D3D12_GPU_VIRTUAL_ADDRESS location,
                     const char* call);
    void SetTable(BindPoint& point, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base, const char* call);
    // The descriptor writes of the pipeline's bindings; false (reported) when one is missing.
    bool ResolveBindings(BindPoint& point, bool graphics, std::vector<vkcore::DescriptorWrite>& writes);
    bool ResolveRootView(const BindingSource& source, const RootArgument& argument, vkcore::DescriptorWrite& write);
    bool ResolveTableEntry(const BindingSource& source, const RootArgument& argument, const RootParameter& parameter,
                           vkcore::DescriptorWrite& write);
    bool CheckUse(const std::shared_ptr<ResourceCore>& core, const BindingSource& source, uint64_t offset);
    bool PrepareDraw(const char* call);
    struct CopyPlace;
    bool Place(const D3D12_TEXTURE_COPY_LOCATION* location, bool destination, CopyPlace& place);
    // A table's descriptor that the list reads when it executes, as it was when recorded.
    void RememberRead(DescriptorHeapImpl& heap, uint32_t index);
    void CheckReadsUnchanged();

    ComPtr<DeviceImpl> mDevice;
    ComPtr<CommandAllocatorImpl> mAllocator;
    std::shared_ptr<vkcore::CommandList> mList;
    bool mClosed = false;
    bool mInvalid = false;
    std::unordered_map<ResourceCore*, TrackedState> mTracked;
    ComPtr<DescriptorHeapImpl> mResourceHeap;
    ComPtr<DescriptorHeapImpl> mSamplerHeap;
    BindPoint mGraphics;
    BindPoint mCompute;
    ComPtr<PipelineStateImpl> mPipeline;
    // Everything the list has used, so that execution can mark it in use.
    std::map<PipelineStateImpl*, ComPtr<PipelineStateImpl>> mPipelinesUsed;
    std::map<DescriptorHeapImpl*, ComPtr<DescriptorHeapImpl>> mHeapsUsed;
    // Table descriptors read by its draws and dispatches, (heap, index), as they were recorded.
    std::map<std::pair<DescriptorHeapImpl*, uint32_t>, Descriptor> mDescriptorReads;
    D3D_PRIMITIVE_TOPOLOGY mTopology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    std::optional<D3D12_VIEWPORT> mViewport;
    std::optional<D3D12_RECT> mScissor;
    std::vector<Target> mTargets;
    std::map<ResourceCore*, std::pair<Target, VkClearColorValue>> mPendingClears;
    bool mInRenderPass = false;
    std::map<uint32_t, D3D12_VERTEX_BUFFER_VIEW> mVertexBuffers;
    std::optional<D3D12_INDEX_BUFFER_VIEW> mIndexBuffer;
    // Unordered-access views written by the draw or dispatch being prepared.
    std::vector<std::pair<std::shared_ptr<ResourceCore>, uint64_t>> mPendingWrites;
};

class BlobImpl final : public ComObject<ID3D10Blob> {
public:
    explicit BlobImpl(std::vector<unsigned char> bytes) : mBytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return mBytes.data(); }
    SIZE_T GetBufferSize() override { return mBytes.size(); }

private:
    std::vector<unsigned char> mBytes;
};

// A Win32 event. Counted like a kernel object: its handle and each fence waiting to set it hold
// it, so that closing the handle while a fence still waits leaves the fence nothing dangling.
struct EventObject {
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mSet = false;
    bool mManualReset = false;
    std::atomic<int> mReferences{1};
};
HANDLE RetainEvent(HANDLE event);
void ReleaseEvent(HANDLE event);
// Blocks until the event is set, for at most `milliseconds` (INFINITE: no limit), and resets an
// auto-reset event; false when the time ran out. Not a failing call (BRIMLOW_D3D12_FAILING_CALLS).
bool WaitForEvent(HANDLE event, DWORD milliseconds);

} // namespace d3d12_standin
