/*
 * Sets up and tears down the services shared by a plug-in and supplies fallback behaviour for
 * hosts without dialogs or a colour picker. Init has to run before the services are used, and
 * Cleanup releases them again. Capture requests travel through atomic flags: a request sets one,
 * and the matching consume call takes it.
 */
#include "PluginBase/PluginBaseCommon.h"

#include "PluginBase/Misc/PersistentJsonData.h"
#include "PluginBase/Misc/TextFileLoader.h"
#include "PluginBase/Parameters/Custom/InteractsManager.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <nlohmann/json.hpp>

namespace qe {

PluginBaseCommon::PluginBaseCommon() = default;

PluginBaseCommon::~PluginBaseCommon() = default;

void PluginBaseCommon::Init()
{
    mTextFileLoader = MakeUnique<TextFileLoader>();
    mPersistentJsonData = MakeUnique<PersistentJsonData>(); // loads the settings at once
    mParametersManager = CreateParametersManager();
    if (!mParametersManager)
        return;
    // Set before Init, so that it is already known while the description is parsed.
    mParametersManager->SetHasColorPicker(HasColorPicker());
    mParametersManager->Init(); // parses the parameter description
    // A host whose parameter panel cannot hold custom controls shows the editors in an overlay.
    if (!SupportsCustomInteract() && SupportsOverlay()) {
        const ParametersManagerBase& manager = *mParametersManager;
        // The factory refers to the manager without owning it, so it must not be called once
        // Cleanup has released the manager.
        mParametersManager->AddInteractFactory(
            [&manager]() -> UniquePtr<InteractBase> { return MakeUnique<OverlayComponentsManager>(manager); });
    }
}

void PluginBaseCommon::Cleanup()
{
    mPersistentJsonData.reset();
    mTextFileLoader.reset();
    mParametersManager.reset();
}

bool PluginBaseCommon::MessageBoxWaitResult(std::u8string_view, std::u8string_view)
{
    // Without a host to show it there is no dialog; as if it was dismissed other than with OK.
    return true;
}

void PluginBaseCommon::RequestRenderCapturing()
{
    RequestForceRedraw();
    mRenderCapturingRequested.exchange(true);
}

void PluginBaseCommon::RequestForceRedraw()
{
}

void PluginBaseCommon::RequestRenderStateCapturing()
{
    RequestForceRedraw();
    mRenderStateCapturingRequested.exchange(true);
}

bool PluginBaseCommon::HasColorPicker() const
{
    return false;
}

glm::vec4 PluginBaseCommon::ColorPickerDialog(const glm::vec4& color, std::string_view) const
{
    return color;
}

// The undo group encloses all the changes, so the host can revert them as one step.
void PluginBaseCommon::ApplyParametersDefaultValues(int32_t first)
{
    StartUndoGroup("Reset Values");
    DoApplyParametersDefaultValues(first);
    EndUndoGroup();
}

void PluginBaseCommon::LoadParametersJson(const nlohmann::json& json)
{
    StartUndoGroup("Load Values");
    DoLoadParametersJson(json);
    EndUndoGroup();
}

// Tests and clears the flag in one atomic step, so of several threads asking at once only one gets
// true. Requests made before it is consumed merge into a single capture.
bool PluginBaseCommon::ConsumeRenderCapturingRequest()
{
    bool expected = true;
    return mRenderCapturingRequested.compare_exchange_strong(expected, false);
}

bool PluginBaseCommon::ConsumeRenderStateCapturingRequest()
{
    bool expected = true;
    return mRenderStateCapturingRequested.compare_exchange_strong(expected, false);
}

} // namespace qe
