#include "VulkanCore/Queue.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace vkcore {

namespace {

// Completion threads of queues that a completion callback destroyed: such a thread cannot join
// itself, so it finishes on its own (possibly destroying the device) and is joined here at the
// latest when the process exits, never left running while the Vulkan loader unloads.
class ThreadReaper {
public:
    static ThreadReaper& Get()
    {
        static ThreadReaper reaper;
        return reaper;
    }

    void Adopt(std::thread thread)
    {
        const std::lock_guard lock(mLock);
        mThreads.push_back(std::move(thread));
    }

    ~ThreadReaper()
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(mLock);
            threads.swap(mThreads);
        }
        for (std::thread& thread : threads)
            thread.join();
    }

private:
    std::mutex mLock;
    std::vector<std::thread> mThreads;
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
    ThreadReaper::Get(); // made before any queue, so that it is destroyed after them
    mThread = std::thread(Run, mState);
}

Queue::~Queue()
{
    {
        const std::lock_guard lock(mState->mLock);
        mState->mStopping = true;
    }
    mState->mChanged.notify_all();
    if (mThread.get_id() == std::this_thread::get_id())
        ThreadReaper::Get().Adopt(std::move(mThread));
    else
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
        if (state.mPending.empty())
            return;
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
                std::fprintf(stderr, "GPU completion callback failed: %s\n", error.what());
            } catch (...) {
                std::fprintf(stderr, "GPU completion callback failed\n");
            }
        }
        done = nullptr;
        list.reset();

        lock.lock();
        state.mPending.pop_front();
        state.mCompleted = value;
        lock.unlock();
        state.mChanged.notify_all();
    }
}

} // namespace vkcore
