/*
 * Records Direct3D 12 command-list calls into a Vulkan command list and checks them while doing
 * so. Setters mostly store bindings; a draw or dispatch then resolves them through ResolveBindings
 * into descriptor writes, so mistakes between setters show up there. Resource uses pass through
 * Require, which follows a per-resource state that begins as a guess at recording time and is
 * compared with the real state in TakeForExecution. Render passes open lazily at a draw and are
 * closed by EndRenderPass before work that cannot run inside one. A refused call is reported and
 * leaves the list invalid, which Close returns as an error.
 */
#include "Internal.h"

#include "VulkanCore/ComputePipeline.h"
#include "VulkanCore/GraphicsPipeline.h"

#include <algorithm>

namespace d3d12_standin {

namespace {

// States that only read and may therefore be combined in one mask. A bit outside it, such as
// RENDER_TARGET or COPY_DEST, makes IsReadOnly treat the whole state as a write state.
constexpr uint32_t kReadStates = D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER | D3D12_RESOURCE_STATE_INDEX_BUFFER |
                                 D3D12_RESOURCE_STATE_DEPTH_READ | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE |
                                 D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT |
                                 D3D12_RESOURCE_STATE_COPY_SOURCE | D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
// A texture read by the pixel shader and by another stage needs both bits at once, so Promotable
// accepts either or both.
constexpr uint32_t kShaderResource =
    D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

// COMMON is zero and gives false here, so callers handle it separately. For example, NON_PIXEL
// (0x40) with PIXEL (0x80) is 0xC0 and read-only, while adding UNORDERED_ACCESS (0x8) leaves a bit
// outside the mask and gives false.
bool IsReadOnly(uint32_t state) { return state != 0 && (state & ~kReadStates) == 0; }

// Whether a resource in COMMON may be promoted to the state by its first use.
bool Promotable(const ResourceCore& core, uint32_t needed)
{
    // Buffers and simultaneous-access textures can be promoted to whatever state the first use
    // needs.
    if (core.IsBuffer() || (core.mDesc.Flags & D3D12_RESOURCE_FLAG_ALLOW_SIMULTANEOUS_ACCESS))
        return true;
    // Other textures are promoted for shader reads and copies alone. A render target or
    // unordered-access use of such a texture in COMMON still needs an explicit barrier.
    return (needed & ~kShaderResource) == 0 || needed == D3D12_RESOURCE_STATE_COPY_DEST ||
           needed == D3D12_RESOURCE_STATE_COPY_SOURCE;
}

// All needed bits must be present, while extra ones do no harm: current 0xC0 satisfies needed
// 0x80, but current 0x80 does not satisfy 0xC0. A needed state of COMMON (0) is satisfied by any
// current state.
bool Satisfies(uint32_t current, uint32_t needed) { return (current & needed) == needed; }

// Gives shared ownership of the state behind the interface, so that the list can keep using it
// apart from the COM object. The downcast is unchecked: the pointer must come from this
// implementation. Null in gives null out, which callers test for.
std::shared_ptr<ResourceCore> CoreOf(ID3D12Resource* resource)
{
    return resource ? static_cast<ResourceImpl*>(resource)->Core() : nullptr;
}

// VK_PRIMITIVE_TOPOLOGY_MAX_ENUM serves as the "no such topology" answer; IASetPrimitiveTopology
// and PrepareDraw both test for it. A topology added here must also fall into the right range in
// TypeOf.
VkPrimitiveTopology TopologyOf(D3D_PRIMITIVE_TOPOLOGY topology)
{
    switch (topology) {
    case D3D_PRIMITIVE_TOPOLOGY_POINTLIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    case D3D_PRIMITIVE_TOPOLOGY_LINELIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    default: return VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    }
}

// Relies on the numeric order of the enumeration: 1 is points, 2 and 3 are lines, and 4 and 5 are
// triangles. UNDEFINED (0) would come out as a line, so PrepareDraw tests TopologyOf first.
D3D12_PRIMITIVE_TOPOLOGY_TYPE TypeOf(D3D_PRIMITIVE_TOPOLOGY topology)
{
    return topology == D3D_PRIMITIVE_TOPOLOGY_POINTLIST ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT
           : topology <= D3D_PRIMITIVE_TOPOLOGY_LINESTRIP ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE
                                                          : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
}

// Text for error messages. The names stand in the order of the enumeration values, from descriptor
// table (0) to UAV (4), because the value is the index.
const char* ParameterKind(D3D12_ROOT_PARAMETER_TYPE type)
{
    static const char* kNames[] = {"descriptor table", "32-bit constants", "root CBV", "root SRV", "root UAV"};
    return type <= D3D12_ROOT_PARAMETER_TYPE_UAV ? kNames[type] : "unknown";
}

// Indexed by a shader binding's register class: 0 is b (constants), 1 is t (shader resources), 2
// is s (samplers) and 3 is u (unordered access). The table of descriptor kinds in
// ResolveTableEntry uses the same order.
const char* const kClassLetters = "btsu";

// Halves the size once per mip level and stops at 1, since a plain shift would reach zero: a 256 x
// 64 texture at mip 7 is 2 x 1, because 64 >> 7 is 0.
VkExtent3D MipExtent(const D3D12_RESOURCE_DESC& desc, uint32_t mip)
{
    const bool is3D = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // DepthOrArraySize is a depth for 3D textures alone. For the others it counts array layers,
    // which do not shrink with the mip and are addressed separately, so the depth is 1.
    return {std::max<uint32_t>(static_cast<uint32_t>(desc.Width >> mip), 1), std::max<uint32_t>(desc.Height >> mip, 1),
            is3D ? std::max<uint32_t>(desc.DepthOrArraySize >> mip, 1) : 1};
}

} // namespace

// One side of a CopyTextureRegion call after Place has validated it: either a texture subresource
// or a texel layout inside a buffer.
struct CommandListImpl::CopyPlace {
    std::shared_ptr<ResourceCore> mCore;
    // Selects which members count: true means mLayout describes texels in a buffer, false means
    // mMip and mLayer pick a part of an image. Both forms fill mExtent.
    bool mFootprint = false;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT mLayout{};
    uint32_t mMip = 0;
    uint32_t mLayer = 0;
    // Size in texels of the mip level or of the footprint. The source box and the destination
    // range are both checked against it.
    VkExtent3D mExtent{};
};

// The list registers itself as the allocator's open list, under the allocator's lock because other
// lists on the same allocator touch that field too. Close or the destructor removes the entry.
CommandListImpl::CommandListImpl(DeviceImpl& device, CommandAllocatorImpl& allocator)
    : mDevice(&device), mAllocator(&allocator), mList(std::make_shared<vkcore::CommandList>(device.Core()))
{
    std::lock_guard lock(allocator.mLock);
    allocator.mOpenList = this;
}

CommandListImpl::~CommandListImpl()
{
    std::lock_guard lock(mAllocator->mLock);
    // The comparison matters because a closed list may outlive its turn: by now the allocator can
    // have a newer open list, whose entry must stay.
    if (mAllocator->mOpenList == this)
        mAllocator->mOpenList = nullptr;
}

// Reports the problem and marks the list invalid but does not stop recording, so later calls are
// still checked and can report their own problems. The mark is not cleared again and decides the
// result of Close.
void CommandListImpl::Fail(const std::string& message)
{
    mInvalid = true;
    Report(Name().empty() ? message : fmt::format("{} (command list '{}')", message, Name()));
}

// Guard at the head of the recording methods. A call on a closed list is reported under the name
// of that call, and the caller must then return without touching mList.
bool CommandListImpl::Recording(const char* call)
{
    if (!mClosed)
        return true;
    FailF("{}: the list is closed", call);
    return false;
}

// Finishes recording. The flag, the Vulkan list and the allocator's entry are all settled before a
// result is chosen, so the list counts as closed even when this returns an error. Closing twice
// gives E_FAIL.
HRESULT CommandListImpl::Close()
{
    if (mClosed) {
        Fail("Close: the list is already closed");
        return E_FAIL;
    }
    // Must come before End: it closes an open render pass and records clears that no draw has
    // picked up, which would otherwise be lost.
    EndRenderPass();
    mList->End();
    mClosed = true;
    {
        std::lock_guard lock(mAllocator->mLock);
        if (mAllocator->mOpenList == this)
            mAllocator->mOpenList = nullptr;
    }
    if (CallFails("Close"))
        return E_OUTOFMEMORY;
    return mInvalid ? E_INVALIDARG : S_OK;
}

// Reports without calling Fail, so a refused Reset does not make the list itself invalid.
HRESULT CommandListImpl::Reset(ID3D12CommandAllocator*, ID3D12PipelineState*)
{
    Report("ID3D12GraphicsCommandList::Reset: the stand-in records every list once; make a new list");
    return E_NOTIMPL;
}

// Returns the list's own record of a resource, made at first use. The record shares ownership of
// the core, so the raw pointer used as the key cannot be reused by another resource while the
// entry exists.
TrackedState& CommandListImpl::Track(const std::shared_ptr<ResourceCore>& core)
{
    auto [it, added] = mTracked.try_emplace(core.get());
    if (added) {
        it->second.mCore = core;
        // The state at recording time is a starting guess: lists executed before this one may
        // still change it. mInitial keeps the guess so that TakeForExecution can tell whether it
        // held.
        it->second.mInitial = it->second.mCurrent = core->mState;
    }
    return it->second;
}

// Checks that a resource is in a state that allows the use, applying Direct3D's implicit promotion
// where it is permitted. It records no Vulkan barrier; it updates the tracked state or fails. The
// use text goes into the message.
bool CommandListImpl::Require(const std::shared_ptr<ResourceCore>& core, D3D12_RESOURCE_STATES needed, const char* use)
{
    TrackedState& tracked = Track(core);
    // Notes what the list expects of the resource on entry. Whichever comes first, a use here or a
    // barrier in ResourceBarrier, fills its field, and later ones leave both alone.
    if (!tracked.mFirstBefore && !tracked.mFirstNeeded)
        tracked.mFirstNeeded = needed;
    // Upload and read-back resources keep one state for life, so the core's own state is checked
    // and promotion does not apply.
    if (core->mHeap != D3D12_HEAP_TYPE_DEFAULT) {
        if (Satisfies(core->mState, needed))
            return true;
        FailF("{}: {} lives on an {} heap, which allows only {}", use, core->Label(),
              core->mHeap == D3D12_HEAP_TYPE_UPLOAD ? "upload" : "read-back", StateName(core->mState));
        return false;
    }
    if (Satisfies(tracked.mCurrent, needed))
        return true;
    // Promotion starts from COMMON, or widens a state that was itself reached by promotion to
    // reads. A state set by an explicit barrier is not widened, even when both states are reads.
    const bool promote = (tracked.mCurrent == D3D12_RESOURCE_STATE_COMMON ||
                          (tracked.mPromotedToRead && IsReadOnly(needed))) &&
                         Promotable(*core, needed);
    if (promote) {
        if (IsReadOnly(needed)) {
            // Reads add up: after a non-pixel read (0x40), a pixel read (0x80) leaves 0xC0, so
            // both uses remain satisfied. A promoted write state replaces COMMON outright, and
            // other uses after it need a barrier.
            tracked.mCurrent = static_cast<D3D12_RESOURCE_STATES>(tracked.mCurrent | needed);
            tracked.mPromotedToRead = true;
        } else {
            tracked.mCurrent = needed;
        }
        return true;
    }
    FailF("{}: {} is in state {}, but this use needs {}: a transition barrier is missing or wrong", use, core->Label(),
          StateName(tracked.mCurrent), StateName(needed));
    return false;
}

// Brings the list to a point outside any render pass with no clear outstanding. Barriers, copies,
// dispatches, target changes and Close call it first. With no pass open and no clear pending it
// records nothing.
void CommandListImpl::EndRenderPass()
{
    if (mInRenderPass) {
        mList->EndRendering();
        // Makes the attachment writes of the pass visible to whatever is recorded next.
        mList->FullBarrier();
        mInRenderPass = false;
    }
    // A clear that no draw has absorbed becomes an empty pass: the CLEAR load operation does the
    // work and STORE keeps the result. The area is the size of the cleared mip, not that of the
    // whole texture.
    for (auto& [core, clear] : mPendingClears) {
        const Target& target = clear.first;
        vkcore::ColorAttachment attachment{target.mCore->mImage.get(), target.mMip, 0, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                           VK_ATTACHMENT_STORE_OP_STORE, clear.second};
        const VkExtent3D extent = MipExtent(core->mDesc, target.mMip);
        mList->BeginRendering({&attachment, 1}, {extent.width, extent.height});
        mList->EndRendering();
        mList->FullBarrier();
    }
    mPendingClears.clear();
}

// Validates each barrier against the tracked states and then records a single full barrier for the
// whole batch. A faulty entry is reported and skipped or corrected in the tracking, and the rest
// are still handled.
void CommandListImpl::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers)
{
    if (!Recording("ResourceBarrier"))
        return;
    // The pass and the pending clears belong before the barrier, since they use the targets in the
    // state they had until now.
    EndRenderPass();
    for (UINT i = 0; i < count; ++i) {
        const D3D12_RESOURCE_BARRIER& barrier = barriers[i];
        if (barrier.Type == D3D12_RESOURCE_BARRIER_TYPE_UAV) {
            // A UAV barrier without a resource covers all of them, so the remembered unordered
            // writes of each tracked resource are dropped. With a resource, just that one is
            // released for further access.
            if (!barrier.UAV.pResource) {
                for (auto& [core, tracked] : mTracked)
                    tracked.mUnorderedWrites.clear();
            } else {
                Track(CoreOf(barrier.UAV.pResource)).mUnorderedWrites.clear();
            }
            continue;
        }
        if (barrier.Type != D3D12_RESOURCE_BARRIER_TYPE_TRANSITION || barrier.Flags != D3D12_RESOURCE_BARRIER_FLAG_NONE) {
            Fail("ResourceBarrier: the stand-in records transition and UAV barriers without split flags only");
            continue;
        }
        const D3D12_RESOURCE_TRANSITION_BARRIER& transition = barrier.Transition;
        std::shared_ptr<ResourceCore> core = CoreOf(transition.pResource);
        if (!core || transition.Subresource != D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES) {
            Fail("ResourceBarrier: a transition needs a resource and, in the stand-in, all its subresources");
            continue;
        }
        if (core->mHeap != D3D12_HEAP_TYPE_DEFAULT) {
            FailF("ResourceBarrier: {} lives on an upload or read-back heap and cannot change state", core->Label());
            continue;
        }
        TrackedState& tracked = Track(core);
        // When the list's first contact with a resource is a transition, its before state is what
        // the resource must be in at execution. TakeForExecution then demands an exact match
        // rather than a compatible state.
        if (!tracked.mFirstBefore && !tracked.mFirstNeeded)
            tracked.mFirstBefore = transition.StateBefore;
        const uint32_t after = transition.StateAfter;
        // Three separate mistakes, reported one at a time. The last uses the one-bit test:
        // RENDER_TARGET with COPY_DEST is 0x404, and 0x404 & 0x403 is 0x400, not zero, so two
        // states were combined although at least one writes.
        if (transition.StateBefore != tracked.mCurrent)
            FailF("ResourceBarrier: the before state {} of {} does not match its state {}",
                  StateName(transition.StateBefore), core->Label(), StateName(tracked.mCurrent));
        else if (transition.StateBefore == transition.StateAfter)
            FailF("ResourceBarrier: before and after state of {} are both {}", core->Label(), StateName(transition.StateAfter));
        else if (!IsReadOnly(after) && after != 0 && (after & (after - 1)) != 0)
            FailF("ResourceBarrier: state {} of {} combines a write state with others", StateName(transition.StateAfter),
                  core->Label());
        // The after state is taken over even when the barrier was reported as wrong, so later uses
        // are judged by what the application asked for and one mistake does not cause a chain of
        // messages.
        tracked.mCurrent = transition.StateAfter;
        // The state now comes from an explicit barrier. It may no longer be widened by Require,
        // and a texture will not decay to COMMON after execution on account of an earlier
        // promotion.
        tracked.mPromotedToRead = false;
        tracked.mUnorderedWrites.clear();
    }
    mList->FullBarrier();
}

