/*
 * Registers the plug-in's parameters with the host during parameter setup. The constructor
 * announces the total number of parameters, then each Define call fills a PF_ParamDef, usually
 * through MakeDefinition, and Append adds it at the end of the host's list. The order of the calls
 * therefore fixes the host indices. Custom parameters also collect event flags, which the
 * destructor uses to register the custom UI once all definitions are done.
 */
#include "PluginBase/Parameters/AE/ParameterDefinerAE.h"

#include "PluginBase/AE/CheckAE.h"
#include "PluginBase/AE/Handle.h"
#include "PluginBase/AE/ReturnMessage.h"
#include "PluginBase/AE/ThreadContext.h"
#include "PluginBase/Parameters/Custom/AE/ArbHandlerAE.h"
#include "PluginBase/Parameters/Custom/CustomBase.h"
#include "PluginBase/Parameters/ParameterProperties.h"
#include "PluginBase/Parameters/ParametersManagerBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qe {
namespace {

// Host records hold names of at most 31 bytes and a NUL; a longer label is cut there.
void CopyName(A_char (&destination)[PF_MAX_EFFECT_PARAM_NAME_LEN + 1], const std::string& name)
{
    // The buffer starts zeroed and is one byte longer than the copy can fill, so strcpy always
    // finds a terminator.
    A_char bounded[PF_MAX_EFFECT_PARAM_NAME_LEN + 1] = {};
    std::memcpy(bounded, name.data(), std::min<size_t>(name.size(), PF_MAX_EFFECT_PARAM_NAME_LEN));
    qe::InData()->utils->ansi.strcpy(destination, bounded);
}

// Maps 0..1 to 0..255 by truncation, clamping first so that the cast cannot wrap: 0.5 gives 127,
// 1.2 gives 255 and -0.1 gives 0.
A_u_char ColorChannel(float value)
{
    return static_cast<A_u_char>(std::trunc(std::min(std::max(value * 255.0f, 0.0f), 255.0f)));
}

} // namespace

// Converts to the host's 16.16 fixed point, rounding halves away from zero: 1.5 gives 98304. The
// value must lie within about -32768 to 32768 to fit.
PF_Fixed ToFixedAE(double value)
{
    const double scaled = value * 65536.0;
    return static_cast<PF_Fixed>(std::trunc(scaled + (scaled < 0.0 ? -0.5 : 0.5)));
}

// Adds up the host records the descriptions stand for. A source clip, a float slider and a native
// 3D angle give 1 + 0 + 1 + 3 = 5. This has to agree with what is really appended, because the
// host is told the number in advance.
int32_t ParameterDefinerAE::CountHostParameters(const ParametersManagerBase& manager)
{
    int32_t count = 1; // the host's own input layer
    for (const auto& description : manager.GetDescriptions()) {
        // Neither case has a record of its own: index -1 marks a parameter not shown to the host,
        // and the source is the input layer counted above.
        if (description.mParameterIndex == -1 || description.mControl == ControlType::SourceClip)
            continue;
        if (description.mControl == ControlType::Point3)
            count += description.GetSettings<ParameterPoint3Settings>().mMode + 1;
        else if (description.mControl == ControlType::Angle3D)
            count += 3;
        else
            count += 1;
    }
    return count;
}

ParameterDefinerAE::ParameterDefinerAE(ParametersManagerBase& manager, const ParameterProperties& properties)
    : mManager(manager), mProperties(properties)
{
    OutData()->num_params = CountHostParameters(manager);
}

// Registers the custom UI after the definitions. The flags are nonzero only if a custom parameter
// was added, so plug-ins without one register nothing.
ParameterDefinerAE::~ParameterDefinerAE()
{
    if (mEventFlags == 0)
        return;
    // An exception leaving a destructor would end the process, so it is turned into a message
    // here.
    try {
        PF_CustomUIInfo info{};
        info.events = mEventFlags;
        // The host's answer is not examined: a missing custom UI must not fail parameter setup.
        static_cast<void>(InData()->inter.register_ui(InData()->effect_ref, &info));
    } catch (...) {
        WriteCurrentExceptionMessage();
    }
}

// Builds the part common to most controls: type, clipped label, id and flags. The rest of the
// record is zero, so callers set only what their control type needs.
PF_ParamDef ParameterDefinerAE::MakeDefinition(const ParameterDescription& description, PF_ParamType type) const
{
    PF_ParamDef def{};
    def.param_type = type;
    CopyName(def.name, mProperties.GetLabel(description));
    // The host matches saved values to parameters by this id, so it must stay the same for a
    // parameter across releases.
    def.uu.id = description.mUniqueID;
    bool expanded = false;
    for (const auto flag : description.mFlags) {
        if (flag == ParameterDefinitionFlag::NotAnimatable)
            def.flags |= PF_ParamFlag_CANNOT_TIME_VARY;
        else if (flag == ParameterDefinitionFlag::ReceiveOnChangeEvent)
            def.flags |= PF_ParamFlag_SUPERVISE;
        else if (flag == ParameterDefinitionFlag::ExpandedAtStart)
            expanded = true;
    }
    // Collapsed is the default here; a parameter has to ask to start expanded.
    if (!expanded)
        def.flags |= PF_ParamFlag_START_COLLAPSED;
    return def;
}

