#pragma once

// The effect loaded by the headless host as the compositing host loads it, with the importer, a
// composition of 1920 x 1080 and one instance of the effect on the layer "Splats".

#include "support/Flavour.h"
#include "support/TempFolder.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/modules/ImportedFootage.h"
#include "BrimlowHost/project/Project.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <cstring>
#include <string>

namespace brimlow::test {

// The bytes of a plain model of `count` splats of degree 0 on a line along x, 0.01 file units apart.
inline std::string LineModel(size_t count)
{
    std::string bytes = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(count) + "\n";
    for (const char* property : {"x", "y", "z", "f_dc_0", "f_dc_1", "f_dc_2", "opacity", "scale_0", "scale_1",
                                 "scale_2", "rot_0", "rot_1", "rot_2", "rot_3"})
        bytes += std::string("property float ") + property + "\n";
    bytes += "end_header\n";
    for (size_t i = 0; i < count; ++i) {
        const float row[14] = {0.01f * static_cast<float>(i), 0, 0, 1, 0, 0, 5, -5, -5, -5, 1, 0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(row), sizeof(row));
    }
    return bytes;
}

class EffectInHost : public ::testing::Test {
protected:
    EffectInHost()
    {
        // The clipboard and the settings of this test only.
        setenv("BRIMLOW_STANDIN_ROOT", (mFolder.Path() / "standins").c_str(), 1);
        mHost.GetInputModules().LoadImporter(brimlow::test::QuillaryLibrary());
        const host::CallResult setup = mRunner.GlobalSetup();
        EXPECT_EQ(setup.error, PF_Err_NONE);
        mVersion = static_cast<uint32_t>(setup.out.my_version);
        EXPECT_EQ(mRunner.ParamsSetup().error, PF_Err_NONE);
        mComp = &mHost.GetProject().AddComp("Main", 1920, 1080);
        mEffectLayer = &mHost.GetProject().AddSolidLayer(*mComp, "Splats");
        mInstance = &mRunner.AddInstance(*mEffectLayer);
        mHost.GetLog().Clear();
    }

    // The host index of the parameter the effect named so (a button by its text); the buttons of
    // the model groups share their texts, so `occurrence` picks model n's.
    PF_ParamIndex HostIndex(const std::string& name, int occurrence = 1) const
    {
        const auto& parameters = mRunner.GetParameters();
        for (size_t index = 0; index < parameters.size(); ++index)
            if ((name == parameters[index].def.name ||
                 (parameters[index].def.param_type == PF_Param_BUTTON && name == parameters[index].names)) &&
                --occurrence == 0)
                return static_cast<PF_ParamIndex>(index);
        ADD_FAILURE() << "no parameter " << name;
        return 0;
    }

    PF_ParamDef& Value(const std::string& name) { return mInstance->values.at(static_cast<size_t>(HostIndex(name))); }
    host::Stream& ParameterStream(const std::string& name)
    {
        return *mInstance->parameterStreams.at(static_cast<size_t>(HostIndex(name)));
    }

    // Imports a file through the importer and adds its footage to the composition as a layer.
    host::Layer& ImportLayer(const std::filesystem::path& file)
    {
        host::Project& project = mHost.GetProject();
        host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(mHost, file));
        host::Item& item = project.AddFootageToProject(footage, &project.GetRootFolder());
        return project.AddLayer(*mComp, item);
    }

    // Chooses a layer in model n's file parameter, as the user does, and reports the change.
    host::CallResult ChooseModel(int model, const host::Layer* layer)
    {
        const PF_ParamIndex index = HostIndex(std::to_string(model) + " Model");
        mInstance->layerIds.at(static_cast<size_t>(index)) = layer != nullptr ? layer->GetId() : 0;
        return mRunner.UserChangedParam(*mInstance, index);
    }

    AEGP_LayerIDVal ChosenLayer(int model) const
    {
        return mInstance->layerIds.at(static_cast<size_t>(HostIndex(std::to_string(model) + " Model")));
    }

    host::CallResult Press(const std::string& button, int model = 1)
    {
        return mRunner.UserChangedParam(*mInstance, HostIndex(button, model));
    }

    std::vector<std::string> Log() { return mHost.GetLog().GetEntries(); }

    // A plain model of `count` splats of degree 0 on a line along x, 0.01 file units apart.
    std::filesystem::path WriteModel(const std::string& name, size_t count) { return mFolder.Write(name, LineModel(count)); }

    TempFolder mFolder{"brimlow-effect"};
    host::Host mHost;
    host::EffectModule mModule{EffectLibrary()};
    host::EffectRunner mRunner{mHost, mModule};
    host::Comp* mComp = nullptr;
    host::Layer* mEffectLayer = nullptr;
    host::EffectInstance* mInstance = nullptr;
    uint32_t mVersion = 0; // what the effect declared at global setup
};

} // namespace brimlow::test
