/*
 * Adds the effect's own behaviour to the framework's parameters manager. Each overriding step runs
 * the base version first and then the effect's part.
 */
#include "ParametersManager.h"

#include "GizmoOverlayInteract.h"
#include "ModelButtons.h"

#include "ParametersDescription.h"
#include "ParametersUI.h"

void ParametersManager::Init()
{
    qe::ParametersManagerBase::Init();
    // The model gizmos of the composition window.
    AddInteractFactory([]() -> qe::UniquePtr<qe::InteractBase> { return qe::MakeUnique<GizmoOverlayInteract>(); });
}

void ParametersManager::UpdateUI(const qe::ParameterCurrentValueGetter& getter, qe::ParameterProperties& properties)
{
    // The effect's rules run second, so they have the last word on a control that both rule on.
    qe::ParametersManagerBase::UpdateUI(getter, properties);
    UpdateParametersUI(getter, properties);
}

void ParametersManager::ParameterChanged(const qe::ParameterCurrentValueGetter& getter,
                                         const qe::ParameterValueSetter& setter, int32_t descriptionIndex)
{
    qe::ParametersManagerBase::ParameterChanged(getter, setter, descriptionIndex);
    ReactToChange(*this, getter, setter, descriptionIndex);
}

std::string ParametersManager::GetJsonDescription() const
{
    // The text is copied into a new string on each call.
    return GetParametersJsonDescription();
}
