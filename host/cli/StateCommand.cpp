// brimlow state: the plug-in state the effect would draw with, for a fresh effect instance (every
// parameter at its default) on a layer of a composition with the camera and lights asked for.
// The effect runs inside this program, over the headless host, as in a smart render.
#include "Command.h"

#include "BrimlowHost/EffectInstance.h"
#include "BrimlowHost/Host.h"
#include "BrimlowHost/Project.h"

#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/ParameterPacker.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/PluginBase.h"
#include "PluginBase/PluginState.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <map>

extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra);

namespace brimlow::cli {

namespace {

constexpr A_u_long kTimeScale = 30;

struct StateOptions {
    bool json = false;
    double seconds = 0.0;
    A_long width = 1920;
    A_long height = 1080;
    std::string camera = "none";
    std::vector<std::string> lights;
};

// The described defaults at any time: a fresh instance has no keyframes.
class DefaultsAtAnyTime final : public qe::ParameterTemporalValueGetter {
public:
    explicit DefaultsAtAnyTime(const qe::ParametersManagerBase& manager)
        : ParameterTemporalValueGetter(manager, {}), mDefaults(manager.GetDefaultValuesGetter())
    {
    }

protected:
    int32_t DoGetInt(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetInt(d.mDescriptionIndex);
    }
    double DoGetDouble(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetRawDouble(d.mDescriptionIndex);
    }
    glm::vec2 DoGetVec2(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetRawVec2(d.mDescriptionIndex);
    }
    glm::vec3 DoGetVec3(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetRawVec3(d.mDescriptionIndex);
    }
    bool DoGetBool(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetBool(d.mDescriptionIndex);
    }
    std::filesystem::path DoGetFilePath(const qe::ParameterDescription&, const qe::ClipTime&) const override
    {
        return {};
    }
    int32_t DoGetEnumValue(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetEnumValue(d.mDescriptionIndex);
    }
    std::string DoGetCustomString(const qe::ParameterDescription& d, const qe::ClipTime&) const override
    {
        return mDefaults.GetCustomString(d.mDescriptionIndex);
    }

private:
    const qe::ParameterCurrentValueGetter& mDefaults;
};

bool ParseOptions(Context& context, StateOptions& options)
{
    const auto& args = context.args;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--time" && hasValue) {
            const std::string& text = args[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.seconds);
            if (error != std::errc() || end != text.data() + text.size() || !(options.seconds >= 0.0)) {
                context.err << fmt::format("brimlow state: --time takes seconds, not '{}'\n", text);
                return false;
            }
        } else if (arg == "--size" && hasValue) {
            const std::string& text = args[++i];
            if (std::sscanf(text.c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
                options.height <= 0) {
                context.err << fmt::format("brimlow state: --size takes WIDTHxHEIGHT, not '{}'\n", text);
                return false;
            }
        } else if (arg == "--camera" && hasValue) {
            options.camera = args[++i];
        } else if (arg == "--light" && hasValue) {
            options.lights.push_back(args[++i]);
        } else {
            context.err << fmt::format("brimlow state: unexpected argument '{}'\n", arg);
            return false;
        }
    }
    return true;
}

// The composition: the effect's layer, then the camera and lights on top, with the host's
// defaults (a camera looks at the composition's centre from the front, lights shine on it).
bool BuildComposition(Context& context, const StateOptions& options, host::Project& project, host::EffectInstance& instance)
{
    static const std::map<std::string, AEGP_CameraType> cameras = {
        {"perspective", AEGP_CameraType_PERSPECTIVE}, {"orthographic", AEGP_CameraType_ORTHOGRAPHIC}};
    static const std::map<std::string, AEGP_LightType> lights = {{"parallel", AEGP_LightType_PARALLEL},
                                                                 {"spot", AEGP_LightType_SPOT},
                                                                 {"point", AEGP_LightType_POINT},
                                                                 {"ambient", AEGP_LightType_AMBIENT}};
    const double duration = std::max(10.0, options.seconds + 1.0);
    host::Comp& comp = project.AddComp("Main", options.width, options.height, duration, kTimeScale);
    instance.layer = &project.AddSolidLayer(comp, "Brimlow");
    instance.layer->SetTimes(0.0, duration, 0.0);
    if (options.camera != "none") {
        const auto found = cameras.find(options.camera);
        if (found == cameras.end()) {
            context.err << fmt::format("brimlow state: unknown camera '{}' (none, perspective, orthographic)\n",
                                       options.camera);
            return false;
        }
        project.AddCameraLayer(comp, "Camera", found->second).SetTimes(0.0, duration, 0.0);
    }
    for (const std::string& light : options.lights) {
        const auto found = lights.find(light);
        if (found == lights.end()) {
            context.err << fmt::format("brimlow state: unknown light '{}' (parallel, spot, point, ambient)\n", light);
            return false;
        }
        project.AddLightLayer(comp, light, found->second).SetTimes(0.0, duration, 0.0);
    }
    return true;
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

int RunState(Context& context)
{
    StateOptions options;
    if (!ParseOptions(context, options))
        return kExitUsage;
    host::Host host;
    host::EffectInstance instance;
    if (!BuildComposition(context, options, host.GetProject(), instance))
        return kExitUsage;
    host::EffectRefData ref{nullptr, &instance};
    PF_InData inData{};
    inData.pica_basicP = host.GetBasicSuite();
    inData.effect_ref = reinterpret_cast<PF_ProgPtr>(&ref);
    inData.appl_id = host.GetSettings().applicationId;
    inData.downsample_x = PF_RationalScale{1, 1};
    inData.downsample_y = PF_RationalScale{1, 1};
    inData.width = options.width;
    inData.height = options.height;
    inData.time_scale = kTimeScale;
    inData.time_step = 1;
    inData.current_time = static_cast<A_long>(std::lround(options.seconds * kTimeScale));

    PF_OutData setupOut{};
    if (EffectMain(PF_Cmd_GLOBAL_SETUP, &inData, &setupOut, nullptr, nullptr, nullptr) != PF_Err_NONE) {
        context.err << fmt::format("brimlow state: global setup failed: {}\n", setupOut.return_msg);
        return kExitFailure;
    }
    inData.global_data = setupOut.global_data;
    int result = kExitOk;
    {
        PF_OutData outData{};
        const qe::ThreadContextGuard call(PF_Cmd_SMART_RENDER, &inData, &outData, nullptr, nullptr);
        try {
            qe::PluginBase& plugin = qe::GetPluginBase();
            const qe::ParametersManagerBase& manager = *plugin.GetParametersManagerBase();
            const DefaultsAtAnyTime temporal(manager);
            using Type = qe::PluginStatePart::Type;
            const qe::PluginState state =
                plugin.MakeState(manager.GetDefaultValuesGetter(), temporal,
                                 {Type::Camera, Type::Lights, Type::PackedParameters, Type::PreDraw, Type::Draw,
                                  Type::DrawBinary});
            const nlohmann::json json = state.MakeUnpacker().DumpJson(manager.GetParameterPacker());
            if (options.json)
                context.out << json.dump(2) << "\n";
            else
                PrintSummary(context.out, json, manager.GetParameterPacker());
        } catch (const std::exception& error) {
            context.err << fmt::format("brimlow state: {}\n", error.what());
            result = kExitFailure;
        }
    }
    PF_OutData setdownOut{};
    EffectMain(PF_Cmd_GLOBAL_SETDOWN, &inData, &setdownOut, nullptr, nullptr, nullptr);
    return result;
}

} // namespace

extern const Command kStateCommand;
const Command kStateCommand{
    "state",
    "brimlow state [--json] [--time SECONDS] [--size WxH] [--camera none|perspective|orthographic] "
    "[--light parallel|spot|point|ambient]...",
    "print the plug-in state a fresh effect instance draws with: camera, lights and every pack", &RunState};

} // namespace brimlow::cli
