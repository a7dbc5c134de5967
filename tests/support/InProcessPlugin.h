#pragma once

// The effect's plug-in object made by its own global setup inside the test process, for framework
// code that needs the plug-in of the current call (host object wrappers, dialogs). Global setdown
// runs when the object is destroyed.

#include "support/InProcessCall.h"

#include <stdexcept>
#include <string>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace brimlow::test {

class InProcessPlugin {
public:
    // Sets up the plug-in and gives its global data to `call`, whose host it uses.
    explicit InProcessPlugin(InProcessCall& call)
        : mCall(call)
    {
        PF_InData inData = call.GetInData();
        PF_OutData outData{};
        if (EffectMain(PF_Cmd_GLOBAL_SETUP, &inData, &outData, nullptr, nullptr, nullptr) != PF_Err_NONE)
            throw std::runtime_error(std::string("global setup failed: ") + outData.return_msg);
        call.GetInData().global_data = outData.global_data;
    }
    ~InProcessPlugin()
    {
        PF_InData inData = mCall.GetInData();
        PF_OutData outData{};
        EffectMain(PF_Cmd_GLOBAL_SETDOWN, &inData, &outData, nullptr, nullptr, nullptr);
        mCall.GetInData().global_data = nullptr;
    }
    InProcessPlugin(const InProcessPlugin&) = delete;
    InProcessPlugin& operator=(const InProcessPlugin&) = delete;

private:
    InProcessCall& mCall;
};

} // namespace brimlow::test
