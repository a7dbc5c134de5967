/*
 * Keeps, for each thread, a stack of the host calls in progress, so that code deep inside a call
 * can reach the host's data without having it passed down. A guard pushes a context on entry and
 * pops it on exit, and the free accessors read the top one. Most accessors throw when there is no
 * context or the wanted pointer is null; Params returns null instead. The world suite is made on
 * first use and belongs to the call that asked for it.
 */
#include "PluginBase/AE/ThreadContext.h"

#include "PluginBase/AE/AEFX/WorldSuiteAE.h"
#include "PluginBase/AE/Exception.h"

#include "ae/AEGPSuiteHandler.h"

namespace qe {

// A call nested in another on the same thread gets its own entry. Pushing can move the entries in
// memory, so a pointer or reference to a context must not be kept across a nested call.
thread_local std::vector<ThreadContext> ThreadContext::mStates;

namespace {

// An event of the composition or layer window (not the effect controls, not "no window").
bool IsOverlayEvent(PF_Cmd cmd, void* extra)
{
    // The command is tested before the cast because extra points to a different type for other
    // commands.
    if (cmd != PF_Cmd_EVENT || extra == nullptr)
        return false;
    const PF_ContextH context = static_cast<PF_EventExtra*>(extra)->contextH;
    if (context == nullptr || *context == nullptr)
        return false;
    // The unsigned cast folds two limits into one test: types 0 and 1 pass, while -1 wraps to
    // 4294967295 and fails like 2 and above.
    return static_cast<uint32_t>((*context)->w_type) < 2;
}

// The file, line and function come from the caller through QE_HERE, so the exception names the
// accessor that failed and not this helper.
ThreadContext& CurrentOrThrow(const char* file, int line, const char* function, const char* what)
{
    ThreadContext* context = ThreadContext::Current();
    if (context == nullptr)
        throw Exception(file, line, function, kErrInternalStructDamaged,
                        fmt::format("Accessing {} from non AE thread", what));
    return *context;
}

} // namespace

void ThreadContext::Init(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params, void* extra,
                         AEGP_SuiteHandler* suiteHandler)
{
    ThreadContext& context = mStates.emplace_back();
    context.mInData = inData;
    context.mOutData = outData;
    context.mParams = params;
    if (outData != nullptr)
        outData->return_msg[0] = 0; // the first message of this call wins
    context.mIsOverlay = IsOverlayEvent(cmd, extra);
    context.mSuiteHandler = suiteHandler;
}

void ThreadContext::Deinit()
{
    if (mStates.empty())
        return;
    // The world suite is released while its call is still the current one.
    UniquePtr<AEFX::WorldSuiteAE> worldSuite = std::move(mStates.back().mWorldSuite);
    // Popping first would make an outer call, or none, the current one while the suite is being
    // released.
    worldSuite.reset();
    mStates.pop_back();
}

void ThreadContext::SetSmartRenderExtra(PF_SmartRenderExtra* extra)
{
    CurrentOrThrow(QE_HERE, "'smart render extra'").mSmartRenderExtra = extra;
}

ThreadContext* ThreadContext::Current() noexcept
{
    return mStates.empty() ? nullptr : &mStates.back();
}

// The suite handler is built before the context is pushed, so if building it throws, the stack is
// unchanged. The context only borrows the handler.
ThreadContextGuard::ThreadContextGuard(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params,
                                       void* extra)
    : mSuiteHandler(MakeUnique<AEGP_SuiteHandler>(inData != nullptr ? inData->pica_basicP : nullptr))
{
    ThreadContext::Init(cmd, inData, outData, params, extra, mSuiteHandler.get());
}

// The pop runs before the members are destroyed, so the context never outlives the handler it
// points to. Guards must end on the thread that made them, the latest first.
ThreadContextGuard::~ThreadContextGuard()
{
    ThreadContext::Deinit();
}

PF_InData* InData()
{
    PF_InData* inData = ThreadContext::Current() ? ThreadContext::Current()->mInData : nullptr;
    if (inData == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Accessing 'in data' from non AE thread");
    return inData;
}

PF_OutData* OutData()
{
    PF_OutData* outData = ThreadContext::Current() ? ThreadContext::Current()->mOutData : nullptr;
    if (outData == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Accessing 'out data' from non AE thread");
    return outData;
}

PF_ParamDef** Params() noexcept
{
    return ThreadContext::Current() ? ThreadContext::Current()->mParams : nullptr;
}

// Works only after SetSmartRenderExtra was called for the same context; it looks at the top entry
// and not at an outer call's.
PF_SmartRenderExtra* SmartRenderExtra()
{
    PF_SmartRenderExtra* extra = ThreadContext::Current() ? ThreadContext::Current()->mSmartRenderExtra : nullptr;
    if (extra == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Accessing 'smart render extra' from non AE thread");
    return extra;
}

bool IsOverlay()
{
    return CurrentOrThrow(QE_HERE, "'mIsOverlay'").mIsOverlay;
}

AEGP_SuiteHandler& AEGPSuites()
{
    AEGP_SuiteHandler* suites = ThreadContext::Current() ? ThreadContext::Current()->mSuiteHandler : nullptr;
    if (suites == nullptr)
        QE_THROW(kErrInternalStructDamaged, "Accessing AEGP suites from non AE thread");
    return *suites;
}

AEFX::WorldSuiteAE& WorldSuite()
{
    ThreadContext& context = CurrentOrThrow(QE_HERE, "World suite");
    // Later requests within the same call share this one; another call makes its own.
    if (!context.mWorldSuite)
        context.mWorldSuite = MakeUnique<AEFX::WorldSuiteAE>();
    return *context.mWorldSuite;
}

namespace {

double Ratio(const PF_RationalScale& scale)
{
    return static_cast<double>(scale.num) / static_cast<double>(scale.den);
}

double InverseRatio(const PF_RationalScale& scale)
{
    return static_cast<double>(scale.den) / static_cast<double>(scale.num);
}

} // namespace

// Each axis has its own factor: the host may downsample x and y differently.
std::pair<double, double> AEGetDVecParamScale()
{
    const ThreadContext& context = CurrentOrThrow(QE_HERE, "'AEGetDVecParamScale'");
    // Overlay events work with a factor of 1 whatever the downsampling. Elsewhere x at 1/2 and y
    // at 1/4 give 0.5 and 0.25, and the inverse function below gives 2 and 4.
    if (context.mIsOverlay)
        return {1.0, 1.0};
    const PF_InData* inData = InData();
    return {Ratio(inData->downsample_x), Ratio(inData->downsample_y)};
}

std::pair<double, double> AEGetDVecParamInvScale()
{
    const ThreadContext& context = CurrentOrThrow(QE_HERE, "'AEGetDVecParamScale'");
    if (context.mIsOverlay)
        return {1.0, 1.0};
    const PF_InData* inData = InData();
    return {InverseRatio(inData->downsample_x), InverseRatio(inData->downsample_y)};
}

} // namespace qe
