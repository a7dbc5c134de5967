/*
 * Carries out the host's commands for the plug-in. EffectMain sends each command to its handler;
 * global setup runs Init, which registers with the host and creates the renderer, and global
 * setdown runs Cleanup. The parameter handlers wrap the host's parameter array in getters and
 * setters and leave the work to the parameters manager. Those accessors share one spatial scale,
 * taken from the size of the composition. The host's data is reached through InData, OutData and
 * Params, so the methods that use them need a host call in progress.
 */
#include "PluginBase/AE/PluginBaseAE.h"

#include "PluginBase/AE/AEGP/Comp.h"
#include "PluginBase/AE/AEGP/Effect.h"
#include "PluginBase/AE/AEGP/Item.h"
#include "PluginBase/AE/AEGP/Layer.h"
#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Identity.h"
#include "PluginBase/Parameters/AE/ParameterDefinerAE.h"
#include "PluginBase/Parameters/AE/ParameterValueAccessAE.h"
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/Custom/AE/InteractEventsAE.h"
#include "PluginBase/Parameters/ParameterInitialProperties.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"
#include "PluginBase/Render/Render.h"
#include "PluginBase/StringUtils.h"
#include "PluginBase/Version.h"

#include "ae/AEFXSuiteHelpers.h"
#include "ae/AEGPSuiteHandler.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace qe {

PluginBaseAE::PluginBaseAE() = default;

PluginBaseAE::~PluginBaseAE() = default;

// Empty before Init and after Cleanup, when there is no renderer.
std::string PluginBaseAE::GetRenderDescription() const
{
    return mRender ? mRender->GetDescription() : std::string();
}

SpatialValues PluginBaseAE::MakeSceneSpatialValues() const
{
    // Raw spatial values are fractions of the scene: x of its width, y and z of its height.
    const auto [width, height] = GetSceneSize();
    SpatialValues spatial;
    spatial.mUseRelativeScale = true;
    // For a 1920 by 1080 composition the scale is 1/1920, 1/1080 and 1/1080. Depth has no size of
    // its own and goes by the height.
    spatial.mRelativeScale = {static_cast<float>(1.0 / width), static_cast<float>(1.0 / height),
                              static_cast<float>(1.0 / height)};
    return spatial;
}

nlohmann::json PluginBaseAE::DumpParametersJson(int32_t first)
{
    const ParametersManagerBase& manager = *GetParametersManagerBase();
    return manager.DumpJson(ParameterCurrentValueGetterAE(manager, MakeSceneSpatialValues(), Params()), first);
}

UniquePtr<ParameterTemporalValueGetter> PluginBaseAE::MakeParameterTemporalValueGetter()
{
    return MakeUnique<ParameterTemporalValueGetterAE>(*GetParametersManagerBase(), MakeSceneSpatialValues());
}

// Reads values through a temporal getter fixed at the current clip time. The interface handlers
// below read the host's parameter array instead.
UniquePtr<ParameterCurrentValueGetter> PluginBaseAE::MakeParameterCurrentValueGetter()
{
    return MakeUnique<ParameterCurrentValueGetterFromTemporal>(
        *GetParametersManagerBase(), MakeSceneSpatialValues(), MakeParameterTemporalValueGetter(), GetCurrentClipTime());
}

// Gives the size of the composition, not of the layer the effect is on. It asks the host anew at
// each call, so a resized composition is noticed.
std::pair<int32_t, int32_t> PluginBaseAE::GetSceneSize() const
{
    AEGP::Suites suites;
    AEGP::Effect effect = suites.GetEffect();
    AEGP::Comp comp = effect.GetEffectLayer().GetLayerParentComp();
    return comp.GetItemFromComp().GetItemDimensions();
}

void PluginBaseAE::ShowMessage(std::string_view text, MessageType)
{
    WriteInfoMessage(text);
}

bool PluginBaseAE::MessageBoxWaitResult(std::u8string_view message, std::u8string_view title)
{
    AEGP::Suites suites;
    // Without scripting no window can be shown, and the method returns true at once.
    if (!suites.IsScriptingAvailable())
        return true;
    // In the fmt::format pieces a literal brace has to be doubled. The plain literals between them
    // reach the script as written, with single braces.
    const std::string script =
        fmt::format("var w = new Window(\"dialog\", \"{}\", undefined, {{ resizeable : true }})", UTF8AsStrView(title)) +
        "\nw.orientation = \"column\"\nvar h = w.add('edittext {properties: {multiline: true, readonly: true}}')\n"
        "h.minimumSize = [ 600, 400 ]\nh.alignment = [ \"fill\", \"fill\" ]\n" +
        fmt::format("h.text = \"{}\"", AEGP::Suites::EscapeJSON(UTF8AsStrView(message))) +
        "\nw.add(\"button\", undefined, \"OK\")\nw.layout.layout()\n\n// onResize needed on Mac OS X\n"
        "w.onResizing = w.onResize = function() { this.layout.resize(); }\nw.show()\n";
    const std::u8string result = suites.ExecuteScript(StrAsUTF8(script));
    return result.at(0) != u8'1';
}

