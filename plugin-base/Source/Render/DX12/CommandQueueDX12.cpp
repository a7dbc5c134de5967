#include "PluginBase/Render/DX12/CommandsDX12.h"

#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

#include <dxgi1_6.h>
#include <synchapi.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>

namespace qe::render {

using Microsoft::WRL::ComPtr;

namespace {

// A wait event taken from the queue's cache, given back once a wait on it has ended, and closed
// otherwise: the fence may still set it, so no other wait may take it. Null when none could be
// made.
class FenceEvent {
public:
    explicit FenceEvent(CommandQueueDX12& queue) : mQueue(queue), mEvent(queue.TakeEvent()) {}
    ~FenceEvent()
    {
        if (mEvent)
            CloseHandle(mEvent);
    }
    FenceEvent(const FenceEvent&) = delete;
    FenceEvent& operator=(const FenceEvent&) = delete;

    HANDLE Get() const { return mEvent; }
    void GiveBack()
    {
        if (mEvent)
            mQueue.ReturnEvent(std::exchange(mEvent, nullptr));
    }

private:
    CommandQueueDX12& mQueue;
    HANDLE mEvent;
};

} // namespace

CommandQueueDX12::CommandQueueDX12(ID3D12Device& device, std::string name) : CommandQueue(std::move(name)), mDevice(device)
{
    Init();
}

void CommandQueueDX12::Init()
{
    D3D12_COMMAND_QUEUE_DESC queueDesc{};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queueDesc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    queueDesc.NodeMask = 0;
    QE_CHECK_DX12(mDevice, mDevice.CreateCommandQueue(
        &queueDesc, IID_PPV_ARGS(mCommandQueue.ReleaseAndGetAddressOf())));
    SetNameDX12(*mCommandQueue.Get(), GetName());
    QE_CHECK_DX12(mDevice, mDevice.CreateFence(mNextFenceValue, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(mFence.ReleaseAndGetAddressOf())));
    mNextFenceValue.fetch_add(1);
    SetNameDX12(*mFence.Get(), GetName());
}

CommandQueueDX12::~CommandQueueDX12()
{
    Cleanup();
    // Cleanup's signal marks every dropped list. Should it have failed, they go without a wait, as
    // the queue's own objects do.
    mDropped.FinishAll();
    mFence.Reset();
    for (HANDLE event : mEvents)
        CloseHandle(event);
    mAllocators.clear();
    mCommandQueue.Reset();
}

void CommandQueueDX12::FinishKeptLists() noexcept
{
    if (mDropped.IsEmpty())
        return;
    // Cleanup's signal marks every kept list and its wait lets them go. Should either fail, they go
    // without a wait, as at the queue's destruction.
    Cleanup();
    mDropped.FinishAll();
}

void CommandQueueDX12::Cleanup() noexcept
{
    try {
        const uint64_t fence = mNextFenceValue;
        QE_CHECK_DX12(mDevice, mCommandQueue->Signal(mFence.Get(), fence));
        mNextFenceValue.fetch_add(1);
        if (!IsReached(fence))
            CommandQueueCompletionEventDX12(*this, nullptr, fence).Wait();
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

UniquePtr<CommandList> CommandQueueDX12::CreateCommandList(const std::string& name)
{
    auto* list = new CommandListDX12(mDevice, *this, name);
    return UniquePtr<CommandList>(list, [this, list](void*) { Drop(list); });
}

UniquePtr<CommandQueueCompletionEvent> CommandQueueDX12::Execute(CommandList& commandList)
{
    CommandListDX12& commandListDX12 = QE_DOWN_CAST_DX12(commandList);
    QE_CHECK_DX12(mDevice, commandListDX12.Close());
    ID3D12CommandList* lists[] = {commandListDX12.GetNativeList()};
    mCommandQueue->ExecuteCommandLists(1, lists);
    // A failed signal leaves the value the next one: the next signal that succeeds marks the list.
    commandListDX12.Executed(mNextFenceValue);
    const uint64_t fenceValue = Signal();
    return MakeUnique<CommandQueueCompletionEventDX12>(*this, &commandList, fenceValue);
}

uint64_t CommandQueueDX12::Signal()
{
    const uint64_t fenceValue = mNextFenceValue;
    QE_CHECK_DX12(mDevice, mCommandQueue->Signal(mFence.Get(), fenceValue));
    mNextFenceValue.fetch_add(1);
    return fenceValue;
}

bool CommandQueueDX12::CanWaitFor(uint64_t fenceValue) const
{
    return fenceValue < mNextFenceValue || IsDeviceRemoved();
}

void CommandQueueDX12::PollFence(uint64_t fenceValue) const
{
    // Blocks only when something failed between Execute and the end of Wait: a frame that
    // succeeds has waited for every list before it drops it.
    while (!IsReached(fenceValue))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool CommandQueueDX12::CanFinish(const CommandListDX12& list) const
{
    return !list.IsExecuted() || CanWaitFor(list.GetFenceValue());
}

void CommandQueueDX12::Drop(CommandListDX12* list)
{
    std::unique_ptr<CommandListDX12> owned(list);
    if (!CanFinish(*owned)) {
        // Its Execute failed to signal: a signal now marks it.
        try {
            Signal();
        } catch (...) {
            WriteCurrentExceptionMessage();
            mDropped.Keep(std::move(owned));
            return;
        }
    }
    owned.reset();
    FinishDroppedLists();
}

void CommandQueueDX12::FinishDroppedLists()
{
    mDropped.Finish([this](const CommandListDX12& list) { return CanFinish(list); });
}

ComPtr<ID3D12CommandAllocator> CommandQueueDX12::GetAllocatorFromCache()
{
    std::lock_guard lock(mAllocatorsMutex);
    ComPtr<ID3D12CommandAllocator> commandAllocator;
    if (!mAllocators.empty()) {
        commandAllocator = std::move(mAllocators.back());
        mAllocators.pop_back();
        return commandAllocator;
    }
    QE_CHECK_DX12(mDevice, mDevice.CreateCommandAllocator(
        D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(commandAllocator.ReleaseAndGetAddressOf())));
    SetNameDX12(*commandAllocator.Get(), fmt::format("{}: {}", GetName(), mAllocatorCounter));
    ++mAllocatorCounter;
    return commandAllocator;
}

void CommandQueueDX12::ReturnAllocator(ComPtr<ID3D12CommandAllocator> allocator)
{
    std::lock_guard lock(mAllocatorsMutex);
    mAllocators.push_back(std::move(allocator));
}

HANDLE CommandQueueDX12::TakeEvent()
{
    {
        std::lock_guard lock(mEventsMutex);
        if (!mEvents.empty()) {
            HANDLE event = mEvents.back();
            mEvents.pop_back();
            return event;
        }
    }
    return CreateEventExA(nullptr, nullptr, 0, SYNCHRONIZE | EVENT_MODIFY_STATE);
}

void CommandQueueDX12::ReturnEvent(HANDLE event)
{
    std::lock_guard lock(mEventsMutex);
    mEvents.push_back(event);
}

bool CommandQueueCompletionEventDX12::IsCompleted()
{
    // The fence first: a removal after reading it still counts.
    return mCommandQueue.IsReached(mFenceValue) && !mCommandQueue.IsDeviceRemoved();
}

void CommandQueueCompletionEventDX12::Wait()
{
    {
        FenceEvent fenceEvent(mCommandQueue);
        // With no event (none could be made) the call itself returns once the fence has reached the
        // value. The wait's result is checked: a failed wait would let the callbacks release what
        // the GPU still uses.
        QE_CHECK_DX12(mCommandQueue.mDevice, mCommandQueue.mFence->SetEventOnCompletion(mFenceValue, fenceEvent.Get()));
        if (fenceEvent.Get()) {
            if (const DWORD result = WaitForSingleObjectEx(fenceEvent.Get(), INFINITE, FALSE); result != WAIT_OBJECT_0)
                ThrowFailedCallDX12(QE_HERE, "WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)",
                                    result == WAIT_FAILED ? "WAIT_FAILED" : fmt::format("code {}", result));
        }
        fenceEvent.GiveBack();
    }
    // A removed device sets its fences to their largest value, which ends the wait whether the
    // list finished or not (a hung GPU is removed by Windows' timeout detection): the list failed.
    // Its callbacks run when it is destroyed; the GPU no longer uses anything of it.
    if (mCommandQueue.IsDeviceRemoved())
        ThrowFailedCallDX12(QE_HERE, "WaitForSingleObjectEx(fenceEvent, INFINITE, FALSE)",
                            GetErrorStringDX12(mCommandQueue.mDevice, DXGI_ERROR_DEVICE_REMOVED));
    mCommandQueue.FinishDroppedLists();
    if (mList)
        mList->ExecuteFinishedCallbacks();
}

} // namespace qe::render
