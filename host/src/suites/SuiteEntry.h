#pragma once

#include "BrimlowHost/Host.h"
#include "BrimlowHost/project/Project.h"

#include <mutex>

// The first line of every suite function that answers an error code: holds the host's lock for
// the call and answers an injected failure of the named function.
#define BRIMLOW_SUITE_ENTRY(function)                                                                     \
    ::brimlow::host::Host& host = ::brimlow::host::Host::Current();                                        \
    const std::lock_guard<std::recursive_mutex> hostLock(host.GetMutex());                                 \
    if (const A_Err injected = host.TakeInjectedFailure(function))                                         \
        return injected

// The first line of a suite function that must not hold the host's lock (it runs for long, or
// waits for other threads that call the host): answers an injected failure of the named function.
#define BRIMLOW_UNLOCKED_SUITE_ENTRY(function)                                                             \
    ::brimlow::host::Host& host = ::brimlow::host::Host::Current();                                        \
    if (const A_Err injected = host.TakeInjectedFailure(function))                                         \
        return injected

// Finds a project object from a plug-in's handle; an unknown handle answers A_Err_PARAMETER.
#define BRIMLOW_FIND(Kind, variable, handle)                                                              \
    auto* variable = host.GetProject().Find##Kind(handle);                                                 \
    if (variable == nullptr)                                                                               \
    return A_Err_PARAMETER

#define BRIMLOW_REQUIRE(condition)                                                                         \
    if (!(condition))                                                                                      \
    return A_Err_PARAMETER

namespace brimlow::host {

class SuiteRegistry;

// One registration function per suite family.
void RegisterHandleSuite(SuiteRegistry& registry);
void RegisterWorldSuite(SuiteRegistry& registry);
void RegisterUtilitySuites(SuiteRegistry& registry);
void RegisterMemorySuite(SuiteRegistry& registry);
void RegisterPFInterfaceSuites(SuiteRegistry& registry);
void RegisterProjectSuites(SuiteRegistry& registry);
void RegisterFootageSuite(SuiteRegistry& registry);
void RegisterCompSuites(SuiteRegistry& registry);
void RegisterLayerSuites(SuiteRegistry& registry);
void RegisterStreamSuites(SuiteRegistry& registry);
void RegisterAppSuite(SuiteRegistry& registry);
void RegisterParamUtilsSuite(SuiteRegistry& registry);
void RegisterDrawbotSuites(SuiteRegistry& registry);
void RegisterComputeCacheSuites(SuiteRegistry& registry);
void RegisterImportSuites(SuiteRegistry& registry);
void RegisterPFUtilSuites(SuiteRegistry& registry);
void RegisterIterateSuite(SuiteRegistry& registry);

} // namespace brimlow::host