// Replaces both heaps: a kind that is missing from the array ends up unset rather than keeping its
// former heap.
void CommandListImpl::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps)
{
    if (!Recording("SetDescriptorHeaps"))
        return;
    mResourceHeap = nullptr;
    mSamplerHeap = nullptr;
    for (UINT i = 0; i < count; ++i) {
        auto* heap = static_cast<DescriptorHeapImpl*>(heaps[i]);
        ComPtr<DescriptorHeapImpl>& slot =
            heap && heap->mDesc.Type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? mSamplerHeap : mResourceHeap;
        // A slot that is already filled means a second heap of the same kind. Types beyond
        // SAMPLER, such as render-target heaps, cannot be bound for shaders.
        if (!heap || !heap->ShaderVisible() || heap->mDesc.Type > D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER || slot) {
            Fail("SetDescriptorHeaps: at most one shader-visible CBV/SRV/UAV heap and one sampler heap");
            continue;
        }
        slot = heap;
        // Holds a reference until execution. mDescriptorReads stores plain heap pointers and
        // depends on it, and TakeForExecution walks this map to mark the heaps as in use,
        // including ones replaced later in the list.
        mHeapsUsed.try_emplace(heap, heap);
    }
}

// Shared by the compute and graphics bind points, which keep separate signatures and arguments.
void CommandListImpl::SetRootSignature(BindPoint& point, ID3D12RootSignature* rootSignature)
{
    if (!Recording("SetRootSignature"))
        return;
    auto* ours = static_cast<RootSignatureImpl*>(rootSignature);
    // Setting the same object again must keep the arguments already set; a different signature
    // discards them all, because their indices refer to the old layout.
    if (point.mRootSignature.Get() == ours)
        return;
    point.mRootSignature = ours;
    // One empty argument per parameter, so an index checked against the signature's parameters is
    // also valid for mArguments. A null signature leaves no arguments.
    point.mArguments.assign(ours ? ours->mLayout.mParameters.size() : 0, {});
}