void PluginBaseAE::StartUndoGroup(const std::string& name)
{
    // A temporary Suites is enough, since the host keeps the open group until EndUndoGroup.
    AEGP::Suites().StartUndoGroup(name);
}

void PluginBaseAE::EndUndoGroup()
{
    AEGP::Suites().EndUndoGroup();
}

void PluginBaseAE::DrawingProgressStart(std::u8string_view, const std::string&)
{
}

void PluginBaseAE::DrawingProgressUpdate(int32_t current, int32_t total)
{
    // The host's answer (a cancel request) is not acted on.
    PF_InData* inData = InData();
    (void)PF_PROGRESS(inData, current, total);
}

void PluginBaseAE::DrawingProgressEnd()
{
}

void PluginBaseAE::RequestForceRedraw()
{
}

bool PluginBaseAE::HasColorPicker() const
{
    return true;
}

glm::vec4 PluginBaseAE::ColorPickerDialog(const glm::vec4& color, std::string_view title) const
{
    const AEFX_SuiteScoper<PF_AppSuite1> appSuite(InData(), kPFAppSuite, kPFAppSuiteVersion1, OutData());
    // The host needs a NUL-terminated title, which a string_view does not promise.
    const std::string titleText(title);
    // The host's pixel starts with alpha, while the vector ends with it: red 1, green 0.5, blue 0
    // and alpha 1 become {1, 1, 0.5, 0}. The return below reverses this by name.
    const PF_PixelFloat sample{color.a, color.r, color.g, color.b};
    PF_PixelFloat picked{};
    const PF_Err err = appSuite->PF_AppColorPickerDialog(titleText.c_str(), &sample, FALSE, &picked);
    // Cancelling is a normal outcome that keeps the old colour. It must be tested before the
    // general check, which would turn it into an exception.
    if (err == PF_Interrupt_CANCEL)
        return color;
    if (err != PF_Err_NONE)
        QE_THROW(err, "Failed to show a color picker dialog.");
    return {picked.red, picked.green, picked.blue, picked.alpha};
}

// Writes into the parameter array of the current host call, as does DoLoadParametersJson.
void PluginBaseAE::DoApplyParametersDefaultValues(int32_t first)
{
    const ParametersManagerBase& manager = *GetParametersManagerBase();
    manager.ApplyDefaultValues(ParameterValueSetterAE(manager, MakeSceneSpatialValues(), Params()), first);
}

void PluginBaseAE::DoLoadParametersJson(const nlohmann::json& json)
{
    const ParametersManagerBase& manager = *GetParametersManagerBase();
    manager.LoadJson(ParameterValueSetterAE(manager, MakeSceneSpatialValues(), Params()), json);
}

bool PluginBaseAE::SupportsCustomInteract() const
{
    return true;
}

bool PluginBaseAE::SupportsOverlay() const
{
    return true;
}

// Runs once per global setup. The id stored in mPluginAEID is what a default-constructed
// AEGP::Suites uses, so registration has to come before any such use.
void PluginBaseAE::Init()
{
    PluginBaseCommon::Init();
    // Premiere does not offer the AEGP interface, so registration is left out there and
    // mPluginAEID keeps its initial value.
    if (InData()->appl_id != PF_ApplId_PREMIERE) {
        QE_CHECK_AE(qe::AEGPSuites().UtilitySuite3()->AEGP_RegisterWithAEGP(
            nullptr, GetPluginName(), &mPluginAEID));
    }
    PF_OutData* outData = OutData();
    // The host reads the version and both sets of flags from the output of global setup.
    outData->my_version = GetPackedVersion();
    outData->out_flags = GetOutFlags();
    outData->out_flags2 = GetOutFlags2();
    // Thread contexts made from now on size their descriptor heaps with the effect's counts.
    const RenderSettings settings = GetRenderSettings();
    mRender = render::Render::Create(render::GAPI::Default);
    mRender->mCbvSrvUavHeapSize = settings.mCbvSrvUavDescriptorCount;
    mRender->mRenderTargetHeapSize = settings.mRtvDescriptorCount;
    mRender->mSamplerHeapSize = settings.mSamplerDescriptorCount;
}

// Undoes Init in reverse: the renderer goes first, while the common part is still up.
void PluginBaseAE::Cleanup()
{
    mRender.reset();
    PluginBaseCommon::Cleanup();
}

void PluginBaseAE::About()
{
}

void PluginBaseAE::GlobalSetup()
{
    Init();
}

