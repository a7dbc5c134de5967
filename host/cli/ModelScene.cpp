/*
 * Sets up a composition around the effect and changes it as a user would. The constructor loads
 * the importer, runs the effect's two setup calls, puts the model on a hidden layer and the effect
 * on a solid, and picks that layer as the model. Later parameter changes and button presses find
 * their target by name and tell the effect through UserChangedParam; a failed call is thrown as
 * host::Error.
 */
#include "ModelScene.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/ImportedFootage.h"

#include <cmath>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace brimlow::cli {

namespace {

constexpr double kDuration = 10.0; // seconds

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    size_t begin = 0;
    // `<=` lets a last pass run on an empty piece, so that empty text and a trailing comma fail to
    // parse and the whole list is refused: "1,2" gives two numbers, "1," gives none.
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        double value = 0.0;
        const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, value);
        // The number must fill its piece: "5px" stops at the p and is refused, and so is "1, 2"
        // for the space.
        if (error != std::errc() || stop != text.data() + end)
            return {};
        numbers.push_back(value);
        begin = end + 1;
    }
    return numbers;
}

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
    // The parameters must be set up before FindParameter can search them further down.
    Checked(mRunner.ParamsSetup(), "The effect's parameter setup");

    host::Project& project = mHost.GetProject();
    mComp = &project.AddComp("Brimlow", width, height, kDuration);
    host::Footage& footage = project.NewFootage(host::ImportedFootage::Import(mHost, model));
    host::Item& item = project.AddFootageToProject(footage, &project.GetRootFolder());
    host::Layer& modelLayer = project.AddLayer(*mComp, item);
    // The layer serves as the source the effect reads, so its own picture is switched off.
    modelLayer.SetFlag(AEGP_LayerFlag_VIDEO_ACTIVE, false);
    modelLayer.SetTimes(0.0, kDuration, 0.0);
    host::Layer& effectLayer = project.AddSolidLayer(*mComp, "Brimlow");
    effectLayer.SetTimes(0.0, kDuration, 0.0);
    mInstance = &mRunner.AddInstance(effectLayer);

    const PF_ParamIndex slot = FindParameter("1 Model");
    mInstance->layerIds.at(static_cast<size_t>(slot)) = modelLayer.GetId();
    const host::CallResult check = Checked(mRunner.UserChangedParam(*mInstance, slot), "Choosing the model");
    // The effect refuses a model by setting the layer choice back to 0 while the call itself
    // succeeds, so the error check above does not catch it.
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
        // The count goes down on matches alone, so 2 finds the second parameter of that name; 0
        // finds none.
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

void ModelScene::SetParameter(const std::string& assignment)
{
    // Splits at the first equals sign, so a value may hold more of them but a name cannot.
    const size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    const std::string text = assignment.substr(equals + 1);
    const PF_ParamIndex index = FindParameter(name);
    if (index < 0)
        throw host::Error(fmt::format("The effect has no parameter \"{}\"", name));
    // A reference into the instance: the cases below write in place, before the effect is told of
    // the change.
    PF_ParamDef& value = mInstance->values.at(static_cast<size_t>(index));
    const std::vector<double> numbers = Numbers(text);
    const auto wrong = [&] { return host::Error(fmt::format("\"{}\" cannot take the value \"{}\"", name, text)); };
    switch (value.param_type) {
    case PF_Param_CHECKBOX:
        if (text != "on" && text != "off" && text != "true" && text != "false" && text != "1" && text != "0")
            throw wrong();
        value.u.bd.value = text == "on" || text == "true" || text == "1";
        break;
    case PF_Param_FLOAT_SLIDER:
        if (numbers.size() != 1)
            throw wrong();
        value.u.fs_d.value = numbers[0];
        break;
    case PF_Param_SLIDER:
        if (numbers.size() != 1)
            throw wrong();
        value.u.sd.value = static_cast<A_long>(std::lround(numbers[0]));
        break;
    case PF_Param_ANGLE:
        if (numbers.size() != 1)
            throw wrong();
        // 16.16 fixed point: 45.5 degrees are stored as 2981888.
        value.u.ad.value = static_cast<PF_Fixed>(std::lround(numbers[0] * 65536.0));
        break;
    case PF_Param_POPUP:
        // Choices count from 1; a fraction within the range is cut off, so 2.7 picks 2.
        if (numbers.size() != 1 || numbers[0] < 1 || numbers[0] > value.u.pd.num_choices)
            throw wrong();
        value.u.pd.value = static_cast<A_long>(numbers[0]);
        break;
    case PF_Param_POINT_3D:
        if (numbers.size() != 3)
            throw wrong();
        value.u.point3d_d.x_value = numbers[0];
        value.u.point3d_d.y_value = numbers[1];
        value.u.point3d_d.z_value = numbers[2];
        break;
    default:
        throw host::Error(fmt::format("\"{}\" cannot be set from the command line", name));
    }
    Checked(mRunner.UserChangedParam(*mInstance, index), fmt::format("Setting \"{}\"", name));
}

void ModelScene::AddCamera(const glm::dvec3& position, const glm::dvec3& pointOfInterest, double zoom)
{
    host::Layer& camera = mHost.GetProject().AddCameraLayer(*mComp, "Camera");
    camera.SetTimes(0.0, kDuration, 0.0);
    AEGP_StreamVal2 value{};
    value.three_d = {position.x, position.y, position.z};
    camera.GetStream(AEGP_LayerStream_POSITION)->SetValue(value);
    value.three_d = {pointOfInterest.x, pointOfInterest.y, pointOfInterest.z};
    // A camera keeps its point of interest in the anchor point stream.
    camera.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(value);
    // The value is a union, so it is cleared of the point before the zoom is written.
    value = {};
    value.one_d = zoom;
    camera.GetStream(AEGP_LayerStream_ZOOM)->SetValue(value);
}

} // namespace brimlow::cli