void CommandListImpl::SetComputeRootSignature(ID3D12RootSignature* rootSignature) { SetRootSignature(mCompute, rootSignature); }
void CommandListImpl::SetGraphicsRootSignature(ID3D12RootSignature* rootSignature) { SetRootSignature(mGraphics, rootSignature); }

// Common check for the root setters: the list is open, a signature is set, the index exists and
// the parameter has the type that the call writes. Returns null after reporting. The pointer goes
// into mArguments and is valid until another signature is set.
CommandListImpl::RootArgument* CommandListImpl::Argument(BindPoint& point, UINT index, D3D12_ROOT_PARAMETER_TYPE type,
                                                         const char* call)
{
    if (!Recording(call))
        return nullptr;
    if (!point.mRootSignature) {
        FailF("{}: no root signature is set", call);
        return nullptr;
    }
    const std::vector<RootParameter>& parameters = point.mRootSignature->mLayout.mParameters;
    if (index >= parameters.size()) {
        FailF("{}: root parameter #{} does not exist (the root signature has {})", call, index, parameters.size());
        return nullptr;
    }
    if (parameters[index].mType != type) {
        FailF("{}: root parameter #{} is a {}, not a {}", call, index, ParameterKind(parameters[index].mType),
              ParameterKind(type));
        return nullptr;
    }
    return &point.mArguments[index];
}

// Writes part or all of a constants parameter. With four values, an offset of 1 and a count of 2
// replace values 1 and 2 and leave 0 and 3 as they were.
void CommandListImpl::SetConstants(BindPoint& point, UINT index, UINT count, const void* values, UINT destOffset,
                                   const char* call)
{
    RootArgument* argument = Argument(point, index, D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS, call);
    if (!argument)
        return;
    const uint32_t size = point.mRootSignature->mLayout.mParameters[index].mNum32BitValues;
    // The sum is taken in 64 bits so that a huge offset cannot wrap round and pass the test.
    if (uint64_t{destOffset} + count > size || !values)
        return FailF("{}: values [{}, {}) of root parameter #{}, which holds {}", call, destOffset, destOffset + count,
                     index, size);
    // The first call creates the full array filled with zeros; later calls find it at this size
    // already, so values set earlier survive a partial update.
    argument->mConstants.resize(size);
    std::memcpy(argument->mConstants.data() + destOffset, values, size_t{count} * 4);
    argument->mSet = true;
}

// Stores the address and not the buffer. The lookup here catches a bad address at the call that
// passed it; ResolveRootView looks it up again, because the buffer may be gone by the time of the
// draw or dispatch.
void CommandListImpl::SetRootView(BindPoint& point, UINT index, D3D12_ROOT_PARAMETER_TYPE type,
                                  D3D12_GPU_VIRTUAL_ADDRESS location, const char* call)
{
    RootArgument* argument = Argument(point, index, type, call);
    if (!argument)
        return;
    uint64_t offset = 0;
    if (!mDevice->FindBuffer(location, offset))
        return FailF("{}: address 0x{:X} of root parameter #{} lies in no buffer", call, location, index);
    argument->mAddress = location;
    argument->mSet = true;
}

// Checks that the whole table fits into its heap and stores the raw handle. The descriptors are
// not examined until a draw or dispatch needs them, so they may still be written after this call.
void CommandListImpl::SetTable(BindPoint& point, UINT index, D3D12_GPU_DESCRIPTOR_HANDLE base, const char* call)
{
    RootArgument* argument = Argument(point, index, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, call);
    if (!argument)
        return;
    uint32_t first = 0;
    DescriptorHeapImpl* heap = mDevice->FindHeapOfGpuHandle(base.ptr, first);
    if (!heap)
        return FailF("{}: GPU descriptor handle 0x{:X} of root parameter #{} lies in no shader-visible heap", call,
                     base.ptr, index);
    // The table reaches as far as its furthest range. Ranges at offset 0 with 3 descriptors and
    // offset 5 with 2 give an end of 7; a table starting at descriptor 10 then needs a heap of at
    // least 17.
    uint32_t end = 0;
    for (const RootParameter::Range& range : point.mRootSignature->mLayout.mParameters[index].mRanges)
        end = std::max(end, range.mOffset + range.mCount);
    if (uint64_t{first} + end > heap->mDesc.NumDescriptors)
        return FailF("{}: the table of root parameter #{} (descriptors {} to {}) reaches past the end of heap '{}' ({} "
                     "descriptors)", call, index, first, first + end - 1, heap->Name(), heap->mDesc.NumDescriptors);
    argument->mTable = base.ptr;
    argument->mSet = true;
}

// The public setters differ in bind point, parameter type and the call name used in messages; the
// checks are in SetTable, SetConstants and SetRootView.
void CommandListImpl::SetComputeRootDescriptorTable(UINT i, D3D12_GPU_DESCRIPTOR_HANDLE b) { SetTable(mCompute, i, b, "SetComputeRootDescriptorTable"); }
void CommandListImpl::SetGraphicsRootDescriptorTable(UINT i, D3D12_GPU_DESCRIPTOR_HANDLE b) { SetTable(mGraphics, i, b, "SetGraphicsRootDescriptorTable"); }
void CommandListImpl::SetComputeRoot32BitConstant(UINT i, UINT v, UINT o) { SetConstants(mCompute, i, 1, &v, o, "SetComputeRoot32BitConstant"); }
void CommandListImpl::SetGraphicsRoot32BitConstant(UINT i, UINT v, UINT o) { SetConstants(mGraphics, i, 1, &v, o, "SetGraphicsRoot32BitConstant"); }
void CommandListImpl::SetComputeRoot32BitConstants(UINT i, UINT n, const void* v, UINT o) { SetConstants(mCompute, i, n, v, o, "SetComputeRoot32BitConstants"); }
void CommandListImpl::SetGraphicsRoot32BitConstants(UINT i, UINT n, const void* v, UINT o) { SetConstants(mGraphics, i, n, v, o, "SetGraphicsRoot32BitConstants"); }
void CommandListImpl::SetComputeRootConstantBufferView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mCompute, i, D3D12_ROOT_PARAMETER_TYPE_CBV, a, "SetComputeRootConstantBufferView"); }
void CommandListImpl::SetGraphicsRootConstantBufferView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mGraphics, i, D3D12_ROOT_PARAMETER_TYPE_CBV, a, "SetGraphicsRootConstantBufferView"); }
void CommandListImpl::SetComputeRootShaderResourceView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mCompute, i, D3D12_ROOT_PARAMETER_TYPE_SRV, a, "SetComputeRootShaderResourceView"); }
void CommandListImpl::SetGraphicsRootShaderResourceView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mGraphics, i, D3D12_ROOT_PARAMETER_TYPE_SRV, a, "SetGraphicsRootShaderResourceView"); }
void CommandListImpl::SetComputeRootUnorderedAccessView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mCompute, i, D3D12_ROOT_PARAMETER_TYPE_UAV, a, "SetComputeRootUnorderedAccessView"); }
void CommandListImpl::SetGraphicsRootUnorderedAccessView(UINT i, D3D12_GPU_VIRTUAL_ADDRESS a) { SetRootView(mGraphics, i, D3D12_ROOT_PARAMETER_TYPE_UAV, a, "SetGraphicsRootUnorderedAccessView"); }

