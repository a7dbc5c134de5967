#pragma once

#include "PluginBase/Parameters/Custom/Graphics.h"

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace qe {

class ParameterCurrentValueGetter;
class ParameterValueSetter;

// An on-screen editor or overlay: draws itself on a host surface and answers mouse events. It
// reads parameter values through the getter at every event and writes each change at once
// through the setter.
class InteractBase {
public:
    // Where the surface of an event lies.
    enum class ContextType : int32_t {
        ControlArea = 0, // the custom control's box in the effect-control panel
        TitleArea = 1,   // the parameter's title in the effect-control panel
        Window = 2,      // the composition or layer window
    };

    // The drawing information of one event.
    struct CommonInfo {
        ContextType mContextType = ContextType::ControlArea;
        glm::vec2 mScale{1.0f, 1.0f};      // the window's view scale
        glm::vec4 mFrame{0.0f};            // the interact's area: x, y, width, height
        int32_t mYAxisUp = 0;              // 1 when the window's y grows upward
        int32_t mNativeOrigin = 0;         // where the window's image origin lies (qe::NativeOrigin)
    };

    enum Modifier : int32_t { Shift = 1, Command = 2, Option = 4 };

    // The information of one mouse event.
    struct InputInfo : CommonInfo {
        glm::vec2 mPosition{0.0f}; // in window coordinates
        int32_t mModifiers = 0;    // Modifier flags
    };

    struct MouseResult {
        bool mHandled = false;   // the interact consumed the event
        bool mChanged = false;   // a parameter value or what the interact shows changed
        bool mStartDrag = false; // from MouseClick only: the gesture's drags come to this interact
    };

    virtual ~InteractBase() = default;

    virtual bool IsVisible(ContextType context, const ParameterCurrentValueGetter& getter) const;
    // True when it drew.
    virtual bool Draw(const ParameterCurrentValueGetter& getter, const CommonInfo& info,
                      const ui::Graphics& graphics) = 0;
    // clicks is 2 for a double click.
    virtual MouseResult MouseClick(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                   const InputInfo& info, int32_t clicks) = 0;
    virtual MouseResult MouseMove(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                  const InputInfo& info) = 0;
    virtual MouseResult MouseLeave(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                   const InputInfo& info) = 0;
    virtual MouseResult MouseDrag(const ParameterCurrentValueGetter& getter, const ParameterValueSetter& setter,
                                  const InputInfo& info) = 0;
    // The description indexes of the parameters the interact depends on.
    virtual std::vector<int32_t> GetMasterDescriptionIndexes() const = 0;

protected:
    // Whether a mouse position lies inside the event's frame, edges included.
    static bool IsInside(const InputInfo& info);
};

} // namespace qe
