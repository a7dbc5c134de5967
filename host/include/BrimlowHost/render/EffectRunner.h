#pragma once

#include "BrimlowHost/ui/Drawing.h"
#include "BrimlowHost/files/StandInStores.h"
#include "BrimlowHost/project/CustomValues.h"
#include "BrimlowHost/project/EffectInstance.h"
#include "BrimlowHost/modules/EffectModule.h"

#include "ae/EffectExtras.h"

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::host {

class Host;
class ParameterCheckouts;

// Units of a second in which the input record of every call gives times.
inline constexpr A_u_long kCallTimeScale = 30;

// What the host saw of one call: the result, the output record and the message the plug-in left.
struct CallResult {
    PF_Err error = PF_Err_NONE;
    PF_OutData out{};
    std::string message;
    bool messageIsError = false; // the plug-in asked for the message to be shown as an error
    PF_Handle inGlobalData = nullptr; // the input record's global data after the call
    std::vector<PF_ParamIndex> changed; // parameters whose values the plug-in changed, taken back

    // Whether the call failed for want of memory: PF_Err_OUT_OF_MEMORY, or a shortage in the
    // effect's own code, which its entry answers as any standard exception it catches (512 with the
    // exception's text), or which the effect reported in its message as it went on (a destructor's,
    // such as its settings' that could not be saved, at global setdown). The one place where the
    // host tells the effect's answers to a shortage from its other failures.
    bool IsShortOfMemory() const;
};

// Options of one call. `prepare` may change the input record after the host filled it (its
// current time is the time of the call's parameter values). Without params, a call on an instance
// gets the instance's parameter records. `main`, when set, is called instead of the effect's entry
// point with the same records: a function of the program that runs inside the effect's code.
struct CallOptions {
    PF_ParamDef** params = nullptr;
    void* extra = nullptr;
    EffectInstance* instance = nullptr;
    std::function<void(PF_InData&)> prepare;
    PF_EffectMainFunc main = nullptr;
};

// Drives an effect as the host does: fresh input and output records per call, the global data
// kept from global setup and handed back in every later call, the parameters the effect defines
// and one set of values per instance, messages read after each call and logged. Calls may come
// from several threads at once.
class EffectRunner {
public:
    EffectRunner(Host& host, const EffectModule& module);
    // Sets down every instance and sends global setdown when global setup succeeded; what the
    // effect says then goes to the setdown listener.
    ~EffectRunner();

    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    // Sends a command. Until global setup succeeds only global setup and setdown and About reach
    // the effect; anything else is refused (PF_Err_INTERNAL_STRUCT_DAMAGED), as a host unloads
    // such an effect.
    CallResult Call(PF_Cmd cmd, const CallOptions& options = {});

    CallResult GlobalSetup();
    CallResult GlobalSetdown();
    // Defines the parameters: the input layer at index 0, then what the effect adds.
    CallResult ParamsSetup(const CallOptions& options = {});
    // A new instance on a layer (parameters at their defaults) and its sequence setup.
    EffectInstance& AddInstance(Layer& layer, CallResult* result = nullptr);
    // An instance of a saved project: parameters at their defaults (the caller sets the saved
    // values) and the flat sequence data set up again (SEQUENCE_RESETUP).
    EffectInstance& OpenInstance(Layer& layer, PF_Handle flatSequenceData, CallResult* result = nullptr);
    EffectInstance& DuplicateInstance(EffectInstance& original, CallResult* result = nullptr);
    CallResult RemoveInstance(EffectInstance& instance);
    CallResult SequenceSetup(EffectInstance& instance);
    CallResult SequenceSetdown(EffectInstance& instance);
    // Saving a project: the instance's sequence data becomes its flat form (the effect disposes the
    // unflat data).
    CallResult SequenceFlatten(EffectInstance& instance);
    // Copying an instance: a flat copy of its sequence data, which the caller owns; the instance
    // keeps its data. Where the call fails, no copy is the caller's: one made is freed.
    CallResult GetFlattenedSequenceData(EffectInstance& instance, PF_Handle& flat);
    // Loading a project: the instance's flat sequence data becomes live data again. The host
    // disposes the flat data when the effect hands back other data.
    CallResult SequenceResetup(EffectInstance& instance);
    // The user changed parameter `index` (its value already set in the instance).
    CallResult UserChangedParam(EffectInstance& instance, PF_ParamIndex index);
    // Refused (PF_Err_INVALID_CALLBACK, not sent) unless the effect's global setup set the out
    // flag that asks for it.
    CallResult UpdateParamsUI(EffectInstance& instance);
    // A custom-UI event. For a draw event the host records what the effect draws into `drawing`
    // and, when a canvas is given, paints it there.
    CallResult Event(EffectInstance& instance, PF_EventExtra& extra, std::unique_ptr<Drawing>* drawing = nullptr,
                     Canvas* canvas = nullptr);

    Host& GetHost() const { return mHost; }
    PF_Handle GetGlobalData() const { return mGlobalData; }
    PF_OutFlags GetOutFlags() const { return mOutFlags; }
    const std::list<std::unique_ptr<EffectInstance>>& GetInstances() const { return mInstances; }
    const EffectModule& GetModule() const { return mModule; }
    const std::vector<ParameterDefinition>& GetParameters() const { return mParameters; }
    const PF_CustomUIInfo* GetCustomUI() const { return mHasCustomUI ? &mCustomUI : nullptr; }
    // Progress reported through the input record's callback: (current, total) per report.
    std::vector<std::pair<A_long, A_long>> GetProgress() const;
    // Called with each progress report as it comes, on the thread of the call that reports it.
    void SetProgressListener(std::function<void(A_long current, A_long total)> listener);
    // Called with the result of the global setdown that the destructor sends, where the effect
    // failed or said something then (a failure to save its settings, which it has no other way to
    // tell), so that a program can show it as a host shows a message. Must not throw.
    using SetdownListener = void (*)(const CallResult& result) noexcept;
    void SetSetdownListener(SetdownListener listener) { mSetdownListener = listener; }

    // Adds the entry to the host's log, unless there is no memory left for it.
    void LogQuietly(std::string_view entry) noexcept;

    // Callbacks of the input record.
    void RecordProgress(A_long current, A_long total);
    PF_Err AddParameter(PF_ParamIndex index, const PF_ParamDef& def);
    void RegisterCustomUI(const PF_CustomUIInfo& info);

    // Frees a custom value (of `instance`'s, or a default where it is null); a failure is logged.
    // A value whose disposal meets a shortage of memory is kept, where room was made for it
    // (MakeRoomToKeep), and disposed again later (DisposeKept); without room it is lost.
    void DisposeQuietly(const PF_ParamDef& def, PF_Handle value, const EffectInstance* instance = nullptr);
    void DisposeQuietly(const CustomValues& values, PF_Handle value, const EffectInstance* instance = nullptr);
    // Makes room, now, to keep `count` more values whose disposal meets a shortage; given back by
    // the maker once its values are disposed or kept.
    void MakeRoomToKeep(size_t count);
    void GiveBackRoomToKeep(size_t count) noexcept;
    // Disposes the values kept, each once; those that meet a shortage again are kept still, but
    // for those of `going`, an instance about to be removed, which are lost.
    void DisposeKept(const EffectInstance* going = nullptr) noexcept;

private:
    // A custom value whose disposal met a shortage of memory.
    struct KeptValue {
        const EffectInstance* instance;
        CustomValues values;
        PF_Handle value;
    };

    void FillInData(PF_InData& inData, EffectRefData& ref) const;
    void InitialiseValues(EffectInstance& instance);
    // Frees the defaults of the custom parameters (the effect's objects) while it is loaded.
    void DisposeDefaults();
    void CloseCheckouts(EffectInstance* instance, ParameterCheckouts& checkouts, CallResult& result);

    Host& mHost;
    const EffectModule& mModule;
    PF_Handle mGlobalData = nullptr;
    bool mGlobalSetupDone = false;
    PF_OutFlags mOutFlags = 0;
    std::vector<ParameterDefinition> mParameters;
    PF_CustomUIInfo mCustomUI{};
    bool mHasCustomUI = false;
    std::list<std::unique_ptr<EffectInstance>> mInstances;
    std::mutex mKeptMutex;
    std::vector<KeptValue> mKept; // its capacity holds room for those that may be kept
    size_t mKeptRoom = 0;         // room made and not given back
    mutable std::mutex mProgressMutex;
    std::vector<std::pair<A_long, A_long>> mProgress;
    std::function<void(A_long current, A_long total)> mProgressListener;
    SetdownListener mSetdownListener = nullptr;
    // The effect's calls on the thread that makes the runner (global setup and setdown, buttons) may
    // write the platform stand-ins' stores: an interrupted command leaves none of their partial files.
    std::vector<WatchedPartialFiles> mStandInStores = WatchStandInStores();
};

} // namespace brimlow::host
