/*
 * Abstract interface through which described parameters become controls of a host, with one
 * operation for each kind of control. Slider and angle ranges, button and checkbox labels, popup
 * names and custom settings arrive as arguments beside the description, so an implementation need
 * not cast mSettings for them.
 */
#pragma once

#include "PluginBase/Parameters/ParameterDescription.h"

#include <string>
#include <vector>

namespace qe {

// Receives one call per described parameter that the host has, in description order, from the
// manager's Define. Ranges come as described; defaults that are not passed are the manager's.
class ParameterDefiner {
public:
    virtual ~ParameterDefiner() = default;

    virtual void DefineSource(const ParameterDescription& description) = 0;
    virtual void DefineClip(const ParameterDescription& description) = 0;
    virtual void DefineGroupBegin(const ParameterDescription& description) = 0;
    virtual void DefineGroupEnd(const ParameterDescription& description) = 0;
    virtual void DefineIntSlider(const ParameterDescription& description, int validMin, int validMax,
                                 int displayMin, int displayMax) = 0;
    // The valid limits start out in ParameterFloatSliderSettings as the largest finite doubles,
    // which do not fit in a float; limit them before narrowing.
    virtual void DefineFloatSlider(const ParameterDescription& description, double validMin, double validMax,
                                   double displayMin, double displayMax, int precision, double defaultValue) = 0;
    virtual void DefineAngle(const ParameterDescription& description, double validMin, double validMax,
                             double defaultValue) = 0;
    // AssignParameterIndex reserves three host indices here: with a first index of 4, the next
    // parameter gets 7.
    virtual void DefineAngle3D(const ParameterDescription& description) = 0;
    virtual void DefineColor(const ParameterDescription& description) = 0;
    virtual void DefinePoint2(const ParameterDescription& description, float x, float y) = 0;
    // Takes one host index in mode 0 and two in mode 1, so the mode must be read from the
    // settings.
    virtual void DefinePoint3(const ParameterDescription& description, float x, float y, float z) = 0;
    virtual void DefineButton(const ParameterDescription& description, const std::string& label) = 0;
    virtual void DefineCheckbox(const ParameterDescription& description, const std::string& label) = 0;
    virtual void DefineFilePath(const ParameterDescription& description) = 0;
    virtual void DefinePopup(const ParameterDescription& description, const std::vector<std::string>& names) = 0;
    // Empty rather than pure, so an implementation without this control can leave it out.
    virtual void DefineCamera3D(const ParameterDescription&) {}
    virtual void DefineOutputDepth(const ParameterDescription&) {}
    virtual void DefineCustom(const ParameterDescription& description, const ParameterCustomSettings& settings) = 0;
};

} // namespace qe