// Null is accepted and unsets the pipeline, which ResolveBindings reports at the next draw or
// dispatch. The map keeps a reference to each pipeline set, so those replaced later are still
// marked as used at execution.
void CommandListImpl::SetPipelineState(ID3D12PipelineState* state)
{
    if (!Recording("SetPipelineState"))
        return;
    mPipeline = static_cast<PipelineStateImpl*>(state);
    if (mPipeline)
        mPipelinesUsed.try_emplace(mPipeline.Get(), mPipeline);
}

void CommandListImpl::IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology)
{
    if (!Recording("IASetPrimitiveTopology"))
        return;
    // An unknown value is refused and the previous topology stays in force. Whether the topology
    // suits the pipeline is checked in PrepareDraw, since the two may be set in either order.
    if (TopologyOf(topology) == VK_PRIMITIVE_TOPOLOGY_MAX_ENUM)
        return FailF("IASetPrimitiveTopology: {} is not a primitive topology", static_cast<int>(topology));
    mTopology = topology;
}

// The viewport is kept here and passed to Vulkan by PrepareDraw with each draw.
void CommandListImpl::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports)
{
    if (Recording("RSSetViewports") && count == 1 && viewports)
        mViewport = viewports[0];
    else if (count != 1)
        Fail("RSSetViewports: the stand-in sets exactly one viewport");
}

void CommandListImpl::RSSetScissorRects(UINT count, const D3D12_RECT* rects)
{
    if (Recording("RSSetScissorRects") && count == 1 && rects)
        mScissor = rects[0];
    else if (count != 1)
        Fail("RSSetScissorRects: the stand-in sets exactly one rectangle");
}

void CommandListImpl::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view)
{
    if (!Recording("IASetIndexBuffer"))
        return;
    if (view && view->Format != DXGI_FORMAT_R16_UINT && view->Format != DXGI_FORMAT_R32_UINT)
        return Fail("IASetIndexBuffer: the format must be R16_UINT or R32_UINT");
    // A null view unbinds the index buffer. The address is not looked up before
    // DrawIndexedInstanced.
    mIndexBuffer = view ? std::optional(*view) : std::nullopt;
}

// A null array unbinds the slots. The views are stored unchecked: PrepareDraw examines just those
// slots that the pipeline reads, so stale views in other slots do no harm.
void CommandListImpl::IASetVertexBuffers(UINT startSlot, UINT count, const D3D12_VERTEX_BUFFER_VIEW* views)
{
    if (!Recording("IASetVertexBuffers"))
        return;
    for (UINT i = 0; i < count; ++i) {
        if (views)
            mVertexBuffers[startSlot + i] = views[i];
        else
            mVertexBuffers.erase(startSlot + i);
    }
}

// Reads the descriptors now and keeps the resource and mip, so the application may overwrite the
// descriptors afterwards without changing the targets.
void CommandListImpl::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* renderTargets,
                                         BOOL singleHandleToDescriptorRange, const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil)
{
    if (!Recording("OMSetRenderTargets"))
        return;
    // An open pass is tied to the old attachments. Pending clears are written out here too, so a
    // clear made before this call is not merged into a draw after it.
    EndRenderPass();
    // Emptied before the checks, so a refused call does not leave the previous targets bound.
    mTargets.clear();
    if (depthStencil || count > D3D12_SIMULTANEOUS_RENDER_TARGET_COUNT)
        return Fail("OMSetRenderTargets: at most 8 targets; the stand-in renders without depth-stencil views");
    for (UINT i = 0; i < count; ++i) {
        // With a single handle, the targets lie side by side in the heap: target 2 is two
        // increments after the first. Otherwise each target has its own handle in the array.
        const SIZE_T handle = singleHandleToDescriptorRange
                                  ? renderTargets[0].ptr + i * mDevice->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV)
                                  : renderTargets[i].ptr;
        Descriptor* descriptor = mDevice->FindDescriptor(handle, "OMSetRenderTargets");
        std::shared_ptr<ResourceCore> core = descriptor ? descriptor->mResource.lock() : nullptr;
        if (!descriptor || descriptor->mKind != Descriptor::Kind::RenderTarget || !core)
            return FailF("OMSetRenderTargets: target {} is not a render-target view of a live resource", i);
        mTargets.push_back({core, descriptor->mMip});
    }
}

// Defers the clear in the hope that the next draw can perform it as the load operation of its
// pass, which saves a separate pass. EndRenderPass carries it out if no draw does.
void CommandListImpl::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, const float color[4],
                                            UINT rectCount, const D3D12_RECT*)
{
    if (!Recording("ClearRenderTargetView"))
        return;
    Descriptor* descriptor = mDevice->FindDescriptor(renderTarget.ptr, "ClearRenderTargetView");
    std::shared_ptr<ResourceCore> core = descriptor ? descriptor->mResource.lock() : nullptr;
    if (!descriptor || descriptor->mKind != Descriptor::Kind::RenderTarget || !core)
        return Fail("ClearRenderTargetView: the handle is not a render-target view of a live resource");
    if (rectCount != 0)
        return Fail("ClearRenderTargetView: the stand-in clears whole targets only");
    if (!Require(core, D3D12_RESOURCE_STATE_RENDER_TARGET, "ClearRenderTargetView"))
        return;
    // Ends the pass so that the next draw must open a new one, where the clear can be applied. An
    // earlier pending clear is written out here, so at most one is pending at a time, and clears
    // keep their order.
    EndRenderPass();
    VkClearColorValue clear{};
    std::copy(color, color + 4, clear.float32);
    mPendingClears[core.get()] = {Target{core, descriptor->mMip}, clear};
}

