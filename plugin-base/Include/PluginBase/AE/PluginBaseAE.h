#pragma once

#include "PluginBase/Parameters/SpatialValues.h"
#include "PluginBase/PluginBaseCommon.h"

#include "ae/AEGPSuites.h"
#include "ae/EffectExtras.h"

namespace qe {

namespace render {
class Render;
}

// The host side of the plug-in object: implements what PluginBaseCommon leaves to the host,
// declares one virtual handler per host command and dispatches the commands to them.
// Handlers run on whichever host thread delivers the command and report failure only by throwing.
class PluginBaseAE : public PluginBaseCommon {
public:
    PluginBaseAE();
    ~PluginBaseAE() override;

    // Host services offered to the effect.
    std::string GetRenderDescription() const override;
    nlohmann::json DumpParametersJson(int32_t first) override;
    UniquePtr<ParameterTemporalValueGetter> MakeParameterTemporalValueGetter() override;
    UniquePtr<ParameterCurrentValueGetter> MakeParameterCurrentValueGetter() override;
    CameraInfo GetCameraInfo(const ParameterCurrentValueGetter& current,
                             const ParameterTemporalValueGetter& temporal) const override;
    std::vector<LightInfo> GetLights() const override;
    std::pair<int32_t, int32_t> GetSceneSize() const override;
    void ShowMessage(std::string_view text, MessageType type) override;
    bool MessageBoxWaitResult(std::u8string_view message, std::u8string_view title) override;
    void StartUndoGroup(const std::string& name) override;
    void EndUndoGroup() override;
    void DrawingProgressStart(std::u8string_view text, const std::string& name) override;
    void DrawingProgressUpdate(int32_t current, int32_t total) override;
    void DrawingProgressEnd() override;
    void RequestForceRedraw() override;
    bool HasColorPicker() const override;
    // Throws the host's error code as an A_Err when the host offers no colour picker.
    glm::vec4 ColorPickerDialog(const glm::vec4& color, std::string_view title) const override;
    void DoApplyParametersDefaultValues(int32_t first) override;
    void DoLoadParametersJson(const nlohmann::json& json) override;
    bool SupportsCustomInteract() const override;
    bool SupportsOverlay() const override;

    void Init() override;
    void Cleanup() override;

    // The effect's answers.
    virtual PF_OutFlags GetOutFlags() const = 0;
    virtual PF_OutFlags2 GetOutFlags2() const = 0;
    // The project folder into which the effect's file-path parameters import files.
    virtual std::string AEGetImportedFilesGroup(const std::string& path) const = 0;
    // Whether the effect draws its whole layer whatever part of it the host asks for; the frame
    // does not ask it yet (every effect so far draws just the asked rectangle).
    virtual bool RenderingToWholeLayer() const { return false; }

    // Command handlers.
    virtual void About();
    virtual void GlobalSetup();
    virtual void ParamsSetup();
    virtual void UserChangedParam(PF_ParamDef* params[], PF_UserChangedParamExtra* extra);
    virtual void UpdateParametersUI(PF_ParamDef* params[]);
    virtual void Event(PF_ParamDef* params[], PF_EventExtra* extra);
    virtual void QueryDynamicFlags();
    virtual void ArbitraryCallback(PF_ArbParamsExtra* extra);
    virtual void GlobalSetdown();
    virtual void SequenceSetup();
    virtual void SequenceSetdown();
    virtual void GetFlattenedSequenceData();
    virtual void SequenceFlatten();
    virtual void SequenceResetup();
    virtual void PreRender(PF_PreRenderExtra* extra);
    virtual void SmartRender(PF_SmartRenderExtra* extra);
    virtual void DoDialog();

    // Sends one host command to its handler; commands without a handler do nothing.
    void EffectMain(PF_Cmd cmd, PF_ParamDef* params[], void* extra);

    // The plug-in's id in the host's plug-in registry (0 in Premiere Pro, which has none).
    AEGP_PluginID GetPluginAEID() const { return mPluginAEID; }
    render::Render* GetRender() const { return mRender.get(); }

private:
    // The spatial values of every getter and setter this class builds, from GetSceneSize().
    SpatialValues MakeSceneSpatialValues() const;

    UniquePtr<render::Render> mRender;
    AEGP_PluginID mPluginAEID = 0;
};

} // namespace qe
