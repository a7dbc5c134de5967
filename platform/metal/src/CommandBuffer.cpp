/*
 * Carries command buffers from creation to completion and keeps the order in which a queue runs
 * them. enqueue() gives a buffer its place, commit() checks it and hands it to the queue, and the
 * queue submits strictly by place. When the submission ends, Complete() settles status and error,
 * runs the handlers and wakes the waiting threads. Mistakes made while encoding are stored and
 * come out as the buffer's error at that point. A buffer's mLock guards its status, error and
 * completion flags, and the queue's own mLock guards the order.
 */
#include "Internal.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace metal_standin {

// Numbers are handed out without gaps and Committed() waits for each in turn, so a buffer that is
// enqueued but never committed holds back all those enqueued after it.
uint64_t CommandQueueImpl::Enqueue(CommandBufferImpl&)
{
    const std::lock_guard lock(mLock);
    return mNextEnqueue++;
}

// Submits every buffer whose turn has come. If buffers 5 and 6 are enqueued and 6 is committed
// first, it waits in mReady because mNextSubmit is still 5; the commit of 5 then submits both, 5
// first.
void CommandQueueImpl::Committed(CommandBufferImpl& buffer)
{
    const std::lock_guard lock(mLock);
    mReady.emplace_back(buffer.mSequence, &buffer);
    std::sort(mReady.begin(), mReady.end());
    while (!mReady.empty() && mReady.front().first == mNextSubmit) {
        CommandBufferImpl* next = mReady.front().second;
        mReady.erase(mReady.begin());
        ++mNextSubmit;
        // Runs with the queue's lock held, so two threads that commit at once cannot submit out of
        // order.
        Submit(*next);
    }
}

void CommandQueueImpl::Submit(CommandBufferImpl& buffer)
{
    buffer.SetStatus(MTL::CommandBufferStatusScheduled);
    // A buffer that failed while encoding runs nothing but still takes its turn.
    std::shared_ptr<vkcore::CommandList> list = buffer.Failed() ? nullptr : buffer.mList;
    // Kept until its submission is noted: the completion may otherwise release it first.
    const Ref<CommandBufferImpl> keep = Ref<CommandBufferImpl>::Retain(&buffer);
    // Stays 0 when the submission throws, which tells waitUntilCompleted() that there is nothing
    // on the queue to wait for.
    uint64_t submission = 0;
    try {
        // The callback may hold a plain reference because the queue's own reference, taken in
        // enqueue(), is released only as the last step of Complete().
        submission = mQueue->Submit(std::move(list), [&buffer](VkResult result) { buffer.Complete(result); });
    } catch (const vkcore::Error& error) {
        buffer.Fail(error.what());
        // Completing here makes sure that handlers run and waiters wake although the submission
        // threw.
        buffer.Complete(error.GetResult());
    }
    {
        const std::lock_guard lock(buffer.mLock);
        buffer.mSubmission = submission;
        // Set after a failure too, since waitUntilCompleted() needs both mDone and mSubmitted. The
        // completion may already have run on another thread by now.
        buffer.mSubmitted = true;
    }
    buffer.mChanged.notify_all();
}

void ReportValidationError(const DeviceImpl& device, const std::string& text)
{
    device.mCore->ReportValidationError("Metal API validation: " + text);
}

Tracked::~Tracked()
{
    // The count is above zero only while a command buffer made without retained references still
    // uses the object. Such buffers do not keep it alive, so its owner has to.
    if (mUsage->mUnretainedUsers.load() > 0)
        mCore->ReportValidationError(fmt::format("Metal API validation: a {} was released while a command buffer "
                                                 "with unretained references that uses it had not completed",
                                                 mUsage->mKind));
}

// Merges all uses of an object into one entry per command buffer. Bound three times and written
// once, it has one entry with mWrites set, and the user count rises by one. Objects are counted
// only when the buffer does not retain what it uses.
void CommandBufferImpl::Use(const Tracked* object, bool writes)
{
    if (!object)
        return;
    const Tracked& tracked = *object;
    Access& access = mUses[tracked.mUsage];
    access.mWrites |= writes;
    if (!mRetainedReferences && !access.mCounted) {
        access.mCounted = true;
        ++tracked.mUsage->mUnretainedUsers;
    }
}

