#pragma once

// The probe effect (ProbePlugin.h) loaded by the headless host as the compositing host loads an
// effect, with a 640 x 360 composition holding a camera, a light and the effect on the solid
// layer "Splats". Inside() runs a test's code inside a host call on the instance.
#include "ProbePlugin.h"

#include "support/Flavour.h"

#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/render/EffectRunner.h"

#include "PluginBase/Parameters/ParametersManagerBase.h"

#include "ae/Registration.h"

#include <gtest/gtest.h>

#include <string>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);
extern "C" PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr);

namespace brimlow::test {

class HostBridgeTest : public ::testing::Test {
protected:
    HostBridgeTest()
    {
        Probe() = {};
        host::Project& project = mHost.GetProject();
        mComp = &project.AddComp("Main", 640, 360);
        project.AddCameraLayer(*mComp, "Camera");
        project.AddLightLayer(*mComp, "Key", AEGP_LightType_POINT);
        mEffectLayer = &project.AddSolidLayer(*mComp, "Splats");
        EXPECT_EQ(mRunner.GlobalSetup().error, PF_Err_NONE);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        mInstance = &mRunner.AddInstance(*mEffectLayer);
        mHost.GetLog().Clear();
    }
    ~HostBridgeTest() override { Probe() = {}; }

    // Runs `body` inside a host call on the instance (the about command), where the effect's code
    // runs; what it throws reaches the host as the effect's failures do.
    host::CallResult Inside(std::function<void(qe::PluginBase&)> body)
    {
        Probe().about = std::move(body);
        host::CallResult result = mRunner.Call(PF_Cmd_ABOUT, host::CallOptions{.instance = mInstance});
        Probe().about = nullptr;
        return result;
    }

    // The host index of the parameter the effect named so.
    PF_ParamIndex HostIndex(const std::string& name) const
    {
        const auto& parameters = mRunner.GetParameters();
        for (size_t index = 0; index < parameters.size(); ++index)
            if (name == parameters[index].def.name)
                return static_cast<PF_ParamIndex>(index);
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    // The description index of a host parameter; inside a call.
    static int32_t DescriptionIndex(PF_ParamIndex hostIndex)
    {
        return qe::GetPluginBase().GetParametersManagerBase()->GetDescriptionByParameterIndex(hostIndex).mDescriptionIndex;
    }

    host::Host mHost;
    host::EffectModule mModule{&PluginDataEntryFunction, &EffectMain,
                               host::ReadRegistrationData(std::string(brimlow::test::FlavourDir()) + "/lib/Brimlow.json")};
    host::EffectRunner mRunner{mHost, mModule};
    host::Comp* mComp = nullptr;
    host::Layer* mEffectLayer = nullptr;
    host::EffectInstance* mInstance = nullptr;
};

} // namespace brimlow::test
