#pragma once

#include "BrimlowHost/Drawing.h"
#include "BrimlowHost/EffectInstance.h"
#include "BrimlowHost/EffectModule.h"

#include "ae/EffectExtras.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brimlow::host {

class Host;

// What the host saw of one call: the result, the output record and the message the plug-in left.
struct CallResult {
    PF_Err error = PF_Err_NONE;
    PF_OutData out{};
    std::string message;
    bool messageIsError = false; // the plug-in asked for the message to be shown as an error
    PF_Handle inGlobalData = nullptr; // the input record's global data after the call
    std::vector<PF_ParamIndex> changed; // parameters whose values the plug-in changed, taken back
};

// Options of one call. `prepare` may change the input record after the host filled it. Without
// params, a call on an instance gets the instance's parameter records.
struct CallOptions {
    PF_ParamDef** params = nullptr;
    void* extra = nullptr;
    EffectInstance* instance = nullptr;
    std::function<void(PF_InData&)> prepare;
};

// Drives an effect as the host does: fresh input and output records per call, the global data
// kept from global setup and handed back in every later call, the parameters the effect defines
// and one set of values per instance, messages read after each call and logged. Calls may come
// from several threads at once.
class EffectRunner {
public:
    EffectRunner(Host& host, const EffectModule& module);
    // Sets down every instance and sends global setdown when global setup succeeded.
    ~EffectRunner();

    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    CallResult Call(PF_Cmd cmd, const CallOptions& options = {});

    CallResult GlobalSetup();
    CallResult GlobalSetdown();
    // Defines the parameters: the input layer at index 0, then what the effect adds.
    CallResult ParamsSetup();
    // A new instance on a layer (parameters at their defaults) and its sequence setup.
    EffectInstance& AddInstance(Layer& layer, CallResult* result = nullptr);
    CallResult RemoveInstance(EffectInstance& instance);
    CallResult SequenceSetup(EffectInstance& instance);
    CallResult SequenceSetdown(EffectInstance& instance);
    // Saving a project: the instance's sequence data becomes its flat form (the effect disposes the
    // unflat data).
    CallResult SequenceFlatten(EffectInstance& instance);
    // Copying an instance: a flat copy of its sequence data, which the caller owns; the instance
    // keeps its data.
    CallResult GetFlattenedSequenceData(EffectInstance& instance, PF_Handle& flat);
    // Loading a project: the instance's flat sequence data becomes live data again. The host
    // disposes the flat data when the effect hands back other data.
    CallResult SequenceResetup(EffectInstance& instance);
    // The user changed parameter `index` (its value already set in the instance).
    CallResult UserChangedParam(EffectInstance& instance, PF_ParamIndex index);
    CallResult UpdateParamsUI(EffectInstance& instance);
    // A custom-UI event. For a draw event the host records what the effect draws into `drawing`
    // and, when a canvas is given, paints it there.
    CallResult Event(EffectInstance& instance, PF_EventExtra& extra, std::unique_ptr<Drawing>* drawing = nullptr,
                     Canvas* canvas = nullptr);

    PF_Handle GetGlobalData() const { return mGlobalData; }
    const EffectModule& GetModule() const { return mModule; }
    const std::vector<ParameterDefinition>& GetParameters() const { return mParameters; }
    const PF_CustomUIInfo* GetCustomUI() const { return mHasCustomUI ? &mCustomUI : nullptr; }
    // Progress reported through the input record's callback: (current, total) per report.
    std::vector<std::pair<A_long, A_long>> GetProgress() const;

    // Callbacks of the input record.
    void RecordProgress(A_long current, A_long total);
    PF_Err AddParameter(PF_ParamIndex index, const PF_ParamDef& def);
    void RegisterCustomUI(const PF_CustomUIInfo& info);

private:
    void FillInData(PF_InData& inData, EffectRefData& ref) const;
    void InitialiseValues(EffectInstance& instance);
    // Copies (PF_Arbitrary_COPY_FUNC, returns the copy) or frees (PF_Arbitrary_DISPOSE_FUNC) a
    // custom value through the effect's arbitrary-data callback.
    PF_Handle CallArbitrary(PF_ArbitraryFunc function, const PF_ParamDef& def, PF_Handle handle);

    Host& mHost;
    const EffectModule& mModule;
    PF_Handle mGlobalData = nullptr;
    bool mGlobalSetupDone = false;
    std::vector<ParameterDefinition> mParameters;
    PF_CustomUIInfo mCustomUI{};
    bool mHasCustomUI = false;
    std::list<std::unique_ptr<EffectInstance>> mInstances;
    mutable std::mutex mProgressMutex;
    std::vector<std::pair<A_long, A_long>> mProgress;
};

} // namespace brimlow::host
