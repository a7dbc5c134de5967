#include "VulkanCore/Queue.h"

#include "VulkanCore/Threads.h"

#include <StandInFiles/PrintedLines.h>
#include <fmt/format.h>

#include <exception>
#include <system_error>
#include <vector>

namespace vkcore {

namespace {

// Work of the completion threads that may still touch the device: submissions whose callback
// has not finished yet, and threads that finish on their own after a callback destroyed their
// queue. The process waits for all of it before it exits or unloads this library, so that no
// completion thread releases a command list, a queue or the device while the Vulkan driver is
// being unloaded under it. Never destroyed: a completion thread may still reach it while the
// statics of the process go.
class CompletionWork {
public:
    static CompletionWork& Get()
    {
        static CompletionWork* work = new CompletionWork();
        return *work;
    }

    void Begin()
    {
        const std::lock_guard lock(mLock);
        ++mRunning;
    }

    void End()
    {
        {
            const std::lock_guard lock(mLock);
            --mRunning;
        }
        mIdle.notify_all();
    }

    // A completion thread that cannot join itself (its queue was destroyed by its own
    // callback): joined once all work has ended.
    void Adopt(std::thread thread)
    {
        const std::lock_guard lock(mLock);
        mOrphans.push_back(std::move(thread));
    }

    // Waits until no work runs, then joins the threads that finished on their own.
    void WaitUntilIdle()
    {
        std::vector<std::thread> orphans;
        {
            std::unique_lock lock(mLock);
            mIdle.wait(lock, [&] { return mRunning == 0; });
            orphans.swap(mOrphans);
        }
        for (std::thread& thread : orphans)
            thread.join();
    }

private:
    std::mutex mLock;
    std::condition_variable mIdle;
    uint64_t mRunning = 0;
    std::vector<std::thread> mOrphans;
};

// Destroyed when the process exits or this library is unloaded, before the Vulkan loader and
// driver go: waits for the completion work then.
struct CompletionWorkAtExit {
    CompletionWorkAtExit() { CompletionWork::Get(); }
    ~CompletionWorkAtExit() { CompletionWork::Get().WaitUntilIdle(); }
};

} // namespace

Queue::State::State(std::shared_ptr<Device> device)
    : mDevice(std::move(device))
{
    VkSemaphoreTypeCreateInfo type{VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO};
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    VkSemaphoreCreateInfo info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO, &type};
    VKCORE_CHECK(vkCreateSemaphore(mDevice->Handle(), &info, nullptr, &mTimeline));
}

Queue::State::~State()
{
    vkDestroySemaphore(mDevice->Handle(), mTimeline, nullptr);
}

Queue::Queue(std::shared_ptr<Device> device)
    : mDevice(device)
    , mState(std::make_shared<State>(std::move(device)))
{
    static CompletionWorkAtExit atExit; // made before any queue's thread, so that it waits for them
    try {
        mThread = mDevice->StartQueueThread([state = mState]() mutable { Run(std::move(state)); });
    } catch (const std::system_error& error) { // no thread to be had (a thread or memory limit)
        throw Error(fmt::format("The queue's completion thread cannot be started: {}",
                                ThreadStartFailure(error.code().value())),
                    VK_ERROR_OUT_OF_HOST_MEMORY);
    }
}

Queue::~Queue()
{
    const bool fromOwnCallback = mThread.get_id() == std::this_thread::get_id();
    if (fromOwnCallback) {
        // The thread finishes the remaining submissions on its own and may then destroy the
        // device: work that the process waits for before it exits.
        CompletionWork::Get().Begin();
        CompletionWork::Get().Adopt(std::move(mThread));
    }
    {
        const std::lock_guard lock(mState->mLock);
        mState->mStopping = true;
        mState->mOrphaned = fromOwnCallback;
    }
    mState->mChanged.notify_all();
    if (!fromOwnCallback)
        mThread.join();
}

uint64_t Queue::Submit(std::shared_ptr<CommandList> list, Done done)
{
    if (list)
        list->End();
    State& state = *mState;
    std::unique_lock lock(state.mLock);
    const uint64_t value = state.mSubmitted + 1;
    VkTimelineSemaphoreSubmitInfo timeline{VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO};
    timeline.signalSemaphoreValueCount = 1;
    timeline.pSignalSemaphoreValues = &value;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO, &timeline};
    const VkCommandBuffer commands = list ? list->Handle() : VK_NULL_HANDLE;
    submit.commandBufferCount = list ? 1 : 0;
    submit.pCommandBuffers = &commands;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &state.mTimeline;
    {
        const std::lock_guard submitLock(mDevice->SubmitLock());
        VKCORE_CHECK(vkQueueSubmit(mDevice->Queue(), 1, &submit, VK_NULL_HANDLE));
    }
    state.mSubmitted = value;
    CompletionWork::Get().Begin(); // ended once its callback has run
    state.mPending.push_back({value, std::move(list), std::move(done)});
    lock.unlock();
    state.mChanged.notify_all();
    return value;
}

uint64_t Queue::CompletedValue() const
{
    const std::lock_guard lock(mState->mLock);
    return mState->mCompleted;
}

void Queue::Wait(uint64_t value)
{
    State& state = *mState;
    std::unique_lock lock(state.mLock);
    state.mChanged.wait(lock, [&] { return state.mCompleted >= value || state.mCompleted >= state.mSubmitted; });
}

void Queue::Run(std::shared_ptr<State> statePointer)
{
    State& state = *statePointer;
    for (;;) {
        std::unique_lock lock(state.mLock);
        state.mChanged.wait(lock, [&] { return state.mStopping || !state.mPending.empty(); });
        if (state.mPending.empty()) {
            const bool orphaned = state.mOrphaned;
            lock.unlock();
            statePointer.reset(); // may destroy the device
            if (orphaned)
                CompletionWork::Get().End();
            return;
        }
        Pending& front = state.mPending.front();
        const uint64_t value = front.mValue;
        Done done = std::move(front.mDone);
        std::shared_ptr<CommandList> list = std::move(front.mList);
        lock.unlock();

        VkSemaphoreWaitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO};
        wait.semaphoreCount = 1;
        wait.pSemaphores = &state.mTimeline;
        wait.pValues = &value;
        const VkResult result = vkWaitSemaphores(state.mDevice->Handle(), &wait, UINT64_MAX);
        if (done) {
            try {
                done(result < 0 ? VK_ERROR_DEVICE_LOST : VK_SUCCESS);
            } catch (const std::exception& error) {
                standin::PrintLine(std::string("GPU completion callback failed: ") + error.what());
            } catch (...) {
                standin::PrintLine("GPU completion callback failed");
            }
        }
        done = nullptr;
        list.reset();

        lock.lock();
        state.mPending.pop_front();
        state.mCompleted = value;
        lock.unlock();
        state.mChanged.notify_all();
        CompletionWork::Get().End();
    }
}

} // namespace vkcore
