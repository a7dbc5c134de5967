#include "PluginBase/Render/Commands.h"

#include "PluginBase/AE/Exception.h"

namespace qe::render {

CommandList::~CommandList()
{
    try {
        ExecuteFinishedCallbacks();
    } catch (...) {
        // A callback's failure during destruction is dropped: the list is going anyway.
    }
}

void CommandList::ExecuteFinishedCallbacks()
{
    // Taken out first, so that a callback that adds another (or throws) leaves a consistent list.
    std::vector<FinishedCallback> callbacks;
    callbacks.swap(mFinishedCallbacks);
    for (FinishedCallback& callback : callbacks)
        callback();
}

void CommandQueue::ExecuteAndWait(CommandList& commandList)
{
    UniquePtr<CommandQueueCompletionEvent> event = Execute(commandList);
    event->Wait();
}

} // namespace qe::render