// Index -1 means at the end of the list. A refusal by the host surfaces as an exception, which
// DefineCustom relies on to free its value.
void ParameterDefinerAE::Append(PF_ParamDef& def)
{
    QE_CHECK_AE(PF_ADD_PARAM(qe::InData(), -1, &def));
}

void ParameterDefinerAE::DefineSource(const ParameterDescription&)
{
    // The host's input layer exists already.
}

void ParameterDefinerAE::DefineClip(const ParameterDescription& description)
{
    // Index -1 means the host has no record of this parameter; adding one would shift the indices
    // of those after it. The other Define methods open with the same test.
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_LAYER);
    Append(def);
}

void ParameterDefinerAE::DefineFilePath(const ParameterDescription& description)
{
    // The file is the footage of the layer chosen in the parameter.
    DefineClip(description);
}

void ParameterDefinerAE::DefineGroupBegin(const ParameterDescription& description)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_GROUP_START);
    Append(def);
}

void ParameterDefinerAE::DefineGroupEnd(const ParameterDescription& description)
{
    if (description.mParameterIndex == -1)
        return;
    // A group end has no label or flags to show, so only the type and id are set.
    PF_ParamDef def{};
    def.param_type = PF_Param_GROUP_END;
    def.uu.id = description.mUniqueID;
    Append(def);
}

void ParameterDefinerAE::DefineIntSlider(const ParameterDescription& description, int validMin, int validMax,
                                         int displayMin, int displayMax)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_SLIDER);
    // The valid range limits what can be typed, the slider range only what dragging can reach.
    def.u.sd.valid_min = validMin;
    def.u.sd.valid_max = validMax;
    def.u.sd.slider_min = displayMin;
    def.u.sd.slider_max = displayMax;
    // The default comes from the manager, looked up by description index, which is separate from
    // the host's parameter index.
    def.u.sd.value = def.u.sd.dephault = mManager.GetDefaultValuesGetter().GetInt(description.mDescriptionIndex);
    Append(def);
}

void ParameterDefinerAE::DefineFloatSlider(const ParameterDescription& description, double validMin, double validMax,
                                           double displayMin, double displayMax, int precision, double defaultValue)
{
    if (description.mParameterIndex == -1)
        return;
    // Percent sliders are described in percent and read as fractions: the default goes back to percent.
    const bool percent = description.HasFlag(ParameterDefinitionFlag::DisplayPercent);
    PF_ParamDef def = MakeDefinition(description, PF_Param_FLOAT_SLIDER);
    auto& slider = def.u.fs_d;
    slider.valid_min = static_cast<PF_FpShort>(validMin);
    slider.valid_max = static_cast<PF_FpShort>(validMax);
    slider.slider_min = static_cast<PF_FpShort>(displayMin);
    slider.slider_max = static_cast<PF_FpShort>(displayMax);
    // A default of 0.25 becomes 25 on a percent slider. The ranges pass through unscaled because
    // they are in percent already.
    slider.dephault = static_cast<PF_FpShort>((percent ? 100.0 : 1.0) * defaultValue);
    slider.value = slider.dephault;
    slider.precision = static_cast<A_short>(precision);
    slider.display_flags = percent ? PF_ValueDisplayFlag_PERCENT : PF_ValueDisplayFlag_NONE;
    slider.curve_tolerance = 0.05f;
    Append(def);
}

// The host's angle control has no limits, so the two range arguments are ignored. The default is
// taken in degrees: 45 is stored as 2949120.
void ParameterDefinerAE::DefineAngle(const ParameterDescription& description, double, double, double defaultValue)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_ANGLE);
    def.u.ad.value = def.u.ad.dephault = ToFixedAE(defaultValue);
    Append(def);
}

void ParameterDefinerAE::DefineAngle3D(const ParameterDescription&)
{
    QE_THROW(kErrInternalStructDamaged, "Unsupported config of Angle3");
}

void ParameterDefinerAE::DefineColor(const ParameterDescription& description)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_COLOR);
    const glm::vec3 color = mManager.GetDefaultValuesGetter().GetRawVec3(description.mDescriptionIndex);
    PF_Pixel pixel{};
    // The control has no alpha of its own, so the default is made opaque.
    pixel.alpha = 255;
    pixel.red = ColorChannel(color.r);
    pixel.green = ColorChannel(color.g);
    pixel.blue = ColorChannel(color.b);
    def.u.cd.value = def.u.cd.dephault = pixel;
    Append(def);
}