void CommandBufferImpl::EndUses()
{
    for (auto& [usage, access] : mUses) {
        // The exchange clears the flag as it reads it, so a use is counted down once even if this
        // runs again.
        if (std::exchange(access.mCounted, false))
            --usage->mUnretainedUsers;
    }
}

// Looks for a resource that another queue's unfinished command buffer writes. Buffers of the same
// queue are left out, as they are submitted in order. A hit is only reported: the command buffer
// is not failed and still runs.
void CommandBufferImpl::CheckQueueHazards()
{
    for (const auto& [usage, access] : mUses) {
        const std::lock_guard lock(usage->mLock);
        if (usage->mWriterQueue && usage->mWriterQueue != mQueue.get() && !*usage->mWriterDone)
            ReportValidationError(*mQueue->mDevice.get(),
                                  fmt::format("a command buffer uses a {} that an unfinished command buffer of another "
                                              "queue writes, with no wait between them",
                                              usage->mKind));
        // Done after the test, so that a buffer is not compared with itself. Only the latest
        // writer is remembered; its mFinished flag tells later commits whether it is still
        // running.
        if (access.mWrites) {
            usage->mWriterQueue = mQueue.get();
            usage->mWriterDone = mFinished;
        }
    }
}

void EncoderBase::End()
{
    mOpen = false;
    mBuffer->Closed(this);
    // Without retained references the encoder must not keep objects alive, so it lets go of them
    // at once. Otherwise they stay with the encoder, which the command buffer holds in mEncoders.
    if (!mBuffer->mRetainedReferences)
        DropReferences();
}

void CommandBufferImpl::Fail(std::string text)
{
    // Only the first error is reported and kept; it becomes the text of the buffer's error in
    // Complete().
    if (mEncodingError.empty()) {
        ReportValidationError(*mQueue->mDevice.get(), text);
        mEncodingError = std::move(text);
    }
}

// Allows one open encoder at a time and none after commit. A refusal also fails the command
// buffer, so none of its work will run.
bool CommandBufferImpl::Open(EncoderBase* encoder, const char* what)
{
    if (mStatus >= MTL::CommandBufferStatusCommitted) {
        Fail(fmt::format("{} after the command buffer was committed", what));
        return false;
    }
    if (mOpen) {
        Fail(fmt::format("{} while another encoder is open (missing endEncoding)", what));
        return false;
    }
    mOpen = encoder;
    return true;
}

void CommandBufferImpl::Closed(EncoderBase* encoder)
{
    // Only the encoder that holds the place may free it; another one ending must not close it.
    if (mOpen == encoder)
        mOpen = nullptr;
}

void CommandBufferImpl::SetStatus(MTL::CommandBufferStatus status)
{
    const std::lock_guard lock(mLock);
    mStatus = status;
}

// The order matters. The resources are given up before the handlers run, so a handler may release
// them. The handlers run without the lock, because status() and error() take it. mDone follows
// them, so a waiter does not return while a handler is still running. The release comes last, as
// it may destroy this buffer.
void CommandBufferImpl::Complete(VkResult result)
{
    mFinished->store(true);
    EndUses(); // what it used may go from now on, from the completed handlers too
    std::vector<MTL::CommandBufferHandler> handlers;
    {
        const std::lock_guard lock(mLock);
        // An encoding error goes before the GPU's result: nothing of such a buffer was submitted
        // to run, so the result says nothing about it.
        if (Failed())
            mError = Ref<NS::Error>::Retain(MakeError("MTLCommandBufferErrorDomain", MTL::CommandBufferErrorInvalidResource,
                                                      mEncodingError));
        else if (result < 0)
            mError = Ref<NS::Error>::Retain(MakeError("MTLCommandBufferErrorDomain", MTL::CommandBufferErrorInternal,
                                                      "The GPU failed while running the command buffer"));
        mStatus = mError ? MTL::CommandBufferStatusError : MTL::CommandBufferStatusCompleted;
        // The status changes under the same lock, so a handler added later sees a completed buffer
        // and is called directly instead of landing in a list that nobody reads again.
        handlers.swap(mCompletedHandlers);
    }
    for (const MTL::CommandBufferHandler& handler : handlers)
        handler(this);
    mList.reset();
    {
        const std::lock_guard lock(mLock);
        mDone = true;
    }
    mChanged.notify_all();
    release(); // the queue's reference, taken at enqueue
}

} // namespace metal_standin

