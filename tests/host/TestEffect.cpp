// A small effect for the host's own tests: defines a few parameters and answers with what it sees.

#include "ae/AEGPSuites.h"
#include "ae/EffectSuites.h"
#include "ae/Registration.h"

#include <cstdio>
#include <cstring>

// The entry point the effect registers; a second build registers none (an empty name).
#ifndef TEST_EFFECT_REGISTERED_ENTRY_POINT
#define TEST_EFFECT_REGISTERED_ENTRY_POINT "EffectMain"
#endif

namespace {

// Index 0 belongs to the effect's input layer, so the effect's own parameters start at 1. The
// order must match the order in which Define adds them, because React and Report find parameters
// by these numbers. kParamCount comes out as 5, the input layer included, and is what the host is
// told in num_params.
enum : PF_ParamIndex { kSlider = 1, kPopup, kPoint3D, kCheckbox, kParamCount };

// Adds the four parameters in the order of the enum. The ids 11 to 14 are separate from the
// indexes 1 to 4.
void Define(PF_InData* in_data)
{
    char names[16];
    PF_ParamDef def{};
    def.param_type = PF_Param_SLIDER;
    std::strcpy(def.name, "Count");
    def.uu.id = 11;
    // The zeroed definition leaves the minimums at 0, so the range is 0 to 100 and the 42 that
    // React sets lies inside it.
    def.u.sd.valid_max = def.u.sd.slider_max = 100;
    def.u.sd.dephault = 5;
    PF_ADD_PARAM(in_data, -1, &def);

    // Starting from zero again keeps the slider's fields, which share a union with the popup's,
    // out of the next definition.
    def = PF_ParamDef{};
    def.param_type = PF_Param_POPUP;
    PF_STRCPY(def.name, "Mode");
    def.uu.id = 12;
    std::strcpy(names, "A|B|C");
    def.u.pd.namesptr = names;
    def.u.pd.num_choices = 3;
    // Popup values count from 1, so 2 selects "B", and the 3 that React writes would be "C".
    def.u.pd.dephault = 2;
    PF_ADD_PARAM(in_data, -1, &def);
    std::strcpy(names, "overwritten"); // the host must have copied the choices

    def = PF_ParamDef{};
    def.param_type = PF_Param_POINT_3D;
    std::strcpy(def.name, "Center");
    def.uu.id = 13;
    def.u.point3d_d.x_dephault = 50;
    def.u.point3d_d.y_dephault = 25;
    def.u.point3d_d.z_dephault = 10;
    PF_ADD_PARAM(in_data, -1, &def);

    def = PF_ParamDef{};
    def.param_type = PF_Param_CHECKBOX;
    std::strcpy(def.name, "Enabled");
    def.uu.id = 14;
    def.flags = PF_ParamFlag_CANNOT_TIME_VARY;
    def.u.bd.dephault = 1;
    PF_ADD_PARAM(in_data, -1, &def);
}

// The user changed something: the effect sets the slider to 42 and disables the checkbox.
void React(PF_InData* in_data, PF_ParamDef* params[])
{
    params[kSlider]->u.sd.value = 42;
    // The flag marks the new value as one for the host to take over.
    params[kSlider]->uu.change_flag = PF_ChangeFlag_CHANGED_VALUE;
    params[kPopup]->u.pd.value = 3; // changed without the flag: the host keeps its own value
    const void* suite = nullptr;
    in_data->pica_basicP->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &suite);
    // The change goes into a copy, so the host's own definition is altered only through the suite
    // call.
    PF_ParamDef copy = *params[kCheckbox];
    copy.ui_flags |= PF_PUI_DISABLED;
    static_cast<const PF_ParamUtilsSuite3*>(suite)->PF_UpdateParamUI(in_data->effect_ref, kCheckbox, &copy);
    in_data->pica_basicP->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3);
}

// Reports the checked-out point as the message: "x y z".
void Report(PF_InData* in_data, PF_OutData* out_data)
{
    PF_ParamDef point{};
    PF_CHECKOUT_PARAM(in_data, kPoint3D, in_data->current_time, in_data->time_step, in_data->time_scale, &point);
    std::snprintf(out_data->return_msg, sizeof(out_data->return_msg), "%g %g %g", point.u.point3d_d.x_value,
                  point.u.point3d_d.y_value, point.u.point3d_d.z_value);
    // Checked in only after the values have been formatted, since the checkout is what makes them
    // available.
    PF_CHECKIN_PARAM(in_data, &point);
}