void PluginBaseAE::ParamsSetup()
{
    ParametersManagerBase& manager = *GetParametersManagerBase();
    // Declared before the definer and therefore destroyed after it, so the definer's destructor
    // can still use the properties.
    const auto properties = manager.MakeInitialProperties();
    // The definer's destruction completes the definition (the custom-UI registration).
    ParameterDefinerAE definer(manager, *properties);
    manager.Define(definer);
}

void PluginBaseAE::UserChangedParam(PF_ParamDef* params[], PF_UserChangedParamExtra* extra)
{
    ParametersManagerBase& manager = *GetParametersManagerBase();
    const SpatialValues spatial = MakeSceneSpatialValues();
    const ParameterCurrentValueGetterAE getter(manager, spatial, params);
    const ParameterValueSetterAE setter(manager, spatial, params);
    // The host reports its own parameter index. The manager works with description indices, so the
    // changed parameter is looked up first.
    const ParameterDescription& description = manager.GetDescriptionByParameterIndex(extra->param_index);
    manager.ParameterChanged(getter, setter, description.mDescriptionIndex);
}

void PluginBaseAE::UpdateParametersUI(PF_ParamDef* params[])
{
    ParametersManagerBase& manager = *GetParametersManagerBase();
    const ParameterCurrentValueGetterAE getter(manager, MakeSceneSpatialValues(), params);
    ParameterPropertiesAE properties(manager, params);
    manager.UpdateUI(getter, properties);
    // A new render is requested just when updating the interface changed something. The flag is
    // added with |= to keep those already set.
    if (properties.GetChanged())
        OutData()->out_flags |= PF_OutFlag_FORCE_RERENDER;
}

void PluginBaseAE::Event(PF_ParamDef* params[], PF_EventExtra* extra)
{
    InteractEventsAE::HandleUIEvent(*GetParametersManagerBase(), params, extra);
}

void PluginBaseAE::QueryDynamicFlags()
{
}

void PluginBaseAE::ArbitraryCallback(PF_ArbParamsExtra* extra)
{
    ArbHandlerBaseAE::HandleArbitrary(extra);
}

void PluginBaseAE::GlobalSetdown()
{
    Cleanup();
}

void PluginBaseAE::SequenceSetup()
{
}

void PluginBaseAE::SequenceSetdown()
{
}

void PluginBaseAE::GetFlattenedSequenceData()
{
}

void PluginBaseAE::SequenceFlatten()
{
}

void PluginBaseAE::SequenceResetup()
{
}

void PluginBaseAE::DoDialog()
{
}

// Exceptions from the handlers pass through to Dispatch in EntryPoint.cpp, which turns them into a
// host error code. A new command needs a case both here and in IsKnownCommand there, since
// unlisted commands return before reaching this method.
void PluginBaseAE::EffectMain(PF_Cmd cmd, PF_ParamDef* params[], void* extra)
{
    switch (cmd) {
    case PF_Cmd_ABOUT: About(); break;
    case PF_Cmd_GLOBAL_SETUP: GlobalSetup(); break;
    // Dispatch destroys this object right after this command returns, so Cleanup is the last work
    // done on a live plug-in.
    case PF_Cmd_GLOBAL_SETDOWN: GlobalSetdown(); break;
    case PF_Cmd_PARAMS_SETUP: ParamsSetup(); break;
    case PF_Cmd_SEQUENCE_SETUP: SequenceSetup(); break;
    case PF_Cmd_SEQUENCE_RESETUP: SequenceResetup(); break;
    case PF_Cmd_SEQUENCE_FLATTEN: SequenceFlatten(); break;
    case PF_Cmd_SEQUENCE_SETDOWN: SequenceSetdown(); break;
    case PF_Cmd_DO_DIALOG: DoDialog(); break;
    // What extra points to depends on the command, so each cast has to match the structure the
    // host passes for that case.
    case PF_Cmd_USER_CHANGED_PARAM: UserChangedParam(params, static_cast<PF_UserChangedParamExtra*>(extra)); break;
    case PF_Cmd_UPDATE_PARAMS_UI: UpdateParametersUI(params); break;
    case PF_Cmd_EVENT: Event(params, static_cast<PF_EventExtra*>(extra)); break;
    case PF_Cmd_QUERY_DYNAMIC_FLAGS: QueryDynamicFlags(); break;
    case PF_Cmd_ARBITRARY_CALLBACK: ArbitraryCallback(static_cast<PF_ArbParamsExtra*>(extra)); break;
    case PF_Cmd_SMART_PRE_RENDER: PreRender(static_cast<PF_PreRenderExtra*>(extra)); break;
    case PF_Cmd_SMART_RENDER: SmartRender(static_cast<PF_SmartRenderExtra*>(extra)); break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA: GetFlattenedSequenceData(); break;
    default: break; // every other command is ignored
    }
}

} // namespace qe