using namespace metal_standin;

namespace {

CommandQueueImpl& Impl(const MTL::CommandQueue* queue)
{
    return static_cast<CommandQueueImpl&>(*const_cast<MTL::CommandQueue*>(queue));
}

CommandBufferImpl& Impl(const MTL::CommandBuffer* buffer)
{
    return static_cast<CommandBufferImpl&>(*const_cast<MTL::CommandBuffer*>(buffer));
}

// Both public ways to make a buffer end here and differ only in the flag. The result is
// autoreleased, so a caller that keeps it must retain it. Null comes back when the Vulkan core
// reports an error.
MTL::CommandBuffer* MakeCommandBuffer(CommandQueueImpl& queue, bool retainedReferences)
{
    try {
        auto* buffer = new CommandBufferImpl();
        buffer->mQueue = Ref<CommandQueueImpl>::Retain(&queue);
        buffer->mRetainedReferences = retainedReferences;
        buffer->mList = std::make_shared<vkcore::CommandList>(queue.mDevice->mCore);
        return buffer->autorelease();
    } catch (const vkcore::Error& error) {
        ReportStandIn(std::string("commandBuffer: ") + error.what());
        return nullptr;
    }
}

} // namespace

NS::String* MTL::CommandQueue::label() const { return Impl(this).Label(); }
void MTL::CommandQueue::setLabel(const NS::String* label) { Impl(this).SetLabel(label); }
MTL::Device* MTL::CommandQueue::device() const { return Impl(this).mDevice.get(); }
MTL::CommandBuffer* MTL::CommandQueue::commandBuffer() { return MakeCommandBuffer(Impl(this), true); }
MTL::CommandBuffer* MTL::CommandQueue::commandBufferWithUnretainedReferences()
{
    return MakeCommandBuffer(Impl(this), false);
}

MTL::Device* MTL::CommandBuffer::device() const { return Impl(this).mQueue->mDevice.get(); }
MTL::CommandQueue* MTL::CommandBuffer::commandQueue() const { return Impl(this).mQueue.get(); }
NS::String* MTL::CommandBuffer::label() const { return Impl(this).Label(); }
void MTL::CommandBuffer::setLabel(const NS::String* label) { Impl(this).SetLabel(label); }
bool MTL::CommandBuffer::retainedReferences() const { return Impl(this).mRetainedReferences; }

void MTL::CommandBuffer::enqueue()
{
    CommandBufferImpl& buffer = Impl(this);
    {
        const std::lock_guard lock(buffer.mLock);
        // A second call does nothing, which lets commit() call this every time without giving the
        // buffer a second place.
        if (buffer.mStatus != CommandBufferStatusNotEnqueued)
            return;
        buffer.mStatus = CommandBufferStatusEnqueued;
    }
    retain(); // held by the queue until the buffer has completed
    buffer.mSequence = buffer.mQueue->Enqueue(buffer);
}

void MTL::CommandBuffer::commit()
{
    CommandBufferImpl& buffer = Impl(this);
    // A buffer that was not enqueued by hand gets its place now, so without explicit enqueue()
    // calls the order of commits is the order of execution.
    enqueue();
    {
        const std::lock_guard lock(buffer.mLock);
        if (buffer.mStatus != CommandBufferStatusEnqueued) {
            ReportValidationError(*buffer.mQueue->mDevice.get(), "commit of a command buffer that was already committed");
            return;
        }
        buffer.mStatus = CommandBufferStatusCommitted;
    }
    // The buffer is failed but still goes to the queue below. Its number has to be used up, or
    // every later buffer would wait for it.
    if (buffer.mOpen)
        buffer.Fail("commit while an encoder is open (missing endEncoding)");
    buffer.CheckQueueHazards();
    buffer.mQueue->Committed(buffer);
}

