#pragma once

// A host call made inside the test process: a headless host, fresh input and output records and the
// framework's thread context for them, so that framework code runs as inside EffectMain.

#include "BrimlowHost/Host.h"

#include "PluginBase/AE/ThreadContext.h"

#include <memory>

namespace brimlow::test {

class InProcessCall {
public:
    explicit InProcessCall(PF_Cmd cmd = PF_Cmd_ABOUT, void* extra = nullptr)
    {
        mInData.pica_basicP = mHost.GetBasicSuite();
        mInData.downsample_x = PF_RationalScale{1, 1};
        mInData.downsample_y = PF_RationalScale{1, 1};
        mGuard = std::make_unique<qe::ThreadContextGuard>(cmd, &mInData, &mOutData, nullptr, extra);
    }
    ~InProcessCall() { mGuard.reset(); }

    host::Host& GetHost() { return mHost; }
    PF_InData& GetInData() { return mInData; }
    PF_OutData& GetOutData() { return mOutData; }
    std::string GetMessage() const { return mOutData.return_msg; }
    bool IsErrorShown() const { return (mOutData.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE) != 0; }

private:
    host::Host mHost;
    PF_InData mInData{};
    PF_OutData mOutData{};
    std::unique_ptr<qe::ThreadContextGuard> mGuard;
};

} // namespace brimlow::test
