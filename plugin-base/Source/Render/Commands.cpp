#include "PluginBase/Render/Commands.h"

#include <exception>

namespace qe::render {

CommandList::~CommandList()
{
    try {
        ExecuteFinishedCallbacks();
    } catch (...) {
        // Swallowed: the list is going, possibly while the frame unwinds with its own error, which
        // a message written now would replace in the host's return message.
    }
}

void CommandList::ExecuteFinishedCallbacks()
{
    // Taken out first, so that a callback that adds another (or throws) leaves a consistent list.
    std::vector<FinishedCallback> callbacks;
    callbacks.swap(mFinishedCallbacks);
    // Every callback runs, also after one has thrown: each releases or unregisters something
    // that would otherwise be lost or left pointing at this list.
    std::exception_ptr firstFailure;
    for (FinishedCallback& callback : callbacks) {
        try {
            callback();
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

void CommandList::CompleteAfterGpu(const std::exception_ptr& gpuFailure)
{
    try {
        ExecuteFinishedCallbacks();
    } catch (...) {
        if (!gpuFailure)
            throw;
        // The GPU's failure is the cause worth reporting; a callback's failure after it is dropped.
    }
    if (gpuFailure)
        std::rethrow_exception(gpuFailure);
}

void CommandQueue::ExecuteAndWait(CommandList& commandList)
{
    UniquePtr<CommandQueueCompletionEvent> event = Execute(commandList);
    event->Wait();
}

} // namespace qe::render