void ParameterDefinerAE::DefinePoint2(const ParameterDescription& description, float x, float y)
{
    if (description.mParameterIndex == -1)
        return;
    // Point defaults are in percent of the layer.
    PF_ParamDef def = MakeDefinition(description, PF_Param_POINT);
    // A fraction of 0.5 becomes 50 percent, stored as 3276800 in fixed point.
    def.u.td.x_value = def.u.td.x_dephault = ToFixedAE(x * 100.0);
    def.u.td.y_value = def.u.td.y_dephault = ToFixedAE(y * 100.0);
    // Zero lets the user drag the point outside the layer.
    def.u.td.restrict_bounds = 0;
    Append(def);
}

void ParameterDefinerAE::DefinePoint3(const ParameterDescription& description, float x, float y, float z)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_POINT_3D);
    auto& point = def.u.point3d_d;
    point.x_value = x;
    point.y_value = y;
    point.z_value = z;
    point.x_dephault = x * 100.0;
    point.y_dephault = y * 100.0;
    point.z_dephault = z * 100.0;
    Append(def);
}

// The label goes into the name field and the full name onto the button itself. The text is
// borrowed from the description, so that must outlive the call.
void ParameterDefinerAE::DefineButton(const ParameterDescription& description, const std::string& label)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def{};
    def.param_type = PF_Param_BUTTON;
    CopyName(def.name, label);
    def.u.button_d.namesptr = description.mFullName.c_str();
    // Supervision is what makes a click reach the plug-in, so it is set whatever flags the
    // description has.
    def.flags = PF_ParamFlag_SUPERVISE;
    def.uu.id = description.mUniqueID;
    Append(def);
}

void ParameterDefinerAE::DefineCheckbox(const ParameterDescription& description, const std::string& label)
{
    if (description.mParameterIndex == -1)
        return;
    PF_ParamDef def = MakeDefinition(description, PF_Param_CHECKBOX);
    def.u.bd.value = def.u.bd.dephault = mManager.GetDefaultValuesGetter().GetBool(description.mDescriptionIndex);
    // Only the pointer is stored; the caller's string has to live until Append returns.
    def.u.bd.nameptr = label.c_str();
    Append(def);
}

void ParameterDefinerAE::DefinePopup(const ParameterDescription& description, const std::vector<std::string>& names)
{
    if (description.mParameterIndex == -1)
        return;
    // The host wants the choices as one string parted by bars, such as "Low|High", so a name must
    // not contain a bar itself.
    std::string joined;
    for (const auto& name : names)
        joined += (joined.empty() ? "" : "|") + name;
    PF_ParamDef def = MakeDefinition(description, PF_Param_POPUP);
    def.u.pd.num_choices = static_cast<A_short>(names.size());
    // Host popups count from 1 and the plug-in's enum values from 0, so a default of 0 is stored
    // as 1.
    const int32_t choice = mManager.GetDefaultValuesGetter().GetEnumValue(description.mDescriptionIndex) + 1;
    def.u.pd.value = choice;
    def.u.pd.dephault = static_cast<A_short>(choice);
    // Points into the local string, which therefore has to stay alive and unmodified until Append
    // is done.
    def.u.pd.namesptr = joined.c_str();
    Append(def);
}

// Adds a parameter with the plug-in's own data and drawing. Until the host accepts the record, the
// default value belongs to this method, so both failure paths dispose of it and rethrow.
void ParameterDefinerAE::DefineCustom(const ParameterDescription& description, const ParameterCustomSettings& settings)
{
    if (description.mParameterIndex == -1)
        return;
    if (!description.mInteractInfo)
        QE_THROW(kErrInternalStructDamaged, "Failed to define a custom parameter without the interact info.");
    PF_Handle value = settings.mMakeDefaultValue();
    try {
        // The lock is a temporary that ends with this statement, so the handle is no longer locked
        // when the host receives it.
        handle::LockUnique<CustomBase>(value)->FromString(
            mManager.GetDefaultValuesGetter().GetCustomString(description.mDescriptionIndex));
    } catch (...) {
        settings.mArbHandler->Dispose(value);
        throw;
    }
    PF_ParamDef def = MakeDefinition(description, PF_Param_ARBITRARY_DATA);
    def.ui_width = static_cast<A_short>(description.mInteractInfo->mWidth);
    def.ui_height = static_cast<A_short>(description.mInteractInfo->mHeight);
    // A control in the effect controls that the host does not erase before drawing.
    def.ui_flags = PF_PUI_CONTROL | PF_PUI_DONT_ERASE_CONTROL;
    def.u.arb_d.id = 0;
    def.u.arb_d.pad = 0;
    def.u.arb_d.dephault = value; // the host owns it from now on
    def.u.arb_d.value = nullptr;
    // The host passes this pointer back with its requests about the data, which is how they find
    // their handler.
    def.u.arb_d.refconPV = settings.mArbHandler;
    try {
        Append(def);
    } catch (...) {
        settings.mArbHandler->Dispose(value); // refused: the host did not take it
        throw;
    }
    // Reached only after the host took the parameter, so a failed definition does not lead to a UI
    // registration.
    mEventFlags |= PF_CustomEFlag_COMP | PF_CustomEFlag_LAYER | PF_CustomEFlag_EFFECT;
}

} // namespace qe
