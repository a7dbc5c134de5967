#include "PluginBase/Render/DX12/CommandsDX12.h"

#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/Render/DX12/DownCastDX12.h"
#include "PluginBase/Render/DX12/ErrorDX12.h"

#include <dxgi1_6.h>
#include <synchapi.h>

namespace qe::render {

using Microsoft::WRL::ComPtr;

namespace {

// A Win32 event taken from the queue's cache for one wait.
struct EventHandle {
    HANDLE mHandle;
    HANDLE Get() const { return mHandle; }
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
    mFence.Reset();
    for (HANDLE event : mEvents)
        CloseHandle(event);
    mAllocators.clear();
    mCommandQueue.Reset();
}

void CommandQueueDX12::Cleanup() noexcept
{
    try {
        const uint64_t fence = mNextFenceValue;
        QE_CHECK_DX12(mDevice, mCommandQueue->Signal(mFence.Get(), fence));
        mNextFenceValue.fetch_add(1);
        if (mFence->GetCompletedValue() < fence)
            CommandQueueCompletionEventDX12(*this, nullptr, fence).Wait();
    } catch (const std::exception& exception) {
        WriteExceptionMessage(exception.what());
    }
}

UniquePtr<CommandList> CommandQueueDX12::CreateCommandList(const std::string& name)
{
    return MakeUnique<CommandListDX12>(mDevice, *this, name);
}

UniquePtr<CommandQueueCompletionEvent> CommandQueueDX12::Execute(CommandList& commandList)
{
    CommandListDX12& commandListDX12 = QE_DOWN_CAST_DX12(commandList);
    QE_CHECK_DX12(mDevice, commandListDX12.Close());
    ID3D12CommandList* lists[] = {commandListDX12.GetNativeList()};
    mCommandQueue->ExecuteCommandLists(1, lists);
    commandListDX12.DecayBufferStates();
    const uint64_t fenceValue = mNextFenceValue;
    QE_CHECK_DX12(mDevice, mCommandQueue->Signal(mFence.Get(), fenceValue));
    mNextFenceValue.fetch_add(1);
    return MakeUnique<CommandQueueCompletionEventDX12>(*this, &commandList, fenceValue);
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
    std::lock_guard lock(mEventsMutex);
    if (!mEvents.empty()) {
        HANDLE event = mEvents.back();
        mEvents.pop_back();
        return event;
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
    return mCommandQueue.mFence->GetCompletedValue() >= mFenceValue;
}

void CommandQueueCompletionEventDX12::Wait()
{
    const EventHandle fenceEvent{mCommandQueue.TakeEvent()};
    try {
        QE_CHECK_DX12(mCommandQueue.mDevice, mCommandQueue.mCommandQueue->Signal(
            mCommandQueue.mFence.Get(), mFenceValue));
        QE_CHECK_DX12(mCommandQueue.mDevice, mCommandQueue.mFence->SetEventOnCompletion(mFenceValue, fenceEvent.Get()));
    } catch (...) {
        CloseHandle(fenceEvent.Get());
        throw;
    }
    WaitForSingleObjectEx(fenceEvent.Get(), INFINITE, FALSE);
    mCommandQueue.ReturnEvent(fenceEvent.Get());
    // A removed device sets its fences to their largest value, which ends the wait whether the
    // list finished or not (a hung GPU is removed by Windows' timeout detection): the list failed.
    // Its callbacks run when it is destroyed; the GPU no longer uses anything of it.
    if (FAILED(mCommandQueue.mDevice.GetDeviceRemovedReason()))
        ThrowFailedCallDX12(QE_HERE, "WaitForSingleObjectEx(fenceEvent.Get(), INFINITE, FALSE)",
                            GetErrorStringDX12(mCommandQueue.mDevice, DXGI_ERROR_DEVICE_REMOVED));
    if (mList)
        mList->ExecuteFinishedCallbacks();
}

} // namespace qe::render
