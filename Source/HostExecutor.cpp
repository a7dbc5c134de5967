#include "HostExecutor.h"

#include "PluginBase/AE/Exception.h"

#include <algorithm>
#include <limits>

namespace {

// Runs on the host's threads: the task never throws (Executor's contract), so nothing crosses
// the host.
A_Err RunTask(void* refcon, A_long, A_long i, A_long) noexcept
{
    (*static_cast<const splat::Executor::Task*>(refcon))(static_cast<size_t>(i));
    return A_Err_NONE;
}

} // namespace

HostExecutor::HostExecutor()
{
    if (!qe::AEGP::IterateSuiteAE::Offered())
        return;
    mSuite.emplace();
    try {
        mThreads = static_cast<size_t>(std::max<A_long>(1, mSuite->GetNumThreads()));
    } catch (const qe::Exception&) { // no threads to be had: the calling thread alone
        mSuite.reset();
    }
}

size_t HostExecutor::ThreadCount() const
{
    return mThreads;
}

void HostExecutor::Run(size_t count, const Task& task) const
{
    if (!mSuite || count <= 1 || count > size_t(std::numeric_limits<A_long>::max())) {
        splat::CallingThread().Run(count, task);
        return;
    }
    mSuite->IterateGeneric(static_cast<A_long>(count), const_cast<Task*>(&task), &RunTask);
}
