/*
 * Runs closed command lists on a Vulkan queue and reports their progress through fences, and
 * creates the queues, allocators, lists and fences involved. Lists and fence signals pass through
 * the same Submit call, whose callback marks a list finished or raises the fence, and raising the
 * fence sets the events waiting for values up to the new one. Removing the device cuts across
 * this: fences then read as UINT64_MAX and new waits end at once. Each fence guards its values and
 * waiting events with its own lock and sets events only after letting that lock go.
 */
#include "Internal.h"

#include <chrono>

namespace d3d12_standin {

namespace {

// How long Windows lets a list run before it resets the GPU and removes the device (TdrDelay).
constexpr auto kTimeoutDetectionDelay = std::chrono::seconds(2);

} // namespace

CommandQueueImpl::CommandQueueImpl(DeviceImpl& device) : mDevice(&device), mQueue(device.Core()) {}

void CommandQueueImpl::ExecuteCommandLists(UINT count, ID3D12CommandList* const* lists)
{
    for (UINT i = 0; i < count; ++i) {
        auto* list = static_cast<CommandListImpl*>(static_cast<ID3D12GraphicsCommandList*>(lists[i]));
        // A null or open list is reported and skipped, and the rest of the array still runs.
        if (!list || !list->IsClosed()) {
            Report("ExecuteCommandLists: a list that is still open (Close it first)");
            continue;
        }
        // Shared between the list's recorded work and the completion callback, so it stays valid
        // whichever of them goes away first.
        const auto finished = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<vkcore::CommandList> commands = list->TakeForExecution(finished);
        if (!commands)
            continue;
        try {
            if (!mDevice->HungListName().empty() && list->Name() == mDevice->HungListName()) {
                // The GPU never finishes it: nothing after it on the queue runs either, until the
                // timeout detection removes the device. A removal before then (RemoveDevice) resets
                // the GPU too, which drops the list, also when a test lets the device work again.
                mQueue.Submit(nullptr, [device = mDevice, finished, removals = mDevice->Removals()](VkResult) {
                    if (!device->WaitForRemoval(removals, kTimeoutDetectionDelay))
                        device->MarkRemoved(DXGI_ERROR_DEVICE_HUNG);
                    *finished = true;
                });
            } else {
                // A list the GPU fails to run removes the device, as a hung or faulting list does.
                mQueue.Submit(std::move(commands), [device = mDevice, finished](VkResult result) {
                    // Negative VkResult values are errors; positive ones are mere status codes.
                    // The removal is marked before the flag is set, so whoever sees the list
                    // finished also sees that the device is gone.
                    if (result < 0)
                        device->MarkRemoved(DXGI_ERROR_DEVICE_HUNG);
                    *finished = true;
                });
            }
        } catch (const vkcore::Error& error) {
            ReportF("ExecuteCommandLists: {}", error.what());
            mDevice->MarkRemoved(DXGI_ERROR_DEVICE_HUNG);
        }
    }
}

HRESULT CommandQueueImpl::Signal(ID3D12Fence* fence, uint64_t value)
{
    if (!fence)
        return E_INVALIDARG;
    if (mDevice->mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    // Comes before Rises, so a call that fails here does not count as the fence's latest signalled
    // value.
    if (CallFails("Signal"))
        return E_OUTOFMEMORY;
    auto& ours = *static_cast<FenceImpl*>(fence);
    if (uint64_t last = 0; !ours.Rises(value, last)) {
        // Completed values would go back: a wait for the later value could end, or a poll read
        // done, before the GPU got there.
        ReportF("Signal: fence '{}' is signalled with {} after {}: a fence's values must rise", ours.Name(), value,
                last);
        return E_INVALIDARG;
    }
    // The callback may run after the application has let go of the fence, so it holds a reference
    // of its own.
    ComPtr<ID3D12Fence> kept(fence);
    try {
        // An empty submission: it carries no commands and exists so that its completion raises the
        // fence in queue order.
        mQueue.Submit(nullptr, [kept, value](VkResult) { kept->Signal(value); });
    } catch (const vkcore::Error& error) {
        ReportF("Signal: {}", error.what());
        return DXGI_ERROR_DEVICE_REMOVED;
    }
    return S_OK;
}

FenceImpl::FenceImpl(DeviceImpl& device, uint64_t value)
    : mDevice(&device), mCompleted(value), mHighestSignalled(value)
{
    // The device is given a plain pointer to this fence, so the destructor has to take it back
    // before the members go away.
    device.AddFence(this);
}

FenceImpl::~FenceImpl()
{
    mDevice->RemoveFence(this);
    // Waiting events lose the reference taken in SetEventAt but are not set, because their value
    // was never reached.
    for (const auto& [value, event] : mWaiting)
        ReleaseEvent(event);
}

// Sets all waiting events whatever their value and leaves the completed value as it was. The map
// is swapped out under the lock, so each event is set and released once even if Signal runs at the
// same time.
void FenceImpl::FireAll()
{
    std::multimap<uint64_t, HANDLE> waiting;
    {
        std::lock_guard lock(mLock);
        waiting.swap(mWaiting);
    }
    mWaitingChanged.notify_all();
    for (const auto& [value, event] : waiting) {
        SetEvent(event);
        ReleaseEvent(event);
    }
}

// Blocks until some event is queued on the fence. Removal has to end the wait too, since
// SetEventAt queues nothing from then on.
void FenceImpl::WaitUntilWaitedOn()
{
    std::unique_lock lock(mLock);
    mWaitingChanged.wait(lock, [this] { return !mWaiting.empty() || DeviceRemoved(); });
}

bool FenceImpl::Rises(uint64_t value, uint64_t& last)
{
    std::lock_guard lock(mLock);
    last = mHighestSignalled;
    // Equal values pass; only a lower one is refused. After 7, another 7 is accepted and 6 is not.
    // In both cases last receives the earlier highest value for the report.
    if (value < mHighestSignalled)
        return false;
    mHighestSignalled = value;
    return true;
}

bool FenceImpl::DeviceRemoved() const
{
    return mDevice->mRemovedReason != S_OK;
}

uint64_t FenceImpl::GetCompletedValue()
{
    // The largest value makes polling loops end after a removal, whatever value they wait for.
    if (DeviceRemoved())
        return UINT64_MAX;
    std::lock_guard lock(mLock);
    return mCompleted;
}

HRESULT FenceImpl::SetEventOnCompletion(uint64_t value, HANDLE event)
{
    if (CallFails("SetEventOnCompletion"))
        return E_OUTOFMEMORY;
    if (event) {
        SetEventAt(value, event);
        return S_OK;
    }
    // No event: the call itself returns once the fence has reached the value, as on Direct3D 12,
    // or once the device is removed, which sets every event waiting on the fence.
    const HANDLE own = new EventObject();
    // SetEventAt takes a separate reference if it queues the event, so the release below drops
    // only the one created here.
    SetEventAt(value, own);
    WaitForEvent(own, INFINITE);
    ReleaseEvent(own);
    return S_OK;
}

void FenceImpl::SetEventAt(uint64_t value, HANDLE event)
{
    {
        std::lock_guard lock(mLock);
        // Test and insertion share the lock that Signal raises the value under, so a signal cannot
        // slip between them and leave the event waiting. With 5 completed, a wait for 5 is set at
        // once and a wait for 6 is queued.
        if (mCompleted < value && !DeviceRemoved()) {
            mWaiting.emplace(value, RetainEvent(event));
            mWaitingChanged.notify_all();
            return;
        }
    }
    SetEvent(event);
}

HRESULT FenceImpl::Signal(uint64_t value)
{
    std::vector<HANDLE> reached;
    {
        std::lock_guard lock(mLock);
        mCompleted = value;
        // The map is sorted by value, so everything before upper_bound has been reached. With
        // waits for 3, 5, 5 and 8, Signal(5) takes the first three and leaves 8. Their references
        // move to the reached list and are released after the events are set.
        auto end = mWaiting.upper_bound(value);
        for (auto it = mWaiting.begin(); it != end; ++it)
            reached.push_back(it->second);
        mWaiting.erase(mWaiting.begin(), end);
    }
    for (HANDLE event : reached) {
        SetEvent(event);
        ReleaseEvent(event);
    }
    return S_OK;
}

CommandAllocatorImpl::CommandAllocatorImpl(DeviceImpl& device) : mDevice(&device) {}

CommandAllocatorImpl::~CommandAllocatorImpl()
{
    CheckReleased(*mDevice.Get(), mUses, fmt::format("command allocator '{}'", Name()));
}

HRESULT CommandAllocatorImpl::Reset()
{
    std::lock_guard lock(mLock);
    if (mOpenList) {
        ReportF("ID3D12CommandAllocator::Reset: allocator '{}' has a list that is still recording", Name());
        return E_FAIL;
    }
    // Direct3D 12 forbids resetting an allocator while the GPU still runs its lists. Once the
    // device is removed the pending uses no longer count, so that an application can reset during
    // recovery.
    if (mUses.Pending() && mDevice->mRemovedReason == S_OK) {
        ReportF("ID3D12CommandAllocator::Reset: allocator '{}' is reset while the GPU still runs a list "
                "recorded into it", Name());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT DeviceImpl::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, REFIID riid, void** queue)
{
    if (queue)
        *queue = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    // Node masks 0 and 1 both mean the first GPU, so only larger masks are refused.
    if (!desc || desc->Type != D3D12_COMMAND_LIST_TYPE_DIRECT || desc->NodeMask > 1) {
        Report("CreateCommandQueue: the stand-in makes direct queues on node 0 only");
        return E_INVALIDARG;
    }
    try {
        return Hand(new CommandQueueImpl(*this), riid, queue);
    } catch (const std::exception& error) { // no memory, or no thread for the queue's completions
        ReportF("CreateCommandQueue: {}", error.what());
        return E_OUTOFMEMORY;
    }
}

HRESULT DeviceImpl::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, REFIID riid, void** allocator)
{
    if (allocator)
        *allocator = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT) {
        Report("CreateCommandAllocator: the stand-in makes direct allocators only");
        return E_INVALIDARG;
    }
    return Hand(new CommandAllocatorImpl(*this), riid, allocator);
}

HRESULT DeviceImpl::CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type, ID3D12CommandAllocator* allocator,
                                      ID3D12PipelineState* initialState, REFIID riid, void** list)
{
    if (list)
        *list = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (nodeMask > 1 || type != D3D12_COMMAND_LIST_TYPE_DIRECT || !allocator || initialState) {
        Report("CreateCommandList: needs a direct allocator, node 0 and no initial pipeline state");
        return E_INVALIDARG;
    }
    auto& ours = *static_cast<CommandAllocatorImpl*>(allocator);
    {
        // The allocator's lock guards mOpenList, which Reset reads under it too. Only one list may
        // record into an allocator at a time.
        std::lock_guard lock(ours.mLock);
        if (ours.mOpenList) {
            ReportF("CreateCommandList: allocator '{}' already has a list recording into it", ours.Name());
            return E_INVALIDARG;
        }
    }
    try {
        return Hand(new CommandListImpl(*this, ours), riid, list);
    } catch (const vkcore::Error& error) {
        ReportF("CreateCommandList: {}", error.what());
        return E_OUTOFMEMORY;
    }
}

HRESULT DeviceImpl::CreateFence(uint64_t initialValue, D3D12_FENCE_FLAGS flags, REFIID riid, void** fence)
{
    if (fence)
        *fence = nullptr;
    if (mRemovedReason != S_OK)
        return DXGI_ERROR_DEVICE_REMOVED;
    if (flags != D3D12_FENCE_FLAG_NONE)
        return E_INVALIDARG;
    // The initial value counts as both completed and highest signalled, so a fence created with 10
    // satisfies a wait for 10 at once and refuses a queue signal of 9.
    return Hand(new FenceImpl(*this, initialValue), riid, fence);
}

} // namespace d3d12_standin
