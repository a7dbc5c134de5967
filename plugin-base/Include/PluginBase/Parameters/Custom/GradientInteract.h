#pragma once

#include "PluginBase/Parameters/Custom/Gradient.h"
#include "PluginBase/Parameters/Custom/InteractBase.h"

#include <cstdint>

namespace qe {

class ParameterProperties;

// The editor of a Gradient parameter in its control area: a colour bar with a marker per key
// below it. A double click on the bar adds a key, a drag moves one along the bar or, below the
// editor, out of the gradient (never the last one), a command-click switches a key's blend type,
// and a double click on a key opens the colour picker. Without a colour picker the editor marks
// one key as active (kept in the value's editor state) and ties it to a Color parameter.
class GradientInteract final : public InteractBase {
public:
    GradientInteract(int32_t descriptionIndex, int32_t colorIndex, int32_t showControlIndex, bool hasColorPicker);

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

    // The change handler of the Color parameter: the active key takes its colour.
    static void OnColorChanged(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                               int32_t gradientIndex, int32_t colorIndex);
    // Shows the Color parameter with the editor, enabled while a key is active.
    static void OnUpdateColorUI(const ParameterCurrentValueGetter& getter, ParameterProperties& properties,
                                int32_t gradientIndex, int32_t colorIndex, int32_t showIndex);
    // The blend type a command-click switches to.
    static int32_t NextKeyType(int32_t type);

private:
    void StartDrag(const Gradient& gradient, int32_t index, float x0, float width, const InputInfo& info,
                   MouseResult& result);

    int32_t mDescriptionIndex;
    int32_t mColorIndex;
    int32_t mShowControlIndex;
    bool mHasColorPicker;
    int32_t mDragIndex = -1;
    float mDragOffset = 0.0f;
    Gradient::Key mDragKey{0, glm::vec3(0.0f)};
};

} // namespace qe
