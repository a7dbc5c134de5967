#pragma once

#include "PluginBase/MakeUnique.h"

#include "ae/EffectExtras.h"

#include <utility>
#include <vector>

class AEGP_SuiteHandler;

namespace qe {

namespace AEFX {
class WorldSuiteAE;
}

// One host call as the current thread sees it. Each thread keeps a stack of these: the entry point
// pushes one per call and pops it when the call returns; a call that the host makes from inside
// another call on the same thread pushes a further entry. The records belong to the host call and
// must not be kept beyond it or handed to another thread.
class ThreadContext {
public:
    // Pushes a call with a suite handler that the caller owns (for callers without a guard object).
    static void Init(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params, void* extra,
                     AEGP_SuiteHandler* suiteHandler);
    // Pops the current call.
    static void Deinit();
    static void SetSmartRenderExtra(PF_SmartRenderExtra* extra);
    // The innermost call on this thread, or null between host calls.
    static ThreadContext* Current() noexcept;

    PF_InData* mInData = nullptr;
    PF_OutData* mOutData = nullptr;
    PF_ParamDef** mParams = nullptr;
    PF_SmartRenderExtra* mSmartRenderExtra = nullptr;
    bool mIsOverlay = false;
    AEGP_SuiteHandler* mSuiteHandler = nullptr;
    UniquePtr<AEFX::WorldSuiteAE> mWorldSuite;

private:
    static thread_local std::vector<ThreadContext> mStates;
};

// The scope of one host call: owns the call's suite handler, pushes the call's context and empties
// the host's return message; the destructor pops the context.
class ThreadContextGuard {
public:
    ThreadContextGuard(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef** params, void* extra);
    ~ThreadContextGuard();

    ThreadContextGuard(const ThreadContextGuard&) = delete;
    ThreadContextGuard& operator=(const ThreadContextGuard&) = delete;

private:
    UniquePtr<AEGP_SuiteHandler> mSuiteHandler;
};

// Accessors of the current host call. Outside a host call each throws qe::Exception 512
// ("Accessing ... from non AE thread"), except Params(), which answers null.
PF_InData* InData();
PF_OutData* OutData();
PF_ParamDef** Params() noexcept;
PF_SmartRenderExtra* SmartRenderExtra();
bool IsOverlay();
AEGP_SuiteHandler& AEGPSuites();
AEFX::WorldSuiteAE& WorldSuite();

// Scales between full-resolution point values and the host's downsampled ones: the call's
// downsample factors (x, y), or (1, 1) in overlay events; the inverse form gives 1 / factor.
std::pair<double, double> AEGetDVecParamScale();
std::pair<double, double> AEGetDVecParamInvScale();

} // namespace qe
