#pragma once

#include "BrimlowHost/memory/ComputeCacheStore.h"
#include "BrimlowHost/ui/Drawing.h"
#include "BrimlowHost/memory/HandleStore.h"
#include "BrimlowHost/HostLog.h"
#include "BrimlowHost/HostSettings.h"
#include "BrimlowHost/modules/InputModules.h"
#include "BrimlowHost/LiveObjects.h"
#include "BrimlowHost/memory/MemHandleStore.h"
#include "BrimlowHost/suites/SuiteRegistry.h"
#include "BrimlowHost/ThreadPool.h"
#include "BrimlowHost/memory/WorldStore.h"

#include "ae/AEGPSuites.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimlow::host {

class Layer;
class Project;
class Stream;
struct EffectInstance;

// Handles the host hands out for AEGP calls.
struct EffectHandle {
    EffectInstance* instance = nullptr;
};
struct StreamRef {
    Stream* stream = nullptr;
    Layer* layer = nullptr; // the layer whose time the stream's times are in
    // For a parameter of an effect: its instance and host index; the value is the parameter's.
    EffectInstance* instance = nullptr;
    A_long index = 0;
};
struct RenderOptionsRef {
    Layer* layer = nullptr;
};

// The headless host: the suites it offers, its memory, its project and its settings. Suites are
// tables of C functions without a context argument, so they reach the host through Current():
// one host exists at a time in a process. Every suite function holds the host's recursive lock
// for its own duration only, so render threads and the user-interface thread may call at once
// and a plug-in may be called back from inside a host function.
class Host {
public:
    // Throws Error when there is a host already, or when BRIMLOW_CACHE_MIB holds no budget.
    Host();
    ~Host();

    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host of this process; throws Error when there is none.
    static Host& Current();

    SPBasicSuite* GetBasicSuite() { return &mBasicSuite; }
    SuiteRegistry& GetSuites() { return mSuites; }
    HandleStore& GetHandles() { return mHandles; }
    MemHandleStore& GetMemHandles() { return mMemHandles; }
    WorldStore& GetWorlds() { return mWorlds; }
    // The compute cache, with the budget of ReadCacheBudget (CacheBudget.h).
    ComputeCacheStore& GetComputeCache() { return mComputeCache; }
    InputModules& GetInputModules() { return mInputModules; }
    Project& GetProject() { return *mProject; }
    // Replaces the project with an empty one, as a host's "new project" does; the old project's
    // footage is disposed of through the input modules. The effect's instances on its layers must
    // have been removed first.
    void NewProject();
    HostSettings& GetSettings() { return mSettings; }
    HostLog& GetLog() { return mLog; }
    std::recursive_mutex& GetMutex() { return mMutex; }
    LiveObjects<EffectHandle>& GetEffectHandles() { return mEffectHandles; }
    LiveObjects<StreamRef>& GetStreamRefs() { return mStreamRefs; }
    LiveObjects<RenderOptionsRef>& GetRenderOptions() { return mRenderOptions; }
    Drawings& GetDrawings() { return mDrawings; }
    // The host's threads for the plug-ins' parallel work: made on first use with the settings'
    // thread count, kept until the host ends.
    ThreadPool& GetThreadPool();
    // Called at the start of every iterate run (AEGP_IterateGeneric), on the calling thread, so
    // that tests act at a known point of a plug-in's work. Set it while no plug-in runs.
    void SetIterateHook(std::function<void()> hook) { mIterateHook = std::move(hook); }
    const std::function<void()>& GetIterateHook() const { return mIterateHook; }

    // A new memory handle holding text as NUL-terminated UTF-16 (the form of names and paths).
    AEGP_MemHandle NewUTF16Handle(const std::string& utf8);

    // The plug-in registry: a new id per registration.
    AEGP_PluginID RegisterPlugin(const std::string& name);
    std::vector<std::string> GetRegisteredPlugins() const;

    // Makes the next `count` calls of a suite function (by its name, e.g. "AEGP_RegisterWithAEGP")
    // fail with `error`, so that tests reach the plug-ins' error paths.
    void FailCalls(const std::string& function, A_Err error, int count = 1);
    // The error to return for this call of `function`, or 0.
    A_Err TakeInjectedFailure(const std::string& function);

private:
    std::recursive_mutex mMutex;
    SPBasicSuite mBasicSuite{};
    SuiteRegistry mSuites;
    HandleStore mHandles;
    MemHandleStore mMemHandles;
    WorldStore mWorlds;
    ComputeCacheStore mComputeCache;
    InputModules mInputModules; // before the project: footage disposes of its InSpecs through them
    std::unique_ptr<Project> mProject;
    HostSettings mSettings;
    HostLog mLog;
    LiveObjects<EffectHandle> mEffectHandles;
    LiveObjects<StreamRef> mStreamRefs;
    LiveObjects<RenderOptionsRef> mRenderOptions;
    Drawings mDrawings;
    std::vector<std::string> mPlugins;
    struct Failure {
        A_Err error = 0;
        int count = 0;
    };
    std::map<std::string, Failure> mFailures;
    std::function<void()> mIterateHook;
    std::once_flag mThreadPoolMade;
    std::unique_ptr<ThreadPool> mThreadPool;
};

} // namespace brimlow::host
