#include "QuickLook.h"

#include "Command.h"

#include "BrimlowHost/Error.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/project/ProjectFile.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace brimlow::cli {

namespace {

constexpr const char* kEffectLayer = "Brimlow";

// "1.5" is a number, "1,2,3" a list of numbers; nothing for any other text. "nan" and "inf" are
// texts, which no parameter takes, as a project file cannot hold them either.
std::optional<nlohmann::json> Numbers(const std::string& text)
{
    nlohmann::json numbers = nlohmann::json::array();
    size_t begin = 0;
    while (begin <= text.size()) {
        const size_t end = std::min(text.find(',', begin), text.size());
        double value = 0.0;
        const auto [stop, error] = std::from_chars(text.data() + begin, text.data() + end, value);
        if (error != std::errc() || stop != text.data() + end || !std::isfinite(value))
            return std::nullopt;
        numbers.push_back(value);
        begin = end + 1;
    }
    return numbers.size() == 1 ? numbers[0] : numbers;
}

// A value as the user types it, in the project file's form of values.
nlohmann::json ValueOf(const std::string& text)
{
    if (text == "on" || text == "true")
        return true;
    if (text == "off" || text == "false")
        return false;
    return Numbers(text).value_or(nlohmann::json(text));
}

// "NAME=VALUE" as a message quotes it: one short line, whatever the user typed.
std::string Shown(const std::string& assignment)
{
    return host::PrintableText(assignment);
}

// The parameter's name in "NAME=VALUE".
std::string NameOf(const std::string& assignment)
{
    return assignment.substr(0, assignment.find('='));
}

// Sets the values the user gave, in the order given; a value the parameter cannot take is a usage
// error that quotes the option as it was typed.
void Assign(EffectSession& session, host::EffectInstance& instance, const std::vector<std::string>& assignments)
{
    for (const std::string& assignment : assignments) {
        try {
            host::LoadParameterValue(session.runner, instance, NameOf(assignment),
                                     ValueOf(assignment.substr(assignment.find('=') + 1)));
        } catch (const host::Error& error) {
            throw UsageError(fmt::format("--set '{}': {}", Shown(assignment), error.what()));
        }
    }
}

} // namespace

nlohmann::json QuickLookProject(const QuickLook& look)
{
    nlohmann::json parameters = nlohmann::json::object();
    nlohmann::json layers = nlohmann::json::array();
    nlohmann::json footage = nlohmann::json::array();
    layers.push_back({{"name", kEffectLayer}, {"type", "solid"}, {"effect", {{"parameters", {}}}}});
    if (!look.model.empty()) {
        const std::string name = look.model.filename().string();
        // The project's paths start from the model's folder: where the working folder cannot be
        // found (it was removed), the model's name leads to it from there.
        std::error_code noFolder;
        const std::filesystem::path file = std::filesystem::absolute(look.model, noFolder);
        footage.push_back({{"name", name}, {"file", noFolder ? name : file.string()}});
        layers.push_back({{"name", name}, {"type", "footage"}, {"source", name}, {"video", false}});
        parameters["1 Model"] = name;
    }
    layers[0]["effect"]["parameters"] = std::move(parameters);
    return {{"footage", std::move(footage)},
            {"compositions",
             {{{"name", kEffectLayer},
               {"width", look.width},
               {"height", look.height},
               {"duration", look.duration},
               {"layers", std::move(layers)}}}}};
}

host::EffectInstance& OpenQuickLook(EffectSession& session, const QuickLook& look)
{
    for (const std::string& assignment : look.assignments)
        if (const std::string name = NameOf(assignment); session.FindParameter(name) < 0)
            throw UsageError(fmt::format("--set '{}': the effect has no parameter \"{}\"", Shown(assignment),
                                         host::PrintableText(name)));
    try {
        session.OpenProject(QuickLookProject(look), look.model.empty() ? "the quick look" : look.model);
    } catch (const host::ProjectError& error) {
        throw host::Error(error.GetReason()); // the project is the program's own: its places mean nothing to the user
    }
    host::EffectInstance& instance = session.FindInstance({.layer = kEffectLayer});
    Assign(session, instance, look.assignments);
    if (look.model.empty())
        return instance;

    const auto slot = static_cast<size_t>(session.FindParameter("1 Model"));
    CheckModelChosen(session.runner.UserChangedParam(instance, static_cast<PF_ParamIndex>(slot)), instance, slot,
                     look.model);
    return instance;
}

void CheckModelChosen(const host::CallResult& check, const host::EffectInstance& instance, size_t slot,
                      const std::filesystem::path& model)
{
    PassOnShortage(check);
    if (check.error != PF_Err_NONE)
        throw host::Error(fmt::format("Choosing the model failed: {}", check.message));
    if (instance.layerIds.at(slot) == 0)
        throw host::Error(check.message.empty() ? fmt::format("The effect refused the model {}", model.string())
                                                : check.message);
}

void AddCameraLayer(EffectSession& session, const host::EffectInstance& instance, const glm::dvec3& position,
                    const glm::dvec3& pointOfInterest, double zoom)
{
    host::Comp& comp = instance.layer->GetComp();
    host::Layer& camera = session.host.GetProject().AddCameraLayer(comp, "Camera");
    camera.SetTimes(0.0, comp.GetDuration(), 0.0);
    AEGP_StreamVal2 value{};
    value.three_d = {position.x, position.y, position.z};
    camera.GetStream(AEGP_LayerStream_POSITION)->SetValue(value);
    value.three_d = {pointOfInterest.x, pointOfInterest.y, pointOfInterest.z};
    camera.GetStream(AEGP_LayerStream_ANCHORPOINT)->SetValue(value);
    value = {};
    value.one_d = zoom;
    camera.GetStream(AEGP_LayerStream_ZOOM)->SetValue(value);
}

} // namespace brimlow::cli
