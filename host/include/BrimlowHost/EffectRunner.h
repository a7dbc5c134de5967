#pragma once

#include "BrimlowHost/EffectInstance.h"
#include "BrimlowHost/EffectModule.h"

#include "ae/EffectExtras.h"

#include <functional>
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
};

// Options of one call. `prepare` may change the input record after the host filled it.
struct CallOptions {
    PF_ParamDef** params = nullptr;
    void* extra = nullptr;
    EffectInstance* instance = nullptr;
    std::function<void(PF_InData&)> prepare;
};

// Drives an effect as the host does: fresh input and output records per call, the global data
// kept from global setup and handed back in every later call, messages read after each call and
// logged. Calls may come from several threads at once.
class EffectRunner {
public:
    EffectRunner(Host& host, const EffectModule& module);
    // Sends global setdown when global setup succeeded and no setdown was sent.
    ~EffectRunner();

    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    CallResult Call(PF_Cmd cmd, const CallOptions& options = {});

    CallResult GlobalSetup();
    CallResult GlobalSetdown();
    // Sequence setup of a new instance; the instance keeps the sequence data the effect returns.
    CallResult SequenceSetup(EffectInstance& instance);
    CallResult SequenceSetdown(EffectInstance& instance);

    PF_Handle GetGlobalData() const { return mGlobalData; }
    const EffectModule& GetModule() const { return mModule; }
    // Progress reported through the input record's callback: (current, total) per report.
    std::vector<std::pair<A_long, A_long>> GetProgress() const;

    // Called by the progress callback of the input record.
    void RecordProgress(A_long current, A_long total);

private:
    void FillInData(PF_InData& inData, EffectRefData& ref) const;

    Host& mHost;
    const EffectModule& mModule;
    PF_Handle mGlobalData = nullptr;
    bool mGlobalSetupDone = false;
    mutable std::mutex mProgressMutex;
    std::vector<std::pair<A_long, A_long>> mProgress;
};

} // namespace brimlow::host