// Derives the state that a shader binding needs from its register class and stages and has Require
// check it. For unordered access it also looks for a missing UAV barrier, treating the resource
// and the offset together as the identity of a view.
bool CommandListImpl::CheckUse(const std::shared_ptr<ResourceCore>& core, const BindingSource& source, uint64_t offset)
{
    const ShaderBinding& binding = source.mShader;
    D3D12_RESOURCE_STATES needed = D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
    if (binding.mRegisterClass == 1) {
        uint32_t state = 0;
        // The two shader-read states are told apart by stage, so a binding visible to the vertex
        // and fragment stages needs both bits, 0x40 | 0x80 = 0xC0.
        if (source.mStages & VK_SHADER_STAGE_FRAGMENT_BIT)
            state |= D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        if (source.mStages & ~VK_SHADER_STAGE_FRAGMENT_BIT)
            state |= D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
        needed = static_cast<D3D12_RESOURCE_STATES>(state);
    } else if (binding.mRegisterClass == 3) {
        needed = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    const std::string use = fmt::format("{}{} of the {}", kClassLetters[binding.mRegisterClass], binding.mRegister,
                                        mPipeline->mCompute ? "dispatch" : "draw");
    if (!Require(core, needed, use.c_str()))
        return false;
    if (binding.mRegisterClass == 3) {
        const std::vector<uint64_t>& writes = Track(core).mUnorderedWrites;
        // The list holds writes by earlier draws and dispatches since the last barrier on the
        // resource. Reading such a view again is reported as well, not just writing it.
        if (std::find(writes.begin(), writes.end(), offset) != writes.end()) {
            FailF("{}: {} was written through an unordered-access view by an earlier dispatch or draw; a UAV barrier "
                  "is missing between them", use, core->Label());
            return false;
        }
        // Collected apart from the tracked writes until all bindings are resolved. Otherwise two
        // bindings of one draw that name the same view would be taken for a missing barrier
        // between them.
        if (!binding.mReadOnly)
            mPendingWrites.emplace_back(core, offset);
    }
    return true;
}

// Turns an address in a root argument into a buffer binding. The buffer is found anew for each
// draw or dispatch, so one destroyed since the setter call is reported here.
bool CommandListImpl::ResolveRootView(const BindingSource& source, const RootArgument& argument,
                                      vkcore::DescriptorWrite& write)
{
    uint64_t offset = 0;
    std::shared_ptr<ResourceCore> core = mDevice->FindBuffer(argument.mAddress, offset);
    if (!core) {
        FailF("root parameter #{}: address 0x{:X} lies in no live buffer", source.mParameter, argument.mAddress);
        return false;
    }
    if (!CheckUse(core, source, offset))
        return false;
    // A root view has an address but no size, so the binding runs to the end of the buffer: 1024
    // bytes at offset 256 leave 768. The minimum of 4 avoids an empty range.
    const uint64_t rest = core->mDesc.Width - offset;
    write.mBuffer = core->mBuffer.get();
    write.mOffset = offset;
    write.mRange = std::max<uint64_t>(rest, 4);
    if (write.mType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
        // For constants, the shader's block must fit into what is left, and just that block is
        // bound, because Vulkan limits the range of a uniform buffer. With 768 bytes left, a block
        // of 800 is refused and one of 64 gets a range of 64.
        if (source.mShader.mBinding.mBlockSize > rest) {
            FailF("root parameter #{}: the shader reads {} bytes of constants at offset {} of {}, which has {}",
                  source.mParameter, source.mShader.mBinding.mBlockSize, offset, core->Label(), core->mDesc.Width);
            return false;
        }
        write.mRange = std::max<uint32_t>(source.mShader.mBinding.mBlockSize, 4);
    }
    return true;
}

// Finds the descriptor that one shader binding reads from a table and converts it. The checks run
// from heap to index, kind, resource and shape, since each later step uses what the one before
// established.
bool CommandListImpl::ResolveTableEntry(const BindingSource& source, const RootArgument& argument,
                                        const RootParameter& parameter, vkcore::DescriptorWrite& write)
{
    uint32_t first = 0;
    DescriptorHeapImpl* heap = mDevice->FindHeapOfGpuHandle(argument.mTable, first);
    const bool sampler = source.mShader.mRegisterClass == 2;
    DescriptorHeapImpl* bound = sampler ? mSamplerHeap.Get() : mResourceHeap.Get();
    // A valid handle is not enough: the heap must be the one bound now. This also ensures that
    // mHeapsUsed holds the heap, which the pointer stored by RememberRead relies on.
    if (!heap || heap != bound) {
        FailF("root parameter #{}: its descriptor table lies in a heap that is not set with SetDescriptorHeaps",
              source.mParameter);
        return false;
    }
    (void)parameter;
    // The binding's place in the table is counted from the table's start: a table at descriptor 10
    // and a table index of 3 read descriptor 13.
    const uint32_t index = first + source.mTableIndex;
    if (index >= heap->mDesc.NumDescriptors) {
        FailF("root parameter #{}: descriptor {} lies outside heap '{}'", source.mParameter, index, heap->Name());
        return false;
    }
    const Descriptor& descriptor = heap->mDescriptors[index];
    RememberRead(*heap, index);
    static const Descriptor::Kind kKinds[] = {Descriptor::Kind::ConstantBuffer, Descriptor::Kind::ShaderResource,
                                              Descriptor::Kind::Sampler, Descriptor::Kind::UnorderedAccess};
    if (descriptor.mKind != kKinds[source.mShader.mRegisterClass]) {
        FailF("root parameter #{}: descriptor {} of heap '{}' is not the view {}{} needs (it was never written, or "
              "written as another kind)", source.mParameter, index, heap->Name(),
              kClassLetters[source.mShader.mRegisterClass], source.mShader.mRegister);
        return false;
    }
    if (sampler) {
        write.mSampler = descriptor.mSampler.get();
        // The write holds a raw pointer, so the Vulkan list takes a share in the sampler. The
        // descriptor may be overwritten before the list has run.
        mList->Keep(descriptor.mSampler);
        return true;
    }
    // A descriptor does not keep its resource alive, so the lock fails once the resource is
    // destroyed. The local shared pointer holds it for the rest of this method.
    std::shared_ptr<ResourceCore> core = descriptor.mResource.lock();
    if (!core) {
        FailF("root parameter #{}: descriptor {} of heap '{}' views a destroyed resource", source.mParameter, index,
              heap->Name());
        return false;
    }
    const bool wantsBuffer = write.mType == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER || write.mType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Shader-resource and unordered-access descriptors can view buffers or textures alike, so the
    // kind check above does not catch a texture bound where the shader expects a buffer.
    if (wantsBuffer != core->IsBuffer()) {
        FailF("root parameter #{}: descriptor {} views {}, but the shader reads a {}", source.mParameter, index,
              core->Label(), wantsBuffer ? "buffer" : "texture");
        return false;
    }
    if (!CheckUse(core, source, descriptor.mOffset))
        return false;
    if (wantsBuffer) {
        write.mBuffer = core->mBuffer.get();
        write.mOffset = descriptor.mOffset;
        write.mRange = std::max<uint64_t>(descriptor.mSize, 4);
    } else {
        write.mImage = core->mImage.get();
        write.mViewType = descriptor.mViewType;
    }
    return true;
}

// Builds the descriptor writes for what the pipeline's shaders use; unused root parameters may
// stay unset. Stops at the first binding that fails, and the caller must then discard the partly
// filled writes.
bool CommandListImpl::ResolveBindings(BindPoint& point, bool graphics, std::vector<vkcore::DescriptorWrite>& writes)
{
    const char* call = graphics ? "Draw" : "Dispatch";
    // The second test catches a compute pipeline at a draw and a graphics pipeline at a dispatch.
    if (!mPipeline || mPipeline->mCompute == graphics) {
        FailF("{}: no {} pipeline state is set", call, graphics ? "graphics" : "compute");
        return false;
    }
    // Compares objects, not contents: an equal signature created separately is refused. The match
    // is what makes the pipeline's parameter numbers valid indices into this bind point's layout
    // and arguments.
    if (point.mRootSignature.Get() != mPipeline->mRootSignature.Get()) {
        FailF("{}: the {} root signature set is not the one pipeline state '{}' was made with", call,
              graphics ? "graphics" : "compute", mPipeline->Name());
        return false;
    }
    mPendingWrites.clear();
    for (const BindingSource& source : mPipeline->mSources) {
        const RootParameter& parameter = point.mRootSignature->mLayout.mParameters[source.mParameter];
        const RootArgument& argument = point.mArguments[source.mParameter];
        if (!argument.mSet) {
            FailF("{}: root parameter #{} ({}, for {}{}) is not set", call, source.mParameter, ParameterKind(parameter.mType),
                  kClassLetters[source.mShader.mRegisterClass], source.mShader.mRegister);
            return false;
        }
        vkcore::DescriptorWrite write;
        write.mBinding = source.mShader.mBinding.mBinding;
        write.mType = source.mShader.mBinding.mType;
        bool ok = true;
        if (parameter.mType == D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS) {
            // Root constants have no buffer of their own, so their current values are copied into
            // upload space for this draw or dispatch; later setter calls do not affect it. Three
            // constants make 12 bytes, and if the shader's block is 16 bytes the range becomes 16.
            const uint64_t bytes = argument.mConstants.size() * 4;
            const vkcore::UploadSlice slice = mList->Upload(argument.mConstants.data(), bytes, source.mShader.mBinding.mBlockSize);
            write.mBuffer = slice.mBuffer;
            write.mOffset = slice.mOffset;
            write.mRange = std::max<uint64_t>({bytes, source.mShader.mBinding.mBlockSize, 4});
        } else if (parameter.mType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
            ok = ResolveTableEntry(source, argument, parameter, write);
        } else {
            ok = ResolveRootView(source, argument, write);
        }
        if (!ok)
            return false;
        writes.push_back(write);
    }
    // Published after all bindings succeeded, so the next draw or dispatch that touches these
    // views without a barrier is reported.
    for (const auto& [core, offset] : mPendingWrites)
        Track(core).mUnorderedWrites.push_back(offset);
    return true;
}

// Checks everything a draw depends on, opens a render pass if none is open and records the full
// dynamic state. The tests that can refuse the draw come before BeginRendering, so a refusal here
// does not leave a new pass open.
bool CommandListImpl::PrepareDraw(const char* call)
{
    std::vector<vkcore::DescriptorWrite> writes;
    if (!Recording(call) || !ResolveBindings(mGraphics, true, writes))
        return false;
    // TopologyOf is asked first because TypeOf would count an unset topology as a line.
    if (TopologyOf(mTopology) == VK_PRIMITIVE_TOPOLOGY_MAX_ENUM || TypeOf(mTopology) != mPipeline->mTopologyType) {
        FailF("{}: the primitive topology {} does not fit the pipeline's topology type {}", call,
              static_cast<int>(mTopology), static_cast<int>(mPipeline->mTopologyType));
        return false;
    }
    if (!mViewport || !mScissor) {
        FailF("{}: no viewport or no scissor rectangle is set (nothing would be drawn)", call);
        return false;
    }
    if (mTargets.size() != mPipeline->mTargetFormats.size()) {
        FailF("{}: {} render targets are set; pipeline state '{}' writes {}", call, mTargets.size(), mPipeline->Name(),
              mPipeline->mTargetFormats.size());
        return false;
    }
    // The render area must lie inside all targets, so it shrinks to the smallest width and height:
    // 256 x 256 with 128 x 512 gives 128 x 256.
    VkExtent3D area{UINT32_MAX, UINT32_MAX, 1};
    for (size_t i = 0; i < mTargets.size(); ++i) {
        const Target& target = mTargets[i];
        if (target.mCore->mDesc.Format != mPipeline->mTargetFormats[i]) {
            FailF("{}: render target {} ({}) has format {}; the pipeline writes {}", call, i, target.mCore->Label(),
                  static_cast<int>(target.mCore->mDesc.Format), static_cast<int>(mPipeline->mTargetFormats[i]));
            return false;
        }
        if (!Require(target.mCore, D3D12_RESOURCE_STATE_RENDER_TARGET, call))
            return false;
        const VkExtent3D extent = MipExtent(target.mCore->mDesc, target.mMip);
        area = {std::min(area.width, extent.width), std::min(area.height, extent.height), 1};
    }
    // Walks the slots that the pipeline reads, not those that are bound. The stride must equal the
    // pipeline's, since it was fixed when the pipeline was made.
    for (const auto& [slot, stride] : mPipeline->mVertexStrides) {
        auto bound = mVertexBuffers.find(slot);
        uint64_t offset = 0;
        std::shared_ptr<ResourceCore> core = bound == mVertexBuffers.end() ? nullptr : mDevice->FindBuffer(bound->second.BufferLocation, offset);
        if (!core || bound->second.StrideInBytes != stride) {
            FailF("{}: vertex buffer slot {} is not set to a live buffer of stride {}", call, slot, stride);
            return false;
        }
        if (!Require(core, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, call))
            return false;
    }
    // An open pass can be reused without comparing attachments, because OMSetRenderTargets and
    // ClearRenderTargetView both end it.
    if (!mInRenderPass) {
        std::vector<vkcore::ColorAttachment> attachments;
        for (const Target& target : mTargets) {
            vkcore::ColorAttachment attachment{target.mCore->mImage.get(), target.mMip};
            auto clear = mPendingClears.find(target.mCore.get());
            // The clear can be merged if it was made for the very mip that is drawn to. It is then
            // erased, so that the EndRenderPass call below does not clear the target a second
            // time.
            if (clear != mPendingClears.end() && clear->second.first.mMip == target.mMip) {
                attachment.mLoad = VK_ATTACHMENT_LOAD_OP_CLEAR;
                attachment.mClear = clear->second.second;
                mPendingClears.erase(clear);
            }
            attachments.push_back(attachment);
        }
        EndRenderPass(); // clears of targets this pass does not draw into
        // Must follow EndRenderPass, which may record passes of its own for the remaining clears,
        // and passes cannot be nested.
        mList->BeginRendering(attachments, {area.width, area.height});
        mInRenderPass = true;
    }
    const D3D12_RASTERIZER_DESC& rasterizer = mPipeline->mRasterizer;
    mList->BindGraphicsPipeline(*mPipeline->mGraphics, TopologyOf(mTopology),
                                rasterizer.FillMode == D3D12_FILL_MODE_WIREFRAME ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL);
    mList->SetTopology(TopologyOf(mTopology));
    mList->SetCullMode(rasterizer.CullMode == D3D12_CULL_MODE_FRONT  ? VK_CULL_MODE_FRONT_BIT
                       : rasterizer.CullMode == D3D12_CULL_MODE_BACK ? VK_CULL_MODE_BACK_BIT
                                                                     : VK_CULL_MODE_NONE);
    mList->SetFrontFace(rasterizer.FrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE);
    mList->SetViewport({mViewport->TopLeftX, mViewport->TopLeftY, mViewport->Width, mViewport->Height,
                        mViewport->MinDepth, mViewport->MaxDepth});
    const D3D12_RECT& r = *mScissor;
    const int32_t left = std::max<LONG>(r.left, 0), top = std::max<LONG>(r.top, 0);
    mList->SetScissor({{left, top},
                       {static_cast<uint32_t>(std::max<LONG>(r.right - left, 0)), static_cast<uint32_t>(std::max<LONG>(r.bottom - top, 0))}});
    mList->PushDescriptors(*mPipeline->mGraphics, writes);
    for (const auto& [slot, stride] : mPipeline->mVertexStrides) {
        uint64_t offset = 0;
        // The lookup is repeated just for the buffer and offset. The loop above has already shown
        // that the slot is set and its buffer live, so the result is used without a test.
        std::shared_ptr<ResourceCore> core = mDevice->FindBuffer(mVertexBuffers[slot].BufferLocation, offset);
        mList->BindVertexBuffer(slot, *core->mBuffer, offset);
    }
    return true;
}

void CommandListImpl::DrawInstanced(UINT vertexCountPerInstance, UINT instanceCount, UINT startVertex, UINT startInstance)
{
    if (PrepareDraw("DrawInstanced"))
        mList->Draw(vertexCountPerInstance, instanceCount, startVertex, startInstance);
}

void CommandListImpl::DrawIndexedInstanced(UINT indexCountPerInstance, UINT instanceCount, UINT startIndex,
                                           INT baseVertex, UINT startInstance)
{
    // PrepareDraw may have opened a pass before the index buffer is checked. If the draw is then
    // refused, mInRenderPass still records the open pass, and a later EndRenderPass closes it.
    if (!PrepareDraw("DrawIndexedInstanced"))
        return;
    uint64_t offset = 0;
    std::shared_ptr<ResourceCore> core = mIndexBuffer ? mDevice->FindBuffer(mIndexBuffer->BufferLocation, offset) : nullptr;
    const uint32_t indexSize = mIndexBuffer && mIndexBuffer->Format == DXGI_FORMAT_R32_UINT ? 4 : 2;
    if (!core)
        return Fail("DrawIndexedInstanced: no index buffer is set");
    if (uint64_t{startIndex + indexCountPerInstance} * indexSize > mIndexBuffer->SizeInBytes)
        return FailF("DrawIndexedInstanced: indices [{}, {}) lie beyond the {} bytes of the index buffer view", startIndex,
                     startIndex + indexCountPerInstance, mIndexBuffer->SizeInBytes);
    if (!Require(core, D3D12_RESOURCE_STATE_INDEX_BUFFER, "DrawIndexedInstanced"))
        return;
    // The binding starts at the view's offset in the buffer, so startIndex in the draw counts from
    // the start of the view.
    mList->BindIndexBuffer(*core->mBuffer, offset, indexSize == 4 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
    mList->DrawIndexed(indexCountPerInstance, instanceCount, startIndex, baseVertex, startInstance);
}

void CommandListImpl::Dispatch(UINT x, UINT y, UINT z)
{
    if (!Recording("Dispatch"))
        return;
    // Vulkan does not allow a dispatch inside a render pass. The writes of the pass become visible
    // to the compute shader through the barrier recorded here.
    EndRenderPass();
    std::vector<vkcore::DescriptorWrite> writes;
    if (!ResolveBindings(mCompute, false, writes))
        return;
    if (x == 0 || y == 0 || z == 0 || x > 65535 || y > 65535 || z > 65535)
        return FailF("Dispatch: {} x {} x {} groups (each count must be 1 to 65535)", x, y, z);
    mList->BindComputePipeline(*mPipeline->mComputePipeline);
    mList->PushDescriptors(*mPipeline->mComputePipeline, writes);
    mList->Dispatch(x, y, z);
}

// Copies a whole resource after checking that both descriptions agree, so one description can
// serve for the sizes of both sides. Copying a resource onto itself is refused.
void CommandListImpl::CopyResource(ID3D12Resource* dst, ID3D12Resource* src)
{
    if (!Recording("CopyResource"))
        return;
    EndRenderPass();
    std::shared_ptr<ResourceCore> to = CoreOf(dst), from = CoreOf(src);
    if (!to || !from || to == from)
        return Fail("CopyResource: needs two different resources");
    const D3D12_RESOURCE_DESC& a = to->mDesc;
    const D3D12_RESOURCE_DESC& b = from->mDesc;
    if (a.Dimension != b.Dimension || a.Width != b.Width || a.Height != b.Height || a.DepthOrArraySize != b.DepthOrArraySize ||
        a.MipLevels != b.MipLevels || a.Format != b.Format || a.SampleDesc.Count != b.SampleDesc.Count)
        return FailF("CopyResource: {} and {} differ in dimension, size or format", to->Label(), from->Label());
    if (!Require(to, D3D12_RESOURCE_STATE_COPY_DEST, "CopyResource (destination)") ||
        !Require(from, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyResource (source)"))
        return;
    if (to->IsBuffer())
        return mList->CopyBuffer(*from->mBuffer, 0, *to->mBuffer, 0, a.Width);
    for (uint32_t subresource = 0; subresource < to->Subresources(); ++subresource) {
        // Subresources are numbered mip first, then layer: with 3 mip levels, subresource 5 is mip
        // 2 of layer 1.
        const uint32_t mip = subresource % a.MipLevels, layer = subresource / a.MipLevels;
        mList->CopyImage(*from->mImage, mip, layer, {}, *to->mImage, mip, layer, {}, MipExtent(a, mip));
    }
}

void CommandListImpl::CopyBufferRegion(ID3D12Resource* dst, uint64_t dstOffset, ID3D12Resource* src, uint64_t srcOffset,
                                       uint64_t bytes)
{
    if (!Recording("CopyBufferRegion"))
        return;
    EndRenderPass();
    std::shared_ptr<ResourceCore> to = CoreOf(dst), from = CoreOf(src);
    if (!to || !from || !to->IsBuffer() || !from->IsBuffer() || dstOffset + bytes > to->mDesc.Width ||
        srcOffset + bytes > from->mDesc.Width)
        return Fail("CopyBufferRegion: needs two buffers and ranges inside them");
    // Copying within one buffer fails at the second test: a buffer in COMMON is promoted to
    // COPY_DEST by the first, and that state does not satisfy COPY_SOURCE.
    if (Require(to, D3D12_RESOURCE_STATE_COPY_DEST, "CopyBufferRegion (destination)") &&
        Require(from, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyBufferRegion (source)"))
        mList->CopyBuffer(*from->mBuffer, srcOffset, *to->mBuffer, dstOffset, bytes);
}

// Validates one side of a texture copy and fills place from it. The subresource form returns
// early; the rest checks a footprint in a buffer. On failure place may be half filled and must not
// be used.
bool CommandListImpl::Place(const D3D12_TEXTURE_COPY_LOCATION* location, bool destination, CopyPlace& place)
{
    const char* side = destination ? "destination" : "source";
    place.mCore = location ? CoreOf(location->pResource) : nullptr;
    if (!place.mCore) {
        FailF("CopyTextureRegion: the {} has no resource", side);
        return false;
    }
    const ResourceCore& core = *place.mCore;
    if (location->Type == D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX) {
        if (core.IsBuffer() || location->SubresourceIndex >= core.Subresources()) {
            FailF("CopyTextureRegion: the {} is subresource {} of {}, which has no such subresource", side,
                  location->SubresourceIndex, core.Label());
            return false;
        }
        // Splits the index in the same way as CopyResource. MipExtent then gives the size at that
        // mip, against which the copy range is tested.
        place.mMip = location->SubresourceIndex % core.mDesc.MipLevels;
        place.mLayer = location->SubresourceIndex / core.mDesc.MipLevels;
        place.mExtent = MipExtent(core.mDesc, place.mMip);
        return true;
    }
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& layout = location->PlacedFootprint;
    const D3D12_SUBRESOURCE_FOOTPRINT& footprint = layout.Footprint;
    const std::optional<FormatInfo> format = GetFormatInfo(footprint.Format);
    place.mFootprint = true;
    place.mLayout = layout;
    place.mExtent = {footprint.Width, footprint.Height, footprint.Depth};
    if (!core.IsBuffer() || !format || footprint.Width == 0 || footprint.Height == 0 || footprint.Depth == 0) {
        FailF("CopyTextureRegion: the {} footprint needs a buffer, a known format and a size", side);
        return false;
    }
    if (layout.Offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT != 0 || footprint.RowPitch % D3D12_TEXTURE_DATA_PITCH_ALIGNMENT != 0) {
        FailF("CopyTextureRegion: the {} footprint in {} has offset {} and row pitch {}; Direct3D 12 needs multiples of "
              "512 and 256", side, core.Label(), layout.Offset, footprint.RowPitch);
        return false;
    }
    const uint64_t rowSize = uint64_t{footprint.Width} * format->mBytes;
    // The last row needs just its texels, not the full pitch. With offset 512, pitch 512 and 3
    // rows of 100 texels at 4 bytes, the end is 512 + 2 * 512 + 400 = 1936. The zero sizes refused
    // above keep the subtraction from wrapping.
    const uint64_t end = layout.Offset + uint64_t{footprint.RowPitch} * (uint64_t{footprint.Height} * footprint.Depth - 1) + rowSize;
    if (footprint.RowPitch < rowSize || end > core.mDesc.Width) {
        FailF("CopyTextureRegion: the {} footprint ({} x {} rows of pitch {} at {}) does not fit {} ({} bytes)", side,
              footprint.Width, footprint.Height, footprint.RowPitch, layout.Offset, core.Label(), core.mDesc.Width);
        return false;
    }
    // Vulkan gives the row length in texels, so the pitch must divide evenly: with 12-byte texels
    // a pitch of 256 leaves a remainder of 4 and is refused, while 768 makes 64 texels.
    if (footprint.RowPitch % format->mBytes != 0) {
        FailF("CopyTextureRegion: the stand-in cannot copy rows of pitch {} in texels of {} bytes", footprint.RowPitch,
              format->mBytes);
        return false;
    }
    return true;
}

// Copies between two textures or between a texture and a footprint in a buffer. Both places, the
// formats, the box and the destination range are checked before any state is required or a copy
// recorded.
void CommandListImpl::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* dst, UINT dstX, UINT dstY, UINT dstZ,
                                        const D3D12_TEXTURE_COPY_LOCATION* src, const D3D12_BOX* srcBox)
{
    if (!Recording("CopyTextureRegion"))
        return;
    EndRenderPass();
    CopyPlace to, from;
    if (!Place(dst, true, to) || !Place(src, false, from))
        return;
    if (to.mFootprint && from.mFootprint)
        return Fail("CopyTextureRegion: buffer to buffer copies are CopyBufferRegion's");
    // With one footprint, this picks the description of the other side, the texture. With two
    // textures it is the destination's, and footprintFormat holds no meaning, which is why the
    // test below looks at mFootprint first.
    const D3D12_RESOURCE_DESC& texture = (to.mFootprint ? from : to).mCore->mDesc;
    const DXGI_FORMAT footprintFormat = (to.mFootprint ? to : from).mLayout.Footprint.Format;
    if ((to.mFootprint || from.mFootprint) && footprintFormat != texture.Format)
        return FailF("CopyTextureRegion: the footprint's format {} is not the texture's {}", static_cast<int>(footprintFormat),
                     static_cast<int>(texture.Format));
    if (!to.mFootprint && !from.mFootprint && to.mCore->mDesc.Format != from.mCore->mDesc.Format)
        return Fail("CopyTextureRegion: textures of different formats");
    // Without a box the whole source is copied, which means the entire mip level or footprint.
    D3D12_BOX box{0, 0, 0, from.mExtent.width, from.mExtent.height, from.mExtent.depth};
    if (srcBox)
        box = *srcBox;
    // An empty or reversed box is refused here, so the unsigned subtractions that give the size
    // below cannot wrap.
    if (box.right <= box.left || box.bottom <= box.top || box.back <= box.front || box.right > from.mExtent.width ||
        box.bottom > from.mExtent.height || box.back > from.mExtent.depth)
        return FailF("CopyTextureRegion: the source box [{}, {}) x [{}, {}) lies outside the source ({} x {})", box.left,
                     box.right, box.top, box.bottom, from.mExtent.width, from.mExtent.height);
    const VkExtent3D size{box.right - box.left, box.bottom - box.top, box.back - box.front};
    if (uint64_t{dstX} + size.width > to.mExtent.width || uint64_t{dstY} + size.height > to.mExtent.height ||
        uint64_t{dstZ} + size.depth > to.mExtent.depth)
        return FailF("CopyTextureRegion: {} x {} texels at ({}, {}) do not fit the destination ({} x {})", size.width,
                     size.height, dstX, dstY, to.mExtent.width, to.mExtent.height);
    if (!Require(to.mCore, D3D12_RESOURCE_STATE_COPY_DEST, "CopyTextureRegion (destination)") ||
        !Require(from.mCore, D3D12_RESOURCE_STATE_COPY_SOURCE, "CopyTextureRegion (source)"))
        return;
    const uint32_t bytes = GetFormatInfo(texture.Format)->mBytes;
    const auto bufferCopy = [bytes](const CopyPlace& buffer, UINT x, UINT y, UINT z) {
        const D3D12_SUBRESOURCE_FOOTPRINT& footprint = buffer.mLayout.Footprint;
        vkcore::BufferImageCopy copy;
        // Moves the start to texel (x, y, z) of the footprint. With offset 512, pitch 512, height
        // 4 and 4-byte texels, texel (2, 1, 1) is at 512 + (1 * 4 + 1) * 512 + 2 * 4 = 3080.
        copy.mBufferOffset = buffer.mLayout.Offset + (uint64_t{z} * footprint.Height + y) * footprint.RowPitch + uint64_t{x} * bytes;
        // Row length and image height describe the full footprint and not the copied part, so that
        // rows and slices are stepped over correctly when a smaller box is copied. A pitch of 512
        // with 4-byte texels is 128 texels.
        copy.mRowLength = footprint.RowPitch / bytes;
        copy.mImageHeight = footprint.Height;
        return copy;
    };
    if (from.mFootprint) {
        // On the buffer side, the corner of the box is folded into the buffer offset; the image
        // side gets its corner as the origin. The opposite direction below swaps the two roles.
        vkcore::BufferImageCopy copy = bufferCopy(from, box.left, box.top, box.front);
        copy.mLevel = to.mMip;
        copy.mLayer = to.mLayer;
        copy.mOrigin = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        copy.mExtent = size;
        mList->CopyBufferToImage(*from.mCore->mBuffer, *to.mCore->mImage, copy);
    } else if (to.mFootprint) {
        vkcore::BufferImageCopy copy = bufferCopy(to, dstX, dstY, dstZ);
        copy.mLevel = from.mMip;
        copy.mLayer = from.mLayer;
        copy.mOrigin = {static_cast<int32_t>(box.left), static_cast<int32_t>(box.top), static_cast<int32_t>(box.front)};
        copy.mExtent = size;
        mList->CopyImageToBuffer(*from.mCore->mImage, *to.mCore->mBuffer, copy);
    } else {
        mList->CopyImage(*from.mCore->mImage, from.mMip, from.mLayer,
                         {static_cast<int32_t>(box.left), static_cast<int32_t>(box.top), static_cast<int32_t>(box.front)},
                         *to.mCore->mImage, to.mMip, to.mLayer,
                         {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)}, size);
    }
}

// Direct3D 12 reads a table's descriptors when the GPU runs the draw or dispatch, not when it is
// recorded: a view written again in between is what the GPU sees. The stand-in records the views
// of recording time, so it reports every such write.
void CommandListImpl::RememberRead(DescriptorHeapImpl& heap, uint32_t index)
{
    const Descriptor& now = heap.mDescriptors[index];
    // The first read stores a copy of the descriptor; later reads of the same place are compared
    // with it. The key holds a plain heap pointer, valid while mHeapsUsed keeps the heap.
    const auto [it, added] = mDescriptorReads.try_emplace({&heap, index}, now);
    if (!added && !SameView(it->second, now)) {
        ReportF("descriptor {} of heap '{}' is written again between two draws or dispatches of list '{}' that read "
                "it: both read the last view when the list executes", index, heap.Name(), Name());
        // Taking over the new view means that one rewrite is reported once and not at each later
        // read. CheckReadsUnchanged then compares with the newest view.
        it->second = now;
    }
}

// Catches descriptors rewritten between their last recorded read and execution. It must run before
// TakeForExecution drops the heap references, since it reads through the stored heap pointers.
void CommandListImpl::CheckReadsUnchanged()
{
    for (const auto& [place, recorded] : mDescriptorReads) {
        const auto& [heap, index] = place;
        if (!SameView(recorded, heap->mDescriptors[index]))
            ReportF("ExecuteCommandLists: descriptor {} of heap '{}' was written again after list '{}' recorded a "
                    "draw or dispatch that reads it: the GPU reads the new view", index, heap->Name(), Name());
    }
    mDescriptorReads.clear();
}

// Hands the Vulkan list over for execution, marks what it used with the given completion and
// brings the global resource states up to date. Lists must pass through here in execution order,
// because each one is checked against the states left by the one before.
std::shared_ptr<vkcore::CommandList> CommandListImpl::TakeForExecution(const Finished& finished)
{
    // The move at the end leaves mList empty, and that is how a second execution is recognised.
    if (!mList) {
        Report(fmt::format("ExecuteCommandLists: list '{}' was executed before; the stand-in runs each list once", Name()));
        return nullptr;
    }
    CheckReadsUnchanged();
    mAllocator->mUses.Add(finished);
    for (const auto& [pointer, pipeline] : mPipelinesUsed)
        pipeline->mUses.Add(finished);
    for (const auto& [pointer, heap] : mHeapsUsed)
        heap->mUses.Add(finished);
    // The GPU keeps what it needs (the Vulkan list holds it); the app must keep the rest alive.
    mPipelinesUsed.clear();
    mHeapsUsed.clear();
    mPipeline = nullptr;
    mResourceHeap = nullptr;
    mSamplerHeap = nullptr;
    // The bind points hold references to root signatures, which are released here together with
    // the pipeline and heaps.
    mGraphics = {};
    mCompute = {};
    for (auto& [key, tracked] : mTracked) {
        ResourceCore& core = *tracked.mCore;
        core.mUses.Add(finished);
        const uint32_t actual = core.mState;
        // If the guess made at recording time held, the checks done then are still valid and
        // nothing more is needed.
        if (actual != tracked.mInitial) {
            // After a first barrier, the real state must equal its before state. After a first
            // use, a state that includes the needed bits or a possible promotion from COMMON is
            // enough. A resource met in a UAV barrier alone needs nothing: its needed state is 0,
            // which any state satisfies.
            const bool fits = tracked.mFirstBefore
                                  ? *tracked.mFirstBefore == actual
                                  : Satisfies(actual, tracked.mFirstNeeded) ||
                                        (actual == D3D12_RESOURCE_STATE_COMMON && Promotable(core, tracked.mFirstNeeded));
            if (!fits)
                ReportF("ExecuteCommandLists: list '{}' expects {} in state {} when it starts, but it is in {}", Name(),
                        core.Label(), StateName(tracked.mFirstBefore ? *tracked.mFirstBefore : tracked.mInitial),
                        StateName(core.mState));
        }
        // Buffers, and textures only promoted to read states, decay to COMMON after execution.
        if (core.mHeap == D3D12_HEAP_TYPE_DEFAULT)
            core.mState = core.IsBuffer() || tracked.mPromotedToRead ? D3D12_RESOURCE_STATE_COMMON : tracked.mCurrent;
    }
    // Releases the list's shares in the resources; their uses were recorded above.
    mTracked.clear();
    return std::move(mList);
}

} // namespace d3d12_standin
