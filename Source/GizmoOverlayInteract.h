#pragma once

#include "PluginBase/Parameters/Custom/InteractBase.h"

// The model gizmos in the composition window: a cross at the pivot of every shown model whose
// "Show Pivot" is on, and the outline of every region shape whose preview is on, projected with
// the scene camera as the splats are. Takes no mouse input and belongs to no parameter.
class GizmoOverlayInteract final : public qe::InteractBase {
public:
    bool Draw(const qe::ParameterCurrentValueGetter& getter, const CommonInfo& info,
              const qe::ui::Graphics& graphics) override;
    MouseResult MouseClick(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                           const InputInfo& info, int32_t clicks) override;
    MouseResult MouseMove(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                          const InputInfo& info) override;
    MouseResult MouseLeave(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                           const InputInfo& info) override;
    MouseResult MouseDrag(const qe::ParameterCurrentValueGetter& getter, const qe::ParameterValueSetter& setter,
                          const InputInfo& info) override;
    std::vector<int32_t> GetMasterDescriptionIndexes() const override;
};
