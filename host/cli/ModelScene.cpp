#include "ModelScene.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ImportedFootage.h"

#include <fmt/format.h>

namespace brimlow::cli {

namespace {

host::CallResult Checked(host::CallResult result, std::string_view what)
{
    if (result.error != PF_Err_NONE)
        throw host::Error(fmt::format("{} failed: {}", what, result.message));
    return result;
}

} // namespace

ModelScene::ModelScene(const std::filesystem::path& effectLibrary, const std::filesystem::path& importerLibrary,
                       const std::filesystem::path& model, A_long width, A_long height)
    : mModule(effectLibrary)
    , mRunner(mHost, mModule)
{
    mHost.GetInputModules().LoadImporter(importerLibrary);
    Checked(mRunner.GlobalSetup(), "The effect's global setup");
    Checked(mRunner.ParamsSetup(), "The effect's parameter setup");

    host::Project& project = mHost.GetProject();
    mComp = &project.AddComp("Brimlow", width, height);
    host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(mHost, model));
    host::Item& item = project.AddFootageToProject(footage, &project.GetRootFolder());
    host::Layer& modelLayer = project.AddLayer(*mComp, item);
    modelLayer.SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    mInstance = &mRunner.AddInstance(project.AddSolidLayer(*mComp, "Brimlow"));

    const PF_ParamIndex slot = FindParameter("1 Model");
    mInstance->layerIds.at(static_cast<size_t>(slot)) = modelLayer.GetId();
    const host::CallResult check = Checked(mRunner.UserChangedParam(*mInstance, slot), "Choosing the model");
    if (mInstance->layerIds.at(static_cast<size_t>(slot)) == 0)
        throw host::Error(check.message.empty() ? fmt::format("The effect refused the model {}", model.string())
                                                : check.message);
}

PF_ParamIndex ModelScene::FindParameter(const std::string& name, int occurrence) const
{
    const auto& parameters = mRunner.GetParameters();
    for (size_t index = 0; index < parameters.size(); ++index) {
        const auto& parameter = parameters[index];
        const bool named = name == parameter.def.name ||
                           (parameter.def.param_type == PF_Param_BUTTON && name == parameter.names);
        if (named && --occurrence == 0)
            return static_cast<PF_ParamIndex>(index);
    }
    return -1;
}

host::CallResult ModelScene::Press(const std::string& button, int occurrence)
{
    const PF_ParamIndex index = FindParameter(button, occurrence);
    if (index < 0)
        throw host::Error(fmt::format("The effect has no button \"{}\"", button));
    return Checked(mRunner.UserChangedParam(*mInstance, index), fmt::format("Pressing \"{}\"", button));
}

} // namespace brimlow::cli
