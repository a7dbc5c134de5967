#pragma once

#include "PluginBase/Parameters/Custom/InteractBase.h"

#include <glm/vec2.hpp>

#include <cstdint>

namespace qe {

class Ramp;

// The editor of a Ramp parameter in its control area: a framed plot of the curve with a square
// handle per key. A double click adds a key on empty space or removes the key under the mouse
// (never the last one), a drag moves a key, a command-click switches the interpolation kind.
class RampInteract final : public InteractBase {
public:
    // showControlIndex: the checkbox that shows the editor, or -1.
    RampInteract(int32_t descriptionIndex, int32_t showControlIndex);

    bool IsVisible(ContextType context, const ParameterCurrentValueGetter& getter) const override;
    bool Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info, const ui::Graphics& graphics) override;
    MouseResult MouseClick(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                           const InputInfo& info, int32_t clicks) override;
    MouseResult MouseMove(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                          const InputInfo& info) override;
    MouseResult MouseLeave(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                           const InputInfo& info) override;
    MouseResult MouseDrag(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                          const InputInfo& info) override;
    std::vector<int32_t> GetMasterDescriptionIndexes() const override;

    // The interpolation kind a command-click switches to.
    static int32_t NextInterpolation(int32_t rampType, int32_t interpolation);

private:
    int32_t mDescriptionIndex;
    int32_t mShowControlIndex;
    int32_t mDragIndex = -1;
    glm::vec2 mDragOffset{0.0f};
    int32_t mHoverIndex = -1;
};

} // namespace qe
