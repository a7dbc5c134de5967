#pragma once

#include "VulkanCore/CommandList.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vkcore {

// A queue of submissions on the device's VkQueue, numbered by a timeline semaphore. A
// completion thread of the queue waits for each submission in order, runs its callback and
// then releases its command list; Wait() returns once the callback has run. When the process
// exits or this library is unloaded, it first waits until every submission's callback has run
// and every completion thread that outlived its queue has finished, so that the device never
// goes under a running completion thread.
class Queue {
public:
    // Runs on the queue's completion thread once the GPU has finished the submission;
    // VK_SUCCESS, or VK_ERROR_DEVICE_LOST when the device failed.
    using Done = std::function<void(VkResult)>;

    // Throws vkcore::Error when the completion thread cannot be started.
    explicit Queue(std::shared_ptr<Device> device);
    // Waits for every submission (and its callback) before it returns; when a callback itself
    // destroys the queue, the completion thread finishes the remaining submissions on its own.
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Submits an ended list (or nothing, when `list` is null, which only signals); returns the
    // submission's number, counted from 1. Thread-safe. Throws vkcore::Error when Vulkan
    // refuses the submission.
    uint64_t Submit(std::shared_ptr<CommandList> list, Done done);
    // The number of the last submission whose callback has run.
    uint64_t CompletedValue() const;
    void Wait(uint64_t value);
    Device& GetDevice() const { return *mDevice; }

private:
    struct Pending {
        uint64_t mValue;
        std::shared_ptr<CommandList> mList;
        Done mDone;
    };
    // Shared by the queue and its completion thread, which may outlive the queue.
    struct State {
        explicit State(std::shared_ptr<Device> device);
        ~State();
        std::shared_ptr<Device> mDevice;
        VkSemaphore mTimeline = VK_NULL_HANDLE;
        std::mutex mLock;
        std::condition_variable mChanged;
        std::deque<Pending> mPending;
        uint64_t mSubmitted = 0;
        uint64_t mCompleted = 0;
        bool mStopping = false;
        bool mOrphaned = false; // the queue went from within its own callback
    };

    static void Run(std::shared_ptr<State> state);

    std::shared_ptr<Device> mDevice;
    std::shared_ptr<State> mState;
    std::thread mThread;
};

} // namespace vkcore
