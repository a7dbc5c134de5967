#pragma once

#include "BrimlowHost/Host.h"

#include <mutex>

// The first line of every suite function that answers an error code: holds the host's lock for
// the call and answers an injected failure of the named function.
#define BRIMLOW_SUITE_ENTRY(function)                                                                     \
    ::brimlow::host::Host& host = ::brimlow::host::Host::Current();                                        \
    const std::lock_guard<std::recursive_mutex> hostLock(host.GetMutex());                                 \
    if (const A_Err injected = host.TakeInjectedFailure(function))                                         \
        return injected

namespace brimlow::host {

class SuiteRegistry;

// One registration function per suite family.
void RegisterHandleSuite(SuiteRegistry& registry);
void RegisterWorldSuite(SuiteRegistry& registry);
void RegisterUtilitySuites(SuiteRegistry& registry);
void RegisterMemorySuite(SuiteRegistry& registry);
void RegisterImportSuites(SuiteRegistry& registry);
void RegisterPFUtilSuites(SuiteRegistry& registry);

} // namespace brimlow::host