// Sequence data: 4 bytes, "UNFL" while live and "FLAT" when flat; null where the host has no memory
// for them.
PF_Handle NewSequenceData(PF_InData* in_data, const char* text)
{
    const void* suite = nullptr;
    if (in_data->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion1, &suite) != kSPNoError)
        return nullptr;
    const auto* handles = static_cast<const PF_HandleSuite1*>(suite);
    // Four bytes hold the mark without a terminating zero, which is why Holds compares exactly
    // four and never treats the data as a string.
    PF_Handle handle = handles->host_new_handle(4);
    if (handle != nullptr) {
        std::memcpy(handles->host_lock_handle(handle), text, 4);
        handles->host_unlock_handle(handle);
    }
    in_data->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion1);
    return handle;
}

void DisposeSequenceData(PF_InData* in_data, PF_Handle handle)
{
    const void* suite = nullptr;
    in_data->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion1, &suite);
    static_cast<const PF_HandleSuite1*>(suite)->host_dispose_handle(handle);
    in_data->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion1);
}

// A null handle counts as a mismatch, so the sequence commands report damaged data instead of
// reading through it.
bool Holds(PF_Handle handle, const char* text)
{
    return handle != nullptr && std::memcmp(*handle, text, 4) == 0;
}

} // namespace

// Dispatches the host's commands; those without a case succeed and do nothing. The marks in the
// sequence data check the order of calls: flattening needs live data, and setting up again needs
// flat data. C linkage and default visibility let the host look the function up by its plain name.
extern "C" __attribute__((visibility("default"))) PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data,
                                                                    PF_OutData* out_data, PF_ParamDef* params[],
                                                                    PF_LayerDef*, void*)
{
    switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP: out_data->my_version = PF_VERSION(2, 0, 0, PF_Stage_RELEASE, 0); break;
    case PF_Cmd_PARAMS_SETUP:
        Define(in_data);
        out_data->num_params = kParamCount;
        break;
    case PF_Cmd_USER_CHANGED_PARAM: React(in_data, params); break;
    case PF_Cmd_SMART_RENDER: Report(in_data, out_data); break;
    case PF_Cmd_SEQUENCE_SETUP: out_data->sequence_data = NewSequenceData(in_data, "UNFL"); break;
    case PF_Cmd_SEQUENCE_FLATTEN:
        if (!Holds(in_data->sequence_data, "UNFL"))
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        // The flat handle is made before the live one is disposed of, and takes its place.
        out_data->sequence_data = NewSequenceData(in_data, "FLAT");
        DisposeSequenceData(in_data, in_data->sequence_data);
        break;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
        if (!Holds(in_data->sequence_data, "UNFL"))
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        // Unlike SEQUENCE_FLATTEN, this hands out a flat copy and leaves the live handle in use.
        out_data->sequence_data = NewSequenceData(in_data, "FLAT");
        if (out_data->sequence_data == nullptr)
            return PF_Err_OUT_OF_MEMORY;
        break;
    case PF_Cmd_SEQUENCE_RESETUP:
        if (!Holds(in_data->sequence_data, "FLAT"))
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        out_data->sequence_data = NewSequenceData(in_data, "UNFL");
        break;
    case PF_Cmd_SEQUENCE_SETDOWN: DisposeSequenceData(in_data, in_data->sequence_data); break;
    default: break;
    }
    return PF_Err_NONE;
}

// Registers the effect through the host's callback and passes its result back. The entry point
// name must match an exported function for the host to find it, as "EffectMain" does.
extern "C" __attribute__((visibility("default"))) PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr,
                                                                                 PF_PluginDataCB callback)
{
    return callback(inPtr, reinterpret_cast<const A_u_char*>("Test Effect"),
                    reinterpret_cast<const A_u_char*>("host Test Effect"), reinterpret_cast<const A_u_char*>("host"),
                    reinterpret_cast<const A_u_char*>(TEST_EFFECT_REGISTERED_ENTRY_POINT), PF_Kind_EFFECT, 13, 27, 8);
}