// Before completion the handler is stored for Complete() to run; afterwards it runs at once on the
// calling thread. The lock is released first, so the handler may query the buffer.
void MTL::CommandBuffer::addCompletedHandler(const CommandBufferHandler& handler)
{
    CommandBufferImpl& buffer = Impl(this);
    {
        const std::lock_guard lock(buffer.mLock);
        if (!buffer.mDone && buffer.mStatus < CommandBufferStatusCompleted) {
            buffer.mCompletedHandlers.push_back(handler);
            return;
        }
    }
    handler(this); // already completed
}

void MTL::CommandBuffer::addScheduledHandler(const CommandBufferHandler& handler)
{
    // Buffers are scheduled when they are submitted; the handler runs at completion, which
    // comes after scheduling.
    addCompletedHandler(handler);
}

void MTL::CommandBuffer::waitUntilScheduled()
{
    // Waits longer than asked, until the buffer has completed, which includes having been
    // scheduled.
    waitUntilCompleted();
}

void MTL::CommandBuffer::waitUntilCompleted()
{
    CommandBufferImpl& buffer = Impl(this);
    std::unique_lock lock(buffer.mLock);
    // A buffer that was not committed has no completion to wait for and might block this thread
    // for ever, so the call reports it and returns.
    if (buffer.mStatus < CommandBufferStatusCommitted) {
        lock.unlock();
        ReportValidationError(*buffer.mQueue->mDevice.get(), "waitUntilCompleted on a command buffer that was never committed");
        return;
    }
    // Both flags are needed: the completion can arrive before Submit() has stored the submission
    // number that is read next.
    buffer.mChanged.wait(lock, [&] { return buffer.mDone && buffer.mSubmitted; });
    const uint64_t submission = buffer.mSubmission;
    lock.unlock();
    // Returns once the completion has finished, handlers and releases included.
    if (submission)
        buffer.mQueue->mQueue->Wait(submission);
}

MTL::CommandBufferStatus MTL::CommandBuffer::status() const
{
    const CommandBufferImpl& buffer = Impl(this);
    const std::lock_guard lock(buffer.mLock);
    return buffer.mStatus;
}

NS::Error* MTL::CommandBuffer::error() const
{
    const CommandBufferImpl& buffer = Impl(this);
    const std::lock_guard lock(buffer.mLock);
    return buffer.mError.get();
}

MTL::CaptureManager* MTL::CaptureManager::sharedCaptureManager()
{
    // Made on the first call and never deleted, so the pointer stays valid until the program ends.
    static CaptureManager* manager = new CaptureManager();
    return manager;
}

bool MTL::CaptureManager::supportsDestination(CaptureDestination destination)
{
    // The setting is read from the environment on each call, and only the developer tools
    // destination can be supported at all.
    return destination == CaptureDestinationDeveloperTools && vkcore::Settings::FromEnvironment().mCapture;
}

bool MTL::CaptureManager::startCapture(const CaptureDescriptor* descriptor, NS::Error** error)
{
    auto fail = [&](CaptureError code, const char* text) {
        if (error)
            *error = MakeError("MTLCaptureErrorDomain", code, text);
        return false;
    };
    if (!descriptor || !descriptor->captureObject())
        return fail(CaptureErrorInvalidDescriptor, "The capture descriptor has no capture object");
    if (!supportsDestination(descriptor->destination()))
        return fail(CaptureErrorNotSupported, "Capturing to this destination is not supported");
    // Test and set are one atomic step, so of two threads that start a capture together only one
    // succeeds.
    if (mCapturing.exchange(true))
        return fail(CaptureErrorAlreadyCapturing, "A capture is already in progress");
    return true;
}

void MTL::CaptureManager::stopCapture()
{
    mCapturing = false;
}

bool MTL::CaptureManager::isCapturing() const
{
    return mCapturing;
}
