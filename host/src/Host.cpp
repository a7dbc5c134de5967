/*
 * Owns the services that plug-ins call into and makes one host per process the current one. The
 * suite callbacks get no host argument, so they find theirs through Host::Current, which throws
 * when there is none. The constructor claims the place in gCurrent and the destructor gives it up
 * as its last step.
 */
#include "BrimlowHost/Host.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/memory/CacheBudget.h"
#include "BrimlowHost/project/Project.h"

#include "suites/Guarded.h"
#include "suites/SuiteTable.h"

#include <utf8.h>

#include <atomic>

namespace brimlow::host {

namespace {

std::atomic<Host*> gCurrent{nullptr};

SPErr AcquireSuite(const char* name, int32_t version, const void** suite)
{
    return Host::Current().GetSuites().Acquire(name, version, suite);
}

SPErr ReleaseSuite(const char* name, int32_t version)
{
    return Host::Current().GetSuites().Release(name, version);
}

} // namespace

Host::Host() : mProject(std::make_unique<Project>())
{
    mComputeCache.SetBudget(ReadCacheBudget()); // before the host is current: a refusal leaves none
    Host* expected = nullptr;
    // Succeeds only while the place is empty, so of two hosts made at once one wins. The loser
    // throws out of its constructor, its destructor never runs, and the winner stays current.
    if (!gCurrent.compare_exchange_strong(expected, this))
        throw Error("A host already exists in this process");
    mBasicSuite.AcquireSuite = Guarded<&AcquireSuite>;
    mBasicSuite.ReleaseSuite = Guarded<&ReleaseSuite>;
    RegisterAllSuites(mSuites);
}

Host::~Host()
{
    mThreadPool.reset(); // its workers end while the host still answers
    // The project goes while this host is still current: its footage disposes of its InSpecs
    // through the input modules, which call back into the host's suites.
    mProject.reset();
    gCurrent.store(nullptr);
}

void Host::NewProject()
{
    const std::lock_guard lock(mMutex);
    // The new project is built before the old one is let go, so a failure to build it leaves the
    // old one in place.
    mProject = std::make_unique<Project>();
}

ThreadPool& Host::GetThreadPool()
{
    // Made at first use with the thread count set by then; later changes to the setting do not
    // resize it.
    std::call_once(mThreadPoolMade, [this] { mThreadPool = std::make_unique<ThreadPool>(mSettings.threads); });
    return *mThreadPool;
}

Host& Host::Current()
{
    Host* host = gCurrent.load();
    if (host == nullptr)
        throw Error("No host exists in this process");
    return *host;
}

AEGP_PluginID Host::RegisterPlugin(const std::string& name)
{
    const std::lock_guard lock(mMutex);
    mPlugins.push_back(name);
    return static_cast<AEGP_PluginID>(mPlugins.size()); // ids start at 1
}

std::vector<std::string> Host::GetRegisteredPlugins() const
{
    return mPlugins;
}

AEGP_MemHandle Host::NewUTF16Handle(const std::string& utf8)
{
    std::u16string text = utf8::utf8to16(utf8);
    // The terminator counts in the size: "ab" takes 3 units, 6 bytes.
    text.push_back(0);
    return mMemHandles.NewWithBytes("text", text.data(), text.size() * sizeof(char16_t));
}

void Host::FailCalls(const std::string& function, A_Err error, int count)
{
    const std::lock_guard lock(mMutex);
    // Replaces what was set for this function before; a count of 0 cancels it.
    mFailures[function] = Failure{error, count};
}

A_Err Host::TakeInjectedFailure(const std::string& function)
{
    const std::lock_guard lock(mMutex);
    const auto it = mFailures.find(function);
    if (it == mFailures.end() || it->second.count <= 0)
        return A_Err_NONE;
    // With a count of 2, two calls take the error and the third gets A_Err_NONE.
    --it->second.count;
    return it->second.error;
}

} // namespace brimlow::host
