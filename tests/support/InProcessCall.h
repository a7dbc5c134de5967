#pragma once

// A host call made inside the test process: a headless host, fresh input and output records and the
// framework's thread context for them, so that framework code runs as inside EffectMain.

#include "BrimlowHost/project/EffectInstance.h"
#include "BrimlowHost/Host.h"

#include "PluginBase/AE/ThreadContext.h"

#include <memory>
#include <utility>
#include <vector>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace brimlow::test {

class InProcessCall {
public:
    explicit InProcessCall(PF_Cmd cmd = PF_Cmd_ABOUT, void* extra = nullptr)
    {
        mInData.pica_basicP = mHost.GetBasicSuite();
        mInData.downsample_x = PF_RationalScale{1, 1};
        mInData.downsample_y = PF_RationalScale{1, 1};
        mInData.inter.progress = &RecordProgress;
        mInData.effect_ref = reinterpret_cast<PF_ProgPtr>(&mRef);
        mInData.appl_id = mHost.GetSettings().applicationId;
        mGuard = std::make_unique<qe::ThreadContextGuard>(cmd, &mInData, &mOutData, nullptr, extra);
    }
    ~InProcessCall()
    {
        mGuard.reset();
        if (mGlobalData != nullptr) {
            PF_InData inData = mInData;
            inData.global_data = mGlobalData;
            PF_OutData outData{};
            EffectMain(PF_Cmd_GLOBAL_SETDOWN, &inData, &outData, nullptr, nullptr, nullptr);
        }
    }

    // Runs the effect's global setup in this process, so that the plug-in object of this call exists
    // (qe::GetPluginBase()); global setdown runs when the call ends.
    void SetUpPlugin()
    {
        PF_InData inData = mInData;
        PF_OutData outData{};
        EffectMain(PF_Cmd_GLOBAL_SETUP, &inData, &outData, nullptr, nullptr, nullptr);
        mGlobalData = outData.global_data;
        mInData.global_data = mGlobalData;
    }

    // Makes the call's effect an instance on `layer`.
    void AttachTo(host::Layer& layer) { mInstance.layer = &layer; }

    host::Host& GetHost() { return mHost; }
    host::EffectInstance& GetInstance() { return mInstance; }
    PF_InData& GetInData() { return mInData; }
    PF_OutData& GetOutData() { return mOutData; }
    std::string GetMessage() const { return mOutData.return_msg; }
    bool IsErrorShown() const { return (mOutData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }
    static std::vector<std::pair<A_long, A_long>>& GetProgress()
    {
        static std::vector<std::pair<A_long, A_long>> progress;
        return progress;
    }

private:
    static PF_Err RecordProgress(PF_ProgPtr, A_long current, A_long total)
    {
        GetProgress().emplace_back(current, total);
        return PF_Err_NONE;
    }

    host::Host mHost;
    host::EffectInstance mInstance;
    host::EffectRefData mRef{nullptr, &mInstance};
    PF_InData mInData{};
    PF_OutData mOutData{};
    PF_Handle mGlobalData = nullptr;
    std::unique_ptr<qe::ThreadContextGuard> mGuard;
};

} // namespace brimlow::test
