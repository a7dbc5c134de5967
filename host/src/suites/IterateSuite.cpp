// AEGP Iterate Suite: a plug-in's work spread over the host's threads (Host::GetThreadPool).
//
// The functions do not hold the host's lock: the calls run for long and may call the host from
// the pool's threads. A run started from inside a run's call is refused: the pool's threads
// would wait for themselves.

#include "Guarded.h"
#include "SuiteEntry.h"

#include <atomic>
#include <limits>

namespace brimlow::host {

namespace {

// Whether the calling thread is inside a call of an iterate run.
thread_local bool tInsideRun = false;

A_Err GetNumThreads(A_long* threads)
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_GetNumThreads");
    if (threads == nullptr)
        return A_Err_PARAMETER;
    const size_t count = host.GetThreadPool().ThreadCount();
    *threads = static_cast<A_long>(std::min<size_t>(count, std::numeric_limits<A_long>::max()));
    return A_Err_NONE;
}

A_Err IterateGeneric(A_long iterations, void* refcon, A_Err (*function)(void*, A_long, A_long, A_long))
{
    BRIMLOW_UNLOCKED_SUITE_ENTRY("AEGP_IterateGeneric");
    if (function == nullptr || iterations < 0)
        return A_Err_PARAMETER;
    if (tInsideRun || host.GetThreadPool().IsWorker())
        return A_Err_GENERIC;
    if (host.GetIterateHook())
        host.GetIterateHook()();
    std::atomic<A_Err> firstError{A_Err_NONE};
    host.GetThreadPool().Run(static_cast<size_t>(iterations), [&](size_t i, size_t thread) {
        tInsideRun = true;
        const A_Err error = function(refcon, static_cast<A_long>(thread), static_cast<A_long>(i), iterations);
        tInsideRun = false;
        A_Err none = A_Err_NONE;
        if (error != A_Err_NONE)
            firstError.compare_exchange_strong(none, error);
    });
    return firstError.load();
}

const AEGP_IterateSuite1 kIterateSuite = GuardedSuite<AEGP_IterateSuite1, &GetNumThreads, &IterateGeneric>();

} // namespace

void RegisterIterateSuite(SuiteRegistry& registry)
{
    registry.Add(kAEGPIterateSuite, kAEGPIterateSuiteVersion1, &kIterateSuite);
}

} // namespace brimlow::host
