// brimlow state: the plug-in state the effect draws with, made by a real effect instance at the
// time and layer size asked for: a fresh instance on a layer of a composition with the camera and
// lights asked for, or the effect of a project (--project FILE). The effect runs inside this
// program, over the headless host, in a smart-render call on the instance.
#include "CommandLine.h"
#include "LinkedEffect.h"
#include "OutputFiles.h"
#include "ProjectOptions.h"

#include "BrimlowHost/modules/EffectModule.h"
#include "BrimlowHost/render/EffectRunner.h"
#include "BrimlowHost/Error.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/PrintableText.h"
#include "BrimlowHost/project/ParameterValues.h"
#include "BrimlowHost/project/Project.h"
#include "BrimlowHost/project/ProjectFile.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/PluginState.h"

#include <BoundedJson/BoundedJson.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <new>
#include <sstream>

namespace brimlow::cli {

namespace {

// The frame rate of the composition made without a project.
constexpr double kFrameRate = 30.0;

struct StateOptions {
    std::filesystem::path project;
    InstanceChoice choice; // the effect's instance in the project; none: the first
    bool json = false;
    double seconds = 0.0;
    ImageSize size;
    std::string camera = "none";
    std::vector<std::string> lights;
    std::filesystem::path importer;
};

int RunState(Context& context, const StateOptions& options);

// brimlow state [--project FILE ...] ...
Work DefineState(CommandLine& line)
{
    auto options = std::make_shared<StateOptions>();
    line.Flag("--json", options->json, "print the whole state as JSON instead of a summary");
    line.Option("--time", Seconds(options->seconds),
                "the time of the state, in composition seconds: from 0 to before the composition's end");
    line.Option("--size", Size(options->size, host::kLargestComposition), "the layer's size, without a project");
    line.Option("--camera", Choice(options->camera, {"none", "perspective", "orthographic"}),
                "the composition's camera, without a project");
    line.Option("--light", Choices(options->lights, {"parallel", "spot", "point", "ambient"}),
                "a light of the composition, without a project");
    AddProjectOptions(line, options->project, options->choice);
    line.ImporterLibrary(options->importer);
    line.UsesLinkedEffect();
    line.Excludes("--project", {"--size", "--camera", "--light"});
    line.Example("brimlow state --camera perspective --light point --time 1.5");
    return [options](Context& context) { return RunState(context, *options); };
}

// The composition as a project: the effect's layer, then the camera and lights on top, with the
// host's defaults (a camera looks at the composition's centre from the front, lights shine on it).
nlohmann::json CompositionProject(const StateOptions& options)
{
    nlohmann::json layers = nlohmann::json::array(); // from the top
    for (const std::string& light : options.lights)
        layers.insert(layers.begin(), nlohmann::json{{"name", light}, {"type", "light"}, {"lightType", light}});
    if (options.camera != "none")
        layers.push_back({{"name", "Camera"}, {"type", "camera"}, {"cameraType", options.camera}});
    layers.push_back({{"name", "Brimlow"}, {"type", "solid"}, {"effect", nlohmann::json::object()}});
    return nlohmann::json{{"compositions",
                           {{{"name", "Main"},
                             {"width", options.size.width},
                             {"height", options.size.height},
                             {"frameRate", kFrameRate},
                             {"duration", std::max(10.0, options.seconds + 1.0)},
                             {"layers", std::move(layers)}}}}};
}

// Camera, lights and the packs in their part order.
void PrintSummary(std::ostream& out, const nlohmann::json& state, const qe::ParameterPacker& packer)
{
    out << fmt::format("{:<20}{}\n", "Camera",
                       state.at("NeedCamera").get<bool>() ? state.at("Camera").at("CameraType").dump() : "not used");
    out << fmt::format("{:<20}{}\n", "Lights",
                       state.at("NeedLights").get<bool>() ? std::to_string(state.at("Lights").size()) : "not used");
    const nlohmann::json& packs = state.at("PackedParameters");
    out << fmt::format("{:<20}{}\n", "Packs", packs.size());
    for (const std::string& name : packer.GetPackNames()) {
        out << fmt::format("  {:<18}{} bytes, {} members\n", name, packer.GetPack(name).mSizeInBytes,
                           packs.at(name).size());
    }
}

// JSON text with the control characters JSON lets its strings hold as they are (DEL and the C1
// controls) written as escapes ("\u009b"): the same JSON, which the program's output, escaping
// what would reach a terminal raw (PrintableOutput.h), prints unchanged.
std::string EscapedControls(const std::string& json)
{
    std::string escaped;
    escaped.reserve(json.size());
    for (size_t at = 0; at < json.size(); ++at) {
        const auto byte = static_cast<unsigned char>(json[at]);
        const auto next = at + 1 < json.size() ? static_cast<unsigned char>(json[at + 1]) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            escaped += fmt::format("\\u{:04x}", next);
            ++at;
        } else {
            escaped += json[at];
        }
    }
    return escaped;
}

// What the state call leaves for the command: the text to print, or the effect's error.
struct StateOutput {
    bool json = false;
    std::string text;
};
StateOutput gStateOutput;

// Runs inside a smart-render call on the instance, as the effect's own code: the plug-in's value
// readers check the instance's parameters out at the call's time.
PF_Err MakeStateInCall(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef*,
                       void* extra)
{
    const qe::ThreadContextGuard call(cmd, inData, outData, params, extra);
    try {
        qe::PluginBase& plugin = qe::GetPluginBase();
        const qe::ParametersManagerBase& manager = *plugin.GetParametersManagerBase();
        const auto temporal = plugin.MakeParameterTemporalValueGetter();
        const auto current = plugin.MakeParameterCurrentValueGetter();
        using Type = qe::PluginStatePart::Type;
        const qe::PluginState state = plugin.MakeState(
            *current, *temporal,
            {Type::Camera, Type::Lights, Type::PackedParameters, Type::PreDraw, Type::Draw, Type::DrawBinary});
        // Held where a shortage of memory takes it apart without allocating: it grows with the project.
        const boundedjson::Document json =
            boundedjson::Document::Holding(state.MakeUnpacker().DumpJson(manager.GetParameterPacker()));
        std::ostringstream text;
        if (gStateOutput.json)
            text << EscapedControls(json.Root().dump(2)) << "\n";
        else
            PrintSummary(text, json.Root(), manager.GetParameterPacker());
        gStateOutput.text = text.str();
        return PF_Err_NONE;
    } catch (const std::bad_alloc&) { // answered as the host's calls answer one
        return PF_Err_OUT_OF_MEMORY;
    } catch (const std::exception& error) {
        std::snprintf(outData->return_msg, sizeof(outData->return_msg), "%s", error.what());
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

int RunState(Context& context, const StateOptions& options)
{
    // The effect linked into this program, so that the state can be asked of its own objects.
    const host::EffectModule module = LinkedEffect();
    EffectSession session(module, options.importer);
    host::EffectInstance* instance = nullptr;
    if (!options.project.empty()) {
        instance = &session.OpenProject(options.project, options.choice);
    } else {
        session.OpenProject(CompositionProject(options), "the composition asked for");
        instance = &session.FindInstance({});
    }
    CheckTimeInComposition(options.seconds, instance->layer->GetComp());
    RefuseOutputsOverInputs(context, {}, SceneInputs(session, options.project));
    host::EffectRunner& runner = session.runner;

    // The effect is called at its layer's own time in the host's units, as a render at that
    // composition time calls it, so that both see the same values and the load check of a layer's
    // start covers both.
    const A_long time = host::CallTime(options.seconds - instance->layer->GetOffset(), host::kCallTimeScale);
    host::CallOptions call{.instance = instance, .main = &MakeStateInCall};
    call.prepare = [time](PF_InData& inData) { inData.current_time = time; };
    gStateOutput = StateOutput{.json = options.json};
    const host::CallResult result = runner.Call(PF_Cmd_SMART_RENDER, call);
    if (result.IsShortOfMemory())
        throw std::bad_alloc(); // the program's one line for a shortage
    if (result.error != PF_Err_NONE) {
        context.err << fmt::format("brimlow state: {}\n", host::PrintableText(result.message, std::string::npos));
        return kExitFailure;
    }
    context.out << gStateOutput.text;
    return kExitOk;
}

} // namespace

extern const Command kStateCommand;
const Command kStateCommand{
    "state", "print the plug-in state an effect instance draws with at a time: camera, lights and every pack",
    &DefineState};

} // namespace brimlow::cli
